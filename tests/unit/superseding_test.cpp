/*
 * Checks that a Superseding slot lets only its newest load deliver a result, whether the older one
 * waits on a timer, a worker thread or an HTTP request. The loads append to a Shown record when
 * they finish, so its list shows which of them landed and in what order. The tests start a second
 * load while the first is pending, then keep waiting past the moment the first would have
 * finished. The last test is separate and checks which failures may show their own text to the
 * user.
 */
#include "ui/core/superseding.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_server.hpp"
#include "run_loop.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/failure.hpp"
#include "ui/core/http.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/worker.hpp"

using namespace quillhaven;
using namespace std::chrono_literals;
using test::runFor;
using test::runUntil;

namespace {

// What the loads of a test wrote, outside every owner so that it outlives them.
struct Shown {
    std::vector<std::string> answers;
    // Counted before the first wait, so it tells a load that began and was dropped from one that
    // never ran.
    int started = 0;
};

// The answer is taken by value because the coroutine frame must own it across the wait; a
// reference could dangle by the time it is pushed.
Task<void> slowLoad(std::string answer, int ms, Shown* shown) {
    ++shown->started;
    co_await sleepFor(std::chrono::milliseconds(ms));
    shown->answers.push_back(std::move(answer));
}

Task<void> workerLoad(std::string answer, Shown* shown) {
    // The work captures nothing, so the thread running it has no tie to the coroutine frame, which
    // may be gone before the work ends.
    std::function<int()> work = [] {
        g_usleep(50'000);
        return 1;
    };
    co_await onWorker(std::move(work));
    shown->answers.push_back(std::move(answer));
}

}  // namespace

TEST(Superseding, AnOlderLoadNeverLandsAfterANewerOne) {
    Shown shown;
    // Declared after shown and therefore destroyed before it, so loads still pending lose their
    // frames while the record they point to is alive.
    Superseding slot;
    slot.start(slowLoad("A", 80, &shown));
    slot.start(slowLoad("B", 5, &shown));
    ASSERT_TRUE(runUntil([&] { return !shown.answers.empty(); }));
    runFor(150);  // A's timer would have fired by now
    EXPECT_EQ(shown.answers, std::vector<std::string>{"B"});
    EXPECT_FALSE(slot.running());
}

TEST(Superseding, WorkOnAnotherThreadIsDroppedToo) {
    Shown shown;
    Superseding slot;
    slot.start(workerLoad("A", &shown));
    // B takes 120 ms against A's 50 ms of work, so A's result comes back while B is still pending.
    // If it were let through, it would be listed ahead of B.
    slot.start(slowLoad("B", 120, &shown));
    runFor(250);
    EXPECT_EQ(shown.answers, std::vector<std::string>{"B"});
}

namespace {
// A load that, while it runs, starts the next load of its own slot (as a view does when a model
// change it draws makes a widget raise a signal).
Task<void> supersedeFromInside(Superseding* slot, Shown* shown) {
    co_await sleepFor(5ms);
    // The slot must not destroy the calling frame here, because the next line still reads shown
    // from it. The old load ends at its following wait instead.
    slot->start(slowLoad("next", 5, shown));
    shown->answers.push_back("after start");  // the superseded frame still finishes this step
    co_await sleepFor(5ms);
    shown->answers.push_back("never");
}
}  // namespace

TEST(Superseding, ALoadMaySupersedeItselfFromInside) {
    Shown shown;
    Superseding slot;
    slot.start(supersedeFromInside(&slot, &shown));
    ASSERT_TRUE(runUntil([&] { return shown.answers.size() >= 2; }));
    // Long enough for the second 5 ms wait of the superseded load to run out, so a wrong "never"
    // would show up.
    runFor(50);
    EXPECT_EQ(shown.answers, (std::vector<std::string>{"after start", "next"}));
}

namespace {
Task<void> echo(ApiClient* api, std::string query, Shown* shown) {
    const nlohmann::json envelope = co_await api->request("/api/echo?" + query);
    shown->answers.push_back(envelope.value("data", ""));
}
}  // namespace

TEST(Superseding, TheSupersededRequestIsAbandonedAndItsAnswerIgnored) {
    test::FakeServer server([](const test::RecordedRequest& r) {
        test::Reply reply;
        // The query is pasted into the JSON unescaped, which works for plain words such as slow
        // and fast; a quote in it would break the body.
        reply.body = R"({"success":true,"data":")" + r.query + R"("})";
        reply.delayMs = r.query == "slow" ? 300 : 0;
        return reply;
    });
    const std::string folder = test::temporaryFolder("qh-superseding");
    KeyValueStore store(folder + "/state.json");
    ApiClient api(server.baseUrl(), store, nullptr);
    Shown shown;
    Superseding slot;
    slot.start(echo(&api, "slow", &shown));
    // Waits until the server has the first request, so the slot supersedes one that is truly in
    // flight and not one still to be sent.
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 1; }));
    slot.start(echo(&api, "fast", &shown));
    ASSERT_TRUE(runUntil([&] { return !shown.answers.empty(); }));
    // Outlasts the 300 ms delay of the slow reply, giving a late answer the chance to land.
    runFor(400);
    EXPECT_EQ(shown.answers, std::vector<std::string>{"fast"});
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(Superseding, DestroyedWithLoadsPendingResumesNothing) {
    Shown shown;
    {
        Superseding slot;
        slot.start(slowLoad("A", 20, &shown));
        slot.start(slowLoad("B", 20, &shown));
    }
    runFor(60);
    EXPECT_TRUE(shown.answers.empty());
    EXPECT_EQ(shown.started, 2);
}

TEST(FailureText, TheServiceMessageOrTheActionFallback) {
    struct Case {
        const char* name;
        // An exception_ptr can hold any thrown type, which lets the table include a plain int.
        std::exception_ptr failure;
        std::string expected;
    };
    // Only ApiError with a non-empty message and ShownError speak for themselves; the rest give
    // the fallback, so technical wording stays hidden. Direction controls are removed from service
    // text because U+202E would make exe.tset read as test.exe on screen.
    const Case cases[] = {
        {"service message", std::make_exception_ptr(ApiError("Address already taken.", "", 422, {})),
         "Address already taken."},
        {"service answer without text", std::make_exception_ptr(ApiError("", "", 500, {})), "Could not save."},
        {"network wording stays out", std::make_exception_ptr(TransportError("Connection refused", 0, 0)),
         "Could not save."},
        {"a message written for people", std::make_exception_ptr(ShownError("Could not read a.pdf.")),
         "Could not read a.pdf."},
        {"anything else", std::make_exception_ptr(std::runtime_error("basic_string::_M_create")), "Could not save."},
        {"not even an exception", std::make_exception_ptr(42), "Could not save."},
        {"service message with a direction control",
         std::make_exception_ptr(ApiError("Domain \u202Eexe.tset\u202C is taken.", "", 422, {})),
         "Domain exe.tset is taken."},
    };
    for (const Case& c : cases) EXPECT_EQ(failureText(c.failure, "Could not save."), c.expected) << c.name;
}
