#pragma once
// Work that must not hold up the window (parsing a large answer, decoding or encoding a file)
// runs on a GLib worker thread; the awaiting coroutine resumes on the main loop with its result,
// or with the exception it threw.
//
//   std::function<Json()> parse = [bytes] { return Json::parse(...); };
//   Json doc = co_await onWorker(std::move(parse));
//
// The work must own everything it touches (capture by value or shared_ptr, never references to
// the coroutine's locals): when the awaiting frame is destroyed first (its owner went away), the
// work still finishes on its thread, nothing is resumed, and its result is dropped.

#include <gio/gio.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "ui/core/task.hpp"

namespace quillhaven {

template <typename R>
class WorkerAwaiter {
public:
    explicit WorkerAwaiter(std::function<R()> work) : work_(std::move(work)) {}
    WorkerAwaiter(const WorkerAwaiter&) = delete;
    WorkerAwaiter& operator=(const WorkerAwaiter&) = delete;
    ~WorkerAwaiter() {
        if (!op_) return;
        if (op_->done)
            delete op_;
        else
            op_->abandoned = true;  // `finished` frees it
    }

    bool await_ready() const noexcept { return false; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h) {
        op_ = new Op;
        op_->cancellable = CancellableRef(cancellableOf(h));
        op_->work = std::move(work_);
        op_->waiting = h;
        GTask* task = g_task_new(nullptr, nullptr, &WorkerAwaiter::finished, op_);
        g_task_set_task_data(task, op_, nullptr);
        g_task_run_in_thread(task, &WorkerAwaiter::run);
        g_object_unref(task);
    }
    R await_resume() {
        if (op_->error) std::rethrow_exception(op_->error);
        if constexpr (!std::is_void_v<R>) return std::move(*op_->value);
    }

private:
    using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    // The worker writes `value`/`error` and drops `work`; the main loop reads them only after
    // GTask has handed the result back, which orders the two threads.
    struct Op {
        std::function<R()> work;
        std::optional<Value> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiting;
        CancellableRef cancellable;
        bool abandoned = false;
        bool done = false;
    };

    static void run(GTask* task, gpointer, gpointer data, GCancellable*) {
        auto* op = static_cast<Op*>(data);
        try {
            if constexpr (std::is_void_v<R>) {
                op->work();
                op->value.emplace();
            } else {
                op->value.emplace(op->work());
            }
        } catch (...) {
            op->error = std::current_exception();
        }
        op->work = nullptr;  // what it captured is released here, off the main loop
        g_task_return_boolean(task, TRUE);
    }

    static void finished(GObject*, GAsyncResult*, gpointer data) {
        auto* op = static_cast<Op*>(data);
        op->done = true;
        if (op->abandoned) {
            delete op;
            return;
        }
        resumeUnlessCancelled(op->waiting, op->cancellable.get());
    }

    std::function<R()> work_;
    Op* op_ = nullptr;
};

template <typename R>
WorkerAwaiter<R> onWorker(std::function<R()> work) {
    return WorkerAwaiter<R>(std::move(work));
}

}  // namespace quillhaven
