#pragma once
// One slot for loads that supersede each other: an address or page choice, a search, a tab.
// Starting a load cancels the one started before it in the same slot: its request is abandoned
// and its coroutine is never resumed, so an old answer can never land on a newer choice.
//
//   Superseding pageLoads_;                       // a model member, declared after its state
//   pageLoads_.start(loadPage(addressId, page));
//
// start() may be called from anywhere, including from inside the load it supersedes (through a
// signal a model change raised): the superseded load's frames are destroyed on the next turn of
// the main loop, never under the caller's feet.

#include <glib.h>

#include <memory>
#include <vector>

#include "ui/core/task.hpp"

namespace quillhaven {

class Superseding {
public:
    Superseding() = default;
    ~Superseding();
    Superseding(const Superseding&) = delete;
    Superseding& operator=(const Superseding&) = delete;

    // Starts `load` as the slot's current load.
    void start(Task<void> load);
    // Cancels the current load, if any; nothing of it runs any more.
    void cancel();
    // The current load has not finished yet.
    bool running() const noexcept { return current_ && current_->running() > 0; }

private:
    void retire();
    static gboolean reap(gpointer self);

    std::unique_ptr<TaskScope> current_;
    std::vector<std::unique_ptr<TaskScope>> retired_;
    guint reaper_ = 0;
};

}  // namespace quillhaven
