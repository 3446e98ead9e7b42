/*
 * Runs coroutines on the GLib main loop and ties their lives to a TaskScope. spawn() wraps a task
 * in a root coroutine, lists its handle and runs it up to its first suspension. A root that ends
 * unlists and frees itself; cancelAll() and the destructor cancel and destroy those still listed.
 * SleepAwaiter resumes its coroutine from a timeout.
 */
#include "ui/core/task.hpp"

#include <glib.h>

#include <algorithm>
#include <typeinfo>

namespace quillhaven {

// The outermost coroutine of a spawned task: it awaits the task and, when done, removes and
// destroys itself from the scope.
struct TaskScope::Root {
    struct promise_type : detail::PromiseBase {
        Root get_return_object() noexcept { return Root{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        // Starts suspended so that spawn() can set the scope and list the handle first: a task
        // that never waits reaches finished() within that first resume.
        std::suspend_always initial_suspend() const noexcept { return {}; }
        struct Final {
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<promise_type> h) const noexcept {
                TaskScope* scope = h.promise().scope;
                // Unlisted before its frame goes, or the scope would later destroy the same handle
                // again.
                scope->finished(h);
                h.destroy();
            }
            void await_resume() const noexcept {}
        };
        Final final_suspend() const noexcept { return {}; }
        void unhandled_exception() noexcept {}
        void return_void() const noexcept {}
    };
    std::coroutine_handle<promise_type> h;
};

namespace {
TaskScope::Root runRoot(Task<void> task) {
    try {
        co_await task;
    } catch (const std::exception& e) {
        g_warning("background task failed: %s", e.what());
    } catch (...) {
        g_warning("background task failed");
    }
}
}  // namespace

TaskScope::TaskScope() : cancellable_(g_cancellable_new()) {}

TaskScope::~TaskScope() {
    g_cancellable_cancel(cancellable_);
    auto roots = std::move(roots_);
    roots_.clear();
    for (auto h : roots) h.destroy();
    g_object_unref(cancellable_);
}

void TaskScope::spawn(Task<void> task) {
    if (!task.valid()) return;
    auto root = runRoot(std::move(task)).h;
    root.promise().scope = this;
    roots_.push_back(root);
    root.resume();
}

void TaskScope::cancelAll() {
    g_cancellable_cancel(cancellable_);
    auto roots = std::move(roots_);
    roots_.clear();
    for (auto h : roots) h.destroy();
    g_object_unref(cancellable_);
    // The old cancellable stays cancelled, so tasks spawned from now on need a new one.
    cancellable_ = g_cancellable_new();
}

void TaskScope::finished(std::coroutine_handle<> h) noexcept { std::erase(roots_, h); }

SleepAwaiter::~SleepAwaiter() {
    if (source_) g_source_remove(source_);
}

void SleepAwaiter::start(std::coroutine_handle<> h) {
    waiting_ = h;
    source_ = g_timeout_add(static_cast<guint>(delay_.count()), &SleepAwaiter::fire, this);
}

gboolean SleepAwaiter::fire(gpointer self) {
    auto* me = static_cast<SleepAwaiter*>(self);
    // Cleared before resuming, which may destroy this awaiter: its destructor would otherwise
    // remove the source now being dispatched. For the same reason nothing reads the awaiter
    // afterwards.
    me->source_ = 0;
    resumeUnlessCancelled(me->waiting_, me->cancellable_.get());
    return G_SOURCE_REMOVE;
}

}  // namespace quillhaven
