/*
 * Checks the coroutine toolkit: tasks joined by whenAll, bounded loops, the TaskScope that owns
 * running work, shared outcomes and work on other threads. A test spawns a coroutine into a scope,
 * lets time pass with runUntil or runFor, then inspects what the coroutine wrote through pointers
 * or references. Two concerns run through the file: results and failures must arrive in a fixed
 * order whatever the timing, and a coroutine whose scope is gone must not be resumed.
 */
#include "ui/core/task.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <set>
#include <stdexcept>

#include "fake_server.hpp"
#include "run_loop.hpp"
#include "ui/core/http.hpp"
#include "ui/core/worker.hpp"

using namespace quillhaven;
using namespace std::chrono_literals;
using test::runFor;
using test::runUntil;

namespace {

Task<int> failAfter(int ms, const char* what) {
    co_await sleepFor(std::chrono::milliseconds(ms));
    throw std::runtime_error(what);
}

}  // namespace

namespace {
struct Overlap {
    int running = 0, most = 0;
};
Task<int> tracked(int value, int ms, Overlap* o) {
    // The increment happens inside the call, so most takes in the new count. It can exceed 1 only
    // if another task starts while this one sleeps.
    o->most = std::max(o->most, ++o->running);
    co_await sleepFor(std::chrono::milliseconds(ms));
    --o->running;
    co_return value;
}
Task<void> collect(std::vector<int>* out, Overlap* o) {
    std::vector<Task<int>> tasks;
    // The delays make the tasks finish as 2, 3, 1, so a result gathered in completion order would
    // differ from the expected 1, 2, 3.
    tasks.push_back(tracked(1, 60, o));
    tasks.push_back(tracked(2, 5, o));
    tasks.push_back(tracked(3, 30, o));
    *out = co_await whenAll(std::move(tasks));
}
}  // namespace

TEST(Task, WhenAllKeepsListOrderAndRunsTogether) {
    TaskScope scope;
    std::vector<int> got;
    Overlap overlap;
    scope.spawn(collect(&got, &overlap));
    ASSERT_TRUE(runUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
    // All three were asleep at once; running them one after another would leave this at 1.
    EXPECT_EQ(overlap.most, 3);
}

TEST(Task, WhenAllRethrowsFirstFailureOnlyAfterAllFinished) {
    TaskScope scope;
    std::string caught;
    bool slowFinished = false;
    // The coroutine gets its variables as parameters, not captures. Captures live in the lambda
    // object, which is a temporary that dies after the spawn statement, while parameters are kept
    // in the coroutine frame.
    scope.spawn([](std::string& caught, bool& slowFinished) -> Task<void> {
        auto slow = [](bool& flag) -> Task<int> {
            co_await sleepFor(100ms);
            flag = true;
            co_return 0;
        };
        std::vector<Task<int>> tasks;
        // "third" fails first by the clock, at 10 ms, but "second" stands earlier in the list and
        // is the one rethrown.
        tasks.push_back(failAfter(50, "second"));
        tasks.push_back(slow(slowFinished));
        tasks.push_back(failAfter(10, "third"));
        try {
            co_await whenAll(std::move(tasks));
        } catch (const std::exception& e) {
            caught = e.what();
        }
    }(caught, slowFinished));
    ASSERT_TRUE(runUntil([&] { return !caught.empty(); }));
    EXPECT_EQ(caught, "second");
    // True only because whenAll held the failure back until the 100 ms task had ended; rethrowing
    // at 50 ms would find it still false.
    EXPECT_TRUE(slowFinished);
}

TEST(Task, WhenAllOfTasksThatNeverSuspend) {
    TaskScope scope;
    std::vector<int> got;
    scope.spawn([](std::vector<int>& out) -> Task<void> {
        auto now = [](int v) -> Task<int> { co_return v; };
        std::vector<Task<int>> tasks;
        tasks.push_back(now(7));
        tasks.push_back(now(8));
        out = co_await whenAll(std::move(tasks));
    }(got));
    // Checked with no loop run after spawn. Tasks that finish at once must carry whenAll and the
    // outer coroutine to their end within the spawn call, instead of leaving it waiting for a
    // wake-up that has already passed.
    EXPECT_EQ(got, (std::vector<int>{7, 8}));
    EXPECT_EQ(scope.running(), 0u);
}

namespace {
struct Tally {
    int inFlight = 0, maxInFlight = 0;
    // A multiset keeps repeats, so an item visited twice would make it differ from the input.
    std::multiset<int> seen;
    bool done = false;
};

Task<void> visit(int item, Tally* t) {
    t->maxInFlight = std::max(t->maxInFlight, ++t->inFlight);
    // Uneven waits make items finish out of order: item 2 sleeps 5 + 14 = 19 ms, item 3 only 5 + 1
    // = 6 ms. Slots are thus freed at different moments.
    co_await sleepFor(std::chrono::milliseconds(5 + (item * 7) % 20));
    --t->inFlight;
    t->seen.insert(item);
}

Task<void> visitAll(std::vector<int> items, Tally* t) {
    // This lambda is no coroutine: it hands t and item to visit, whose frame keeps its own copies,
    // so nothing depends on the lambda once the call returns.
    co_await forEachBounded(std::move(items), 6, [t](int item) { return visit(item, t); });
    t->done = true;
}
}  // namespace

TEST(Task, ForEachBoundedNeverExceedsTheLimitAndTakesEachItemOnce) {
    TaskScope scope;
    Tally tally;
    std::vector<int> items;
    for (int i = 0; i < 13; ++i) items.push_back(i);
    scope.spawn(visitAll(items, &tally));
    ASSERT_TRUE(runUntil([&] { return tally.done; }));
    // Equality tests both sides: the limit is not passed, and with 13 items it is also reached.
    EXPECT_EQ(tally.maxInFlight, 6);
    EXPECT_EQ(tally.seen, std::multiset<int>(items.begin(), items.end()));
}

// A screen left while its request is in flight: the request is cancelled and the coroutine is
// never resumed (run under AddressSanitizer, a resumption would touch freed memory).
TEST(TaskScope, DestroyedOwnerCancelsRequestAndIsNeverResumed) {
    test::FakeServer server([](const test::RecordedRequest&) { return test::Reply{200, "{}", "application/json", 300}; });
    auto session = makeClientSession();
    struct Owner {
        int resumed = 0;
        std::vector<int> state = std::vector<int>(1000, 1);
        // Members are destroyed in reverse order, so the scope, declared last, drops its
        // coroutines before state is freed.
        TaskScope scope;
    };
    auto owner = std::make_unique<Owner>();
    Owner* raw = owner.get();
    // The URL is passed by value because the string built for the call is a temporary, and the
    // frame needs its own.
    raw->scope.spawn([](Owner* self, SoupSession* session, std::string url) -> Task<void> {
        auto msg = GObjectPtr<SoupMessage>(soup_message_new("GET", url.c_str()));
        co_await send(session, msg);
        self->state[999] = 2;  // would be a use after free
        ++self->resumed;
    }(raw, session.get(), server.baseUrl() + "/api/slow"));
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 1; }));
    owner.reset();
    // Runs past the server's 300 ms delay, so a reply that still reached the coroutine would do so
    // here.
    runFor(500);
    SUCCEED();
}

TEST(TaskScope, CancelAllDropsRunningWorkAndStaysUsable) {
    TaskScope scope;
    int finished = 0;
    auto job = [](int& n, int ms) -> Task<void> {
        co_await sleepFor(std::chrono::milliseconds(ms));
        ++n;
    };
    scope.spawn(job(finished, 50));
    EXPECT_EQ(scope.running(), 1u);
    scope.cancelAll();
    EXPECT_EQ(scope.running(), 0u);
    scope.spawn(job(finished, 10));
    ASSERT_TRUE(runUntil([&] { return finished == 1; }));
    // Goes beyond the 50 ms of the cancelled job, which would otherwise raise the count to 2.
    runFor(80);
    EXPECT_EQ(finished, 1);
}

TEST(SharedOutcome, WakesEveryWaiterAndForgetsDestroyedOnes) {
    auto outcome = std::make_shared<SharedOutcome<int>>();
    int a = 0, b = 0;
    TaskScope first;
    auto second = std::make_unique<TaskScope>();
    auto waitFor = [](std::shared_ptr<SharedOutcome<int>> o, int& out) -> Task<void> { out = co_await o->wait(); };
    first.spawn(waitFor(outcome, a));
    second->spawn(waitFor(outcome, b));
    // Destroys the second waiter before the value is set. The outcome has to drop its handle then,
    // or set() would resume a frame that no longer exists.
    second.reset();
    outcome->set(42);
    // Read straight after set() with no loop run between, so waiters are resumed inside that call.
    EXPECT_EQ(a, 42);
    EXPECT_EQ(b, 0);
}

TEST(Worker, RunsOffTheMainThreadAndResumesOnItWithTheResultOrTheFailure) {
    struct Seen {
        std::thread::id worker, resumedOn;
        int value = 0;
        std::string failure;
        bool done = false;
    } seen;
    TaskScope scope;
    scope.spawn([](Seen& seen) -> Task<void> {
        std::function<std::thread::id()> where = [] { return std::this_thread::get_id(); };
        seen.worker = co_await onWorker(std::move(where));
        std::function<int()> answer = [] { return 42; };
        seen.value = co_await onWorker(std::move(answer));
        std::function<void()> fail = [] { throw std::runtime_error("disk full"); };
        // The exception thrown on the worker surfaces at the co_await with its type intact, so an
        // ordinary catch around it works.
        try {
            co_await onWorker(std::move(fail));
        } catch (const std::runtime_error& e) {
            seen.failure = e.what();
        }
        seen.resumedOn = std::this_thread::get_id();
        seen.done = true;
    }(seen));
    ASSERT_TRUE(runUntil([&] { return seen.done; }));
    EXPECT_NE(seen.worker, std::this_thread::get_id());
    EXPECT_EQ(seen.resumedOn, std::this_thread::get_id());
    EXPECT_EQ(seen.value, 42);
    EXPECT_EQ(seen.failure, "disk full");
}

// The owner goes away while the work runs: the work finishes and lets go of what it holds, and
// nothing of the owner is resumed (under AddressSanitizer, a resumption would touch freed memory).
TEST(Worker, OwnerGoneWhileTheWorkRunsIsNeverResumed) {
    struct Owner {
        std::vector<int> state = std::vector<int>(1000, 1);
        TaskScope scope;
    };
    // Atomic because the test thread writes it while the worker polls it. It keeps the work busy
    // until the owner is gone.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<int>(7);
    // A weak pointer watches without keeping the value alive, so it expires once the coroutine
    // frame and the work have both let go of their copies.
    std::weak_ptr<int> watch = held;
    auto owner = std::make_unique<Owner>();
    owner->scope.spawn([](Owner* self, std::shared_ptr<std::atomic<bool>> release, std::shared_ptr<int> held) -> Task<void> {
        std::function<int()> work = [release, held] {
            while (!release->load()) std::this_thread::sleep_for(1ms);
            return *held;
        };
        self->state[999] = co_await onWorker(std::move(work));  // would be a use after free
    }(owner.get(), release, std::move(held)));
    runFor(20);
    owner.reset();
    release->store(true);
    ASSERT_TRUE(runUntil([&] { return watch.expired(); }));
    runFor(50);
}
