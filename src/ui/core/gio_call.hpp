#pragma once
// One asynchronous call in GIO's style (`..._async(..., cancellable, callback, data)` followed by
// `..._finish(result, ...)`) as an awaitable that belongs to the awaiting coroutine's scope:
//
//   GObjectPtr<GAsyncResult> done = co_await gioCall([&](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
//       secret_password_clear(schema, c, cb, d, "key", key, nullptr);
//   });
//   secret_password_clear_finish(done.get(), &error);
//
// `start` runs inside co_await and may capture the caller's locals by reference. When the awaiting
// frame is destroyed first, the call is cancelled and its result dropped when it arrives.

#include <gio/gio.h>

#include <coroutine>
#include <functional>
#include <utility>

#include "ui/core/gobject_ptr.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

class GioCallAwaiter {
public:
    using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

    explicit GioCallAwaiter(Start start) : start_(std::move(start)) {}
    GioCallAwaiter(const GioCallAwaiter&) = delete;
    GioCallAwaiter& operator=(const GioCallAwaiter&) = delete;
    ~GioCallAwaiter() {
        if (!op_) return;
        if (op_->done) {
            delete op_;
        } else {
            op_->abandoned = true;  // `finished` frees it
            if (op_->cancellable.get()) g_cancellable_cancel(op_->cancellable.get());
        }
    }

    bool await_ready() const noexcept { return false; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h) {
        op_ = new Op;
        op_->waiting = h;
        // A cancellable of the call's own, so that abandoning one call cancels nothing else.
        op_->cancellable = CancellableRef(g_cancellable_new());
        g_object_unref(op_->cancellable.get());  // CancellableRef took its own reference
        op_->scope = CancellableRef(cancellableOf(h));
        start_(op_->cancellable.get(), &GioCallAwaiter::finished, op_);
    }
    GObjectPtr<GAsyncResult> await_resume() { return std::move(op_->result); }

private:
    struct Op {
        std::coroutine_handle<> waiting;
        CancellableRef cancellable;
        CancellableRef scope;
        GObjectPtr<GAsyncResult> result;
        bool abandoned = false;
        bool done = false;
    };

    static void finished(GObject*, GAsyncResult* result, gpointer data) {
        auto* op = static_cast<Op*>(data);
        op->done = true;
        if (op->abandoned) {
            delete op;
            return;
        }
        op->result = GObjectPtr<GAsyncResult>::ref(result);
        resumeUnlessCancelled(op->waiting, op->scope.get());
    }

    Start start_;
    Op* op_ = nullptr;
};

inline GioCallAwaiter gioCall(GioCallAwaiter::Start start) { return GioCallAwaiter(std::move(start)); }

}  // namespace quillhaven
