#pragma once
// Coroutines on the GLib main loop.
//
// Task<T> is lazy: nothing runs until it is co_awaited or handed to a TaskScope. Every running
// coroutine chain belongs to one TaskScope (the owner, usually a screen model). Destroying the
// scope cancels its GCancellable, so pending libsoup calls end at once, and destroys the
// suspended coroutine frames, so nothing of the owner is ever resumed after it is gone.
//
// Rule: never destroy a scope from inside one of its own running coroutines (the router defers
// screen destruction to an idle callback for exactly this reason).

#include <gio/gio.h>

#include <chrono>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillhaven {

class TaskScope;

namespace detail {

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    TaskScope* scope = nullptr;
};

struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <typename P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) const noexcept {
        if (auto c = h.promise().continuation) return c;
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

}  // namespace detail

template <typename T = void>
class [[nodiscard]] Task;

namespace detail {

template <typename T>
struct TaskPromise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
    template <typename U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
    T take() {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct TaskPromise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
    void return_void() const noexcept {}
    void take() {
        if (error) std::rethrow_exception(error);
    }
};

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) noexcept : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const noexcept { return bool(h_); }

    // Awaiting a task starts it; it inherits the awaiting coroutine's owner.
    bool await_ready() const noexcept { return false; }
    template <typename P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
        h_.promise().continuation = parent;
        h_.promise().scope = parent.promise().scope;
        return h_;
    }
    T await_resume() { return h_.promise().take(); }

    Handle handle() const noexcept { return h_; }

private:
    void reset() noexcept {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

namespace detail {
template <typename T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>{std::coroutine_handle<TaskPromise<T>>::from_promise(*this)};
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    return Task<void>{std::coroutine_handle<TaskPromise<void>>::from_promise(*this)};
}
}  // namespace detail

// The owner of running coroutines. A model holds one as a member, declared last so that it is
// destroyed first, before the state its coroutines use.
class TaskScope {
public:
    TaskScope();
    ~TaskScope();
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;

    // Starts the task now; it runs until its first suspension before spawn returns.
    // An exception that escapes the task is reported with g_warning.
    void spawn(Task<void> task);

    // Cancels and drops everything running in this scope; the scope stays usable.
    void cancelAll();

    GCancellable* cancellable() const noexcept { return cancellable_; }
    std::size_t running() const noexcept { return roots_.size(); }

    struct Root;  // the outermost coroutine of a spawned task

private:
    void finished(std::coroutine_handle<> h) noexcept;
    friend struct Root;

    GCancellable* cancellable_;
    std::vector<std::coroutine_handle<>> roots_;
};

// The cancellable of the coroutine awaiting, or nullptr outside a scope.
template <typename P>
GCancellable* cancellableOf(std::coroutine_handle<P> h) noexcept {
    auto* scope = h.promise().scope;
    return scope ? scope->cancellable() : nullptr;
}

// Every awaiter resumes its coroutine through this. A coroutine whose scope was cancelled is never
// resumed: its scope destroys the frame. So a superseded or abandoned load cannot write into its
// owner, and no coroutine needs a "was I cancelled?" branch.
inline void resumeUnlessCancelled(std::coroutine_handle<> h, GCancellable* cancellable) {
    if (cancellable && g_cancellable_is_cancelled(cancellable)) return;
    h.resume();
}

// A reference to the awaiting coroutine's cancellable, held while it waits (a scope replaces its
// cancellable when it cancels everything).
class CancellableRef {
public:
    CancellableRef() = default;
    explicit CancellableRef(GCancellable* c) : c_(c ? static_cast<GCancellable*>(g_object_ref(c)) : nullptr) {}
    CancellableRef(const CancellableRef&) = delete;
    CancellableRef& operator=(const CancellableRef&) = delete;
    CancellableRef& operator=(CancellableRef&& o) noexcept {
        std::swap(c_, o.c_);
        return *this;
    }
    ~CancellableRef() {
        if (c_) g_object_unref(c_);
    }
    GCancellable* get() const noexcept { return c_; }

private:
    GCancellable* c_ = nullptr;
};

// Suspends for the given time on the main loop.
class SleepAwaiter {
public:
    explicit SleepAwaiter(std::chrono::milliseconds d) : delay_(d) {}
    SleepAwaiter(const SleepAwaiter&) = delete;
    SleepAwaiter& operator=(const SleepAwaiter&) = delete;
    ~SleepAwaiter();
    bool await_ready() const noexcept { return delay_.count() < 0; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h) {
        cancellable_ = CancellableRef(cancellableOf(h));
        start(h);
    }
    void await_suspend(std::coroutine_handle<> h) { start(h); }
    void await_resume() const noexcept {}

private:
    void start(std::coroutine_handle<> h);
    static gboolean fire(gpointer self);
    std::chrono::milliseconds delay_;
    std::coroutine_handle<> waiting_;
    CancellableRef cancellable_;
    guint source_ = 0;
};
inline SleepAwaiter sleepFor(std::chrono::milliseconds d) { return SleepAwaiter{d}; }

namespace detail {

// Wrapper that runs one child of whenAll and reports completion to the shared counter.
struct JoinTask {
    struct promise_type : PromiseBase {
        std::size_t* remaining = nullptr;
        JoinTask get_return_object() noexcept {
            return JoinTask{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        struct Final {
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) const noexcept {
                auto& p = h.promise();
                if (--*p.remaining == 0 && p.continuation) return p.continuation;
                return std::noop_coroutine();
            }
            void await_resume() const noexcept {}
        };
        Final final_suspend() const noexcept { return {}; }
        void unhandled_exception() noexcept { error = std::current_exception(); }
        void return_void() const noexcept {}
    };
    std::coroutine_handle<promise_type> h;
};

template <typename T>
JoinTask joinOne(Task<T>& task, std::optional<T>& out) {
    out.emplace(co_await task);
}
inline JoinTask joinOne(Task<void>& task, std::optional<bool>& out) {
    co_await task;
    out = true;
}

template <typename T>
using JoinSlot = std::conditional_t<std::is_void_v<T>, bool, T>;

template <typename T>
class WhenAllAwaiter {
public:
    explicit WhenAllAwaiter(std::vector<Task<T>> tasks) : tasks_(std::move(tasks)), results_(tasks_.size()) {}
    WhenAllAwaiter(WhenAllAwaiter&&) = default;
    ~WhenAllAwaiter() {
        for (auto h : joins_) h.destroy();
    }
    bool await_ready() const noexcept { return tasks_.empty(); }
    template <typename P>
    bool await_suspend(std::coroutine_handle<P> parent) {
        remaining_ = tasks_.size() + 1;
        joins_.reserve(tasks_.size());
        for (std::size_t i = 0; i < tasks_.size(); ++i) {
            auto h = joinOne(tasks_[i], results_[i]).h;
            joins_.push_back(h);
            h.promise().remaining = &remaining_;
            h.promise().continuation = parent;
            h.promise().scope = parent.promise().scope;
        }
        // Start them all before waiting; one that finishes at once must not resume us early.
        for (std::size_t i = 0; i < joins_.size(); ++i) joins_[i].resume();
        return --remaining_ != 0;
    }
    auto await_resume() {
        for (auto h : joins_)
            if (h.promise().error) std::rethrow_exception(h.promise().error);
        if constexpr (std::is_void_v<T>) {
            return;
        } else {
            std::vector<T> out;
            out.reserve(results_.size());
            for (auto& r : results_) out.push_back(std::move(*r));
            return out;
        }
    }

private:
    std::vector<Task<T>> tasks_;
    std::vector<std::optional<JoinSlot<T>>> results_;
    std::vector<std::coroutine_handle<JoinTask::promise_type>> joins_;
    std::size_t remaining_ = 0;
};

}  // namespace detail

// Runs all tasks together and resumes when every one has finished. The first failure (in list
// order) is rethrown after all have finished.
template <typename T>
detail::WhenAllAwaiter<T> whenAll(std::vector<Task<T>> tasks) {
    return detail::WhenAllAwaiter<T>(std::move(tasks));
}

namespace detail {
template <typename Item, typename Fn>
struct BoundedState {
    BoundedState(std::vector<Item> i, Fn f) : items(std::move(i)), fn(std::move(f)) {}
    std::vector<Item> items;
    Fn fn;
    std::size_t next = 0;
};
template <typename Item, typename Fn>
Task<void> boundedWorker(std::shared_ptr<BoundedState<Item, Fn>> state) {
    while (state->next < state->items.size()) {
        Item item = state->items[state->next++];
        co_await state->fn(std::move(item));
    }
}
template <typename Item, typename Fn>
Task<void> runBounded(std::shared_ptr<BoundedState<Item, Fn>> state, std::size_t limit) {
    std::vector<Task<void>> workers;
    const std::size_t n = std::min(limit == 0 ? 1 : limit, state->items.size());
    for (std::size_t i = 0; i < n; ++i) workers.push_back(boundedWorker(state));
    co_await whenAll(std::move(workers));
}
}  // namespace detail

// Calls fn(item) for every item with at most `limit` calls in flight: `limit` workers each take
// the next item not yet taken. fn must return Task<void>; its failures are rethrown at the end.
// Not itself a coroutine: GCC 12 mishandles a lambda passed by value straight into one, so the
// arguments are moved into shared state here and only a shared_ptr reaches the coroutines.
template <typename Item, typename Fn>
Task<void> forEachBounded(std::vector<Item> items, std::size_t limit, Fn fn) {
    return detail::runBounded(std::make_shared<detail::BoundedState<Item, Fn>>(std::move(items), std::move(fn)), limit);
}

// A result several coroutines can wait for: the first to need it produces it, the others park
// on wait(). Hold it through a shared_ptr; a waiter whose frame is destroyed unparks itself.
template <typename T>
class SharedOutcome : public std::enable_shared_from_this<SharedOutcome<T>> {
public:
    bool ready() const noexcept { return value_.has_value(); }
    const T& value() const { return *value_; }
    void set(T v) {
        value_.emplace(std::move(v));
        // A woken waiter may destroy other waiters' frames; they unpark themselves as they go.
        while (!waiting_.empty()) {
            auto* w = waiting_.front();
            waiting_.erase(waiting_.begin());
            w->wake();
        }
    }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<SharedOutcome> o) : o_(std::move(o)) {}
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter() {
            if (h_) std::erase(o_->waiting_, this);
        }
        bool await_ready() const noexcept { return o_->ready(); }
        template <typename P>
        void await_suspend(std::coroutine_handle<P> h) {
            h_ = h;
            cancellable_ = CancellableRef(cancellableOf(h));
            o_->waiting_.push_back(this);
        }
        T await_resume() const { return o_->value(); }
        void wake() { resumeUnlessCancelled(std::exchange(h_, {}), cancellable_.get()); }

    private:
        std::shared_ptr<SharedOutcome> o_;
        std::coroutine_handle<> h_;
        CancellableRef cancellable_;
    };
    Awaiter wait() { return Awaiter(this->shared_from_this()); }

private:
    std::optional<T> value_;
    std::vector<Awaiter*> waiting_;
};

}  // namespace quillhaven
