#include "ui/tempo_mail/tempo_mail_model.hpp"

#include <gtest/gtest.h>

#include <string>

#include "run_loop.hpp"
#include "tempo_fixture.hpp"
#include "ui/core/router.hpp"

using namespace quillhaven;
using namespace quillhaven::test;

namespace {

// Opens the screen and creates one inbox; returns its id.
std::string openAndCreate(TempoMailModel& model) {
    // The first load has to end before create(), since the model does not allow creation while it
    // is loading. EXPECT is used because gtest's ASSERT macros cannot stand in a function that
    // returns a value; a failed creation therefore gives an empty id.
    model.open();
    EXPECT_TRUE(runUntil([&] { return !model.firstLoad(); }));
    model.create();
    EXPECT_TRUE(runUntil([&] { return !model.creating(); }));
    const TempoMailbox* created = model.selectedMailbox();
    EXPECT_TRUE(created);
    return created ? created->id : std::string();
}

// Gives null when the id is not listed. The pointer refers to an element of the model's list, so
// callers use it at once and look the inbox up again after the loop has run.
const TempoMailbox* listed(const TempoMailModel& model, const std::string& id) {
    for (const auto& m : model.mailboxes())
        if (m.id == id) return &m;
    return nullptr;
}

TEST(TempoMailModel, ANewInboxWaitsCountsDownReceivesByItsPollAndRestsAtExpiry) {
    // Eleven seconds leave room for one 8-second poll within the inbox's life, yet are few enough
    // to wait for the expiry.
    TempoStandin standin(11);
    TempoClient client(standin, "/apps/tempo-mail");
    TempoMailModel model(client.context);
    model.open();
    EXPECT_FALSE(model.canCreate());
    ASSERT_TRUE(runUntil([&] { return !model.firstLoad(); }));
    EXPECT_TRUE(model.mailboxes().empty());
    EXPECT_FALSE(model.ticking());  // nothing to count down yet

    model.create();
    EXPECT_EQ(model.newAddressLabel(), "Creating…");
    EXPECT_FALSE(model.canCreate());
    ASSERT_TRUE(runUntil([&] { return !model.creating(); }));
    const TempoMailbox* inbox = model.selectedMailbox();
    ASSERT_TRUE(inbox);
    // Copied now because the list may change once the loop runs again; later steps find the inbox
    // by its id and do not use this pointer.
    const std::string id = inbox->id, address = inbox->address;
    EXPECT_EQ(model.mailboxes().front().id, id);
    EXPECT_GT(model.remainingSeconds(*inbox), 0);
    // A range, not an exact 11: creating the inbox takes real time, so a second may already have
    // gone.
    EXPECT_LE(model.remainingSeconds(*inbox), 11);
    EXPECT_TRUE(model.messages().empty());
    EXPECT_EQ(TempoMailModel::countText(inbox->message_count), "0 messages");
    EXPECT_TRUE(model.canCopy());
    EXPECT_TRUE(model.ticking());

    // No refresh is pressed: the 8-second poll brings the mail.
    standin.process.deliver({{"address", address},
                             {"from_addr", "no-reply@duka.co.tz"},
                             {"subject", "Your code"},
                             {"text_body", "Your verification code is 482913."}});
    ASSERT_TRUE(runUntil([&] { return model.messages().size() == 1; }));
    // Mail brought by the poll does not count as a refresh, which is the state shown for one the
    // user asked for.
    EXPECT_FALSE(model.refreshing());
    ASSERT_TRUE(model.selectedMessage());
    EXPECT_EQ(model.selectedMessage()->subject, "Your code");
    EXPECT_EQ(TempoMailModel::countText(listed(model, id)->message_count), "1 message");

    ASSERT_TRUE(runUntil([&] { return !model.selectedActive(); }));
    EXPECT_EQ(model.remainingText(*model.selectedMailbox()), "0:00");
    EXPECT_FALSE(model.canCopy());
    EXPECT_FALSE(model.canRefresh());
    // Awaited separately, so the timer need not stop in the same turn of the loop in which the
    // inbox becomes inactive.
    ASSERT_TRUE(runUntil([&] { return !model.ticking(); }));
    // Clearing the log after expiry leaves only later requests to count. Nine seconds exceed the
    // poll interval, so a poll still running would show up as at least one request.
    standin.process.resetRequests();
    runFor(9000);
    EXPECT_EQ(standin.requestsTo("GET", messagesPath(id)), 0);
    // Expired, it stays listed until the service says it is gone.
    EXPECT_TRUE(listed(model, id));
    EXPECT_EQ(model.messages().size(), 1u);
}

TEST(TempoMailModel, AHiddenWindowIsNotPolledAndCatchesUpWhenShown) {
    TempoStandin standin(120);
    TempoClient client(standin, "/apps/tempo-mail");
    TempoMailModel model(client.context);
    const std::string id = openAndCreate(model);
    ASSERT_TRUE(runUntil([&] { return standin.requestsTo("GET", messagesPath(id)) >= 1; }));

    model.setWindowShown(false);
    EXPECT_FALSE(model.ticking());
    // Gives a request already under way when the window was hidden time to reach the log before it
    // is cleared, so it is not taken for a poll.
    runFor(200);
    standin.process.resetRequests();
    runFor(9000);
    EXPECT_EQ(standin.requestsTo("GET", messagesPath(id)), 0);

    standin.process.deliver({{"address", model.selectedMailbox()->address}, {"subject", "While hidden"}});
    model.setWindowShown(true);
    EXPECT_TRUE(model.ticking());
    // The overdue poll goes at once, not a poll interval later.
    ASSERT_TRUE(runUntil([&] { return model.messages().size() == 1; }, 3000));
    // The log was last cleared while the window was hidden, so exactly one request means a single
    // catch-up poll.
    EXPECT_EQ(standin.requestsTo("GET", messagesPath(id)), 1);
}

TEST(TempoMailModel, AnAnswerForAnInboxLeftBehindIsDropped) {
    TempoStandin standin(120);
    TempoClient client(standin, "/apps/tempo-mail");
    TempoMailModel model(client.context);
    const std::string first = openAndCreate(model);
    const std::string firstAddress = model.selectedMailbox()->address;
    model.create();
    ASSERT_TRUE(runUntil([&] { return !model.creating(); }));
    const std::string second = model.selectedMailbox()->id;
    ASSERT_NE(first, second);
    EXPECT_EQ(model.mailboxes().front().id, second);
    ASSERT_TRUE(runUntil([&] { return standin.requestsTo("GET", messagesPath(second)) >= 1; }));
    // Lets the second inbox's first load finish, so its answer does not arrive among the steps
    // below.
    runFor(300);

    standin.process.deliver({{"address", firstAddress}, {"subject", "For the first"}});
    // The answer for the first inbox is held for 1500 ms. The selection moves on after about 200
    // ms, so the late answer arrives some 1300 ms into the 2500 ms run, when another inbox is
    // selected.
    standin.process.addFault({{"path_prefix", messagesPath(first)}, {"mode", "delay"}, {"delay_ms", 1500}});
    model.press(first);
    EXPECT_TRUE(model.messages().empty());  // not the other inbox's mail while this one loads
    runFor(200);
    model.press(second);
    runFor(2500);
    EXPECT_EQ(model.selectedMailbox()->id, second);
    EXPECT_TRUE(model.messages().empty());
    // The dropped answer must not change the list entry either: the count stays 0 although one
    // message was delivered to that address.
    EXPECT_EQ(listed(model, first)->message_count, 0);
}

TEST(TempoMailModel, FailuresShowOnlyForTheRefreshButtonAndAGoneInboxLeavesTheList) {
    TempoStandin standin(120);
    TempoClient client(standin, "/apps/tempo-mail");
    TempoMailModel model(client.context);
    const std::string first = openAndCreate(model);
    model.create();
    ASSERT_TRUE(runUntil([&] { return !model.creating(); }));
    runFor(300);

    // The fault must outlast one request, because both the silent load and the visible refresh
    // below have to fail.
    standin.process.addFault({{"path_prefix", messagesPath(first)}, {"status", 500}, {"count", -1}});
    model.press(first);  // a silent load
    ASSERT_TRUE(runUntil([&] { return standin.requestsTo("GET", messagesPath(first)) >= 1; }));
    // The log proves that the request arrived, not that the model has handled the answer; without
    // this pause the empty error text could merely be early.
    runFor(300);
    EXPECT_EQ(model.errorText(), "");
    model.press(first);  // the selected one again: a visible refresh
    EXPECT_TRUE(model.refreshing());
    EXPECT_FALSE(model.canRefresh());
    ASSERT_TRUE(runUntil([&] { return !model.refreshing(); }));
    EXPECT_EQ(model.errorText(), "The service is temporarily unavailable.");
    // Both faults match the same path, so the 500 is removed before the 404 is set.
    standin.process.resetFaults();

    standin.process.addFault({{"path_prefix", messagesPath(first)},
                              {"status", 404},
                              {"code", "NOT_FOUND"},
                              {"message", "Temporary inbox not found or expired."}});
    model.refresh();
    ASSERT_TRUE(runUntil([&] { return !model.refreshing(); }));
    EXPECT_FALSE(listed(model, first));
    // The selection is cleared and does not move to the inbox that remains.
    EXPECT_FALSE(model.selectedMailbox());
    EXPECT_EQ(model.errorText(), "The service is temporarily unavailable.");  // a 404 is no new error
    EXPECT_EQ(model.mailboxes().size(), 1u);
}

TEST(TempoMailModel, TheComputersClockDoesNotDecideAnInboxsLife) {
    TempoStandin standin(60);
    using namespace std::chrono;
    {
        // Ten minutes fast: a new inbox still has its minute.
        TempoClient client(standin, "/apps/tempo-mail");
        TempoMailModel::Clocks fast;
        // Measured directly against this clock, a 60-second inbox would already be 540 seconds
        // past its end and show nothing left.
        fast.wall = [] { return system_clock::now() + minutes(10); };
        TempoMailModel model(client.context, fast);
        openAndCreate(model);
        ASSERT_TRUE(model.selectedMailbox());
        EXPECT_GT(model.remainingSeconds(*model.selectedMailbox()), 50);
        EXPECT_LE(model.remainingSeconds(*model.selectedMailbox()), 60);
    }
    {
        // Ten minutes slow: no inbox shows more than five minutes.
        TempoClient client(standin, "/apps/tempo-mail");
        TempoMailModel::Clocks slow;
        slow.wall = [] { return system_clock::now() - minutes(10); };
        TempoMailModel model(client.context, slow);
        model.open();
        ASSERT_TRUE(runUntil([&] { return !model.firstLoad(); }));
        ASSERT_FALSE(model.mailboxes().empty());
        for (const auto& m : model.mailboxes()) EXPECT_LE(model.remainingSeconds(m), 300);
    }
    {
        // And a countdown never goes back up, whatever the clock does meanwhile.
        TempoClient client(standin, "/apps/tempo-mail");
        TempoMailModel model(client.context);
        openAndCreate(model);
        long long last = model.remainingSeconds(*model.selectedMailbox());
        for (int i = 0; i < 3; ++i) {
            // Each step is longer than one second, so successive readings fall on different
            // seconds of the countdown.
            runFor(1100);
            const long long now = model.remainingSeconds(*model.selectedMailbox());
            EXPECT_LE(now, last);
            last = now;
        }
    }
}

TEST(TempoMailModel, WithoutATokenTheScreenGoesToSignIn) {
    TempoStandin standin(60);
    TempoClient client(standin, "/apps/tempo-mail", false);
    TempoMailModel model(client.context);
    model.open();
    ASSERT_TRUE(runUntil([&] { return client.router.current().path == routes::kLogin; }));
    // No request at all shows that the missing token is noticed before anything is sent, not
    // learnt from a refusal.
    EXPECT_EQ(standin.requestsTo("GET", "/api/tempo/mailboxes"), 0);
}

}  // namespace
