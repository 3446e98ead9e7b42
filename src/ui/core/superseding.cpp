#include "ui/core/superseding.hpp"

namespace quillhaven {

Superseding::~Superseding() {
    if (reaper_) g_source_remove(reaper_);
}

void Superseding::start(Task<void> load) {
    retire();
    current_ = std::make_unique<TaskScope>();
    current_->spawn(std::move(load));
}

void Superseding::cancel() { retire(); }

void Superseding::retire() {
    if (!current_) return;
    // Cancelled now: its request stops and nothing resumes it. Destroyed soon: one of its frames
    // may be the caller further up this stack.
    g_cancellable_cancel(current_->cancellable());
    retired_.push_back(std::move(current_));
    if (!reaper_) reaper_ = g_idle_add_full(G_PRIORITY_HIGH, &Superseding::reap, this, nullptr);
}

gboolean Superseding::reap(gpointer self) {
    auto* me = static_cast<Superseding*>(self);
    me->reaper_ = 0;
    auto retired = std::move(me->retired_);
    me->retired_.clear();
    retired.clear();
    return G_SOURCE_REMOVE;
}

}  // namespace quillhaven
