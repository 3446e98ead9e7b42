#include "ui/mail/sent_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run_loop.hpp"
#include "sending_fixture.hpp"
#include "ui/mail/mail_text.hpp"
#include "ui/service/sending.hpp"

using namespace quillhaven;
using nlohmann::json;
using test::runUntil;
using test::sendingStandin;
using test::sendingToken;

namespace quillhaven::test {
quillhaven::testing::StandinProcess& sendingStandin() {
    // Started on first use and kept until the program ends, so mail sent by one test is still
    // stored when the next one runs.
    static quillhaven::testing::StandinProcess process;
    return process;
}
}  // namespace quillhaven::test

namespace {

using SentModelTest = test::SendingTest;
using Client = test::SendingClient;

// Asks with its own token and without the client, which makes the answer an independent yardstick
// for the model. The page size here has to match the model's, or comparing entries by index would
// fail.
json servicePage(int page) {
    return sendingStandin()
        .get("/api/outbound/emails?page=" + std::to_string(page) + "&per_page=20", sendingToken())
        .json;
}

// The request is taken by value so the coroutine owns it across the suspension; api and done are
// references and must outlive the task. The result of the send is dropped, so done says that the
// call returned, not what it answered. If the send throws, done stays false and the waiting caller
// fails.
Task<void> runSend(ApiClient& api, SendEmailRequest request, bool& done) {
    co_await service::sendEmail(api, std::move(request));
    done = true;
}

// Sends one message the way compose and reply send.
void sendThroughCompose(Client& client, SendEmailRequest request) {
    // Declared before the scope, so it is destroyed after it and the task's reference to it stays
    // valid.
    bool done = false;
    TaskScope scope;
    scope.spawn(runSend(client.api, std::move(request), done));
    // A failed ASSERT returns from this helper alone; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(runUntil([&] { return done; }));
}

// Enough sent mail for two pages.
void fillTwoPages(Client& client) {
    // The total is read afresh each round, so a mailbox that is already large enough gets nothing
    // more. Equality still sends: with 20 stored and 20 to a page, one more makes 21 and opens a
    // second page.
    while (servicePage(1)["pagination"]["total"].get<int>() <= SentModel::kPerPage) {
        SendEmailRequest request;
        request.to = {"neema@dukalamaua.co.tz"};
        request.subject = "Bei ya kahawa";
        request.text_body = "Habari Neema";
        sendThroughCompose(client, std::move(request));
    }
}

// The log prefix also covers sends and details requests. Matching GET and the exact path leaves
// just the list loads.
int listRequests() {
    int n = 0;
    // The named local keeps the array alive for the loop. Iterating over a member of the returned
    // temporary would leave the range pointing at a destroyed object.
    const json log = sendingStandin().requests("/api/outbound/");
    for (const json& r : log["requests"])
        if (r["method"] == "GET" && r["path"] == "/api/outbound/emails") ++n;
    return n;
}

TEST(SentTexts, BadgesOutcomesAndLinesFollowTheStatus) {
    // Just the exact lower-case "sent" earns the accepted badge. A different case, an unfinished
    // status or an empty one reads as failed.
    const struct {
        std::string status;
        std::string badge;
    } statuses[] = {
        {"sent", "Accepted"}, {"failed", "Failed"}, {"queued", "Failed"}, {"Sent", "Failed"}, {"", "Failed"}};
    for (const auto& c : statuses) {
        SCOPED_TRACE(c.status);
        OutboundEmail email;
        email.status = c.status;
        EXPECT_EQ(SentModel::badgeText(email), c.badge);
    }

    // The provider's reply is shown for failures alone: "250 OK" on a sent row gives way to the
    // fixed wording, while the 550 text passes through unchanged. A failure without a reply gets
    // the fallback, and so does a status that is neither sent nor failed.
    const struct {
        std::string status, provider, outcome;
    } recipients[] = {
        {"sent", "", "Accepted by mail server"},
        {"sent", "250 OK", "Accepted by mail server"},
        {"failed", "550 5.1.1 no such user", "550 5.1.1 no such user"},
        {"failed", "", "Delivery failed"},
        {"deferred", "", "Delivery failed"},
    };
    for (const auto& c : recipients) {
        SCOPED_TRACE(c.status + "/" + c.provider);
        DeliveryRecipient r;
        r.status = c.status;
        r.provider_code = c.provider;
        EXPECT_EQ(SentModel::outcomeText(r), c.outcome);
    }

    // Read the way the service answers: missing list, empty subject, null error code.
    const struct {
        json message;
        std::string to, title;
        std::optional<std::string> error;
    } messages[] = {
        {{{"subject", ""}, {"error_code", nullptr}}, "To ", "Delivery details · (No subject)", std::nullopt},
        {{{"subject", "Bei"}, {"to_addresses", {"a@x.tz", "b@y.tz"}}, {"error_code", "BOUNCED"}},
         "To a@x.tz, b@y.tz",
         "Delivery details · Bei",
         "Delivery error: BOUNCED"},
        {{{"subject", "Bei"}, {"to_addresses", json::array()}, {"error_code", ""}},
         "To ",
         "Delivery details · Bei",
         std::nullopt},
        {{{"subject", "\u202eBei"}, {"to_addresses", {"\u202ea@x.tz"}}},
         "To a@x.tz",
         "Delivery details · Bei",
         std::nullopt},
    };
    for (const auto& c : messages) {
        SCOPED_TRACE(c.message.dump());
        const OutboundEmail email = OutboundEmail::fromJson(c.message);
        EXPECT_EQ(SentModel::toLine(email), c.to);
        EXPECT_EQ(SentModel::detailsTitle(email), c.title);
        EXPECT_EQ(SentModel::deliveryErrorLine(email), c.error);
    }
}

TEST_F(SentModelTest, WithoutATokenTheScreenGoesToSignInAndAsksNothing) {
    Client client("/apps/sent", false);
    SentModel model(client.context);
    model.start();
    ASSERT_TRUE(runUntil([&] { return client.router.current().path == "/pages/auth/login"; }));
    // Asking for details must be refused at once, not started and then failed, so the flag is
    // checked without running the loop.
    model.showDetails(1);
    EXPECT_FALSE(model.fetchingDetails());
    EXPECT_EQ(listRequests(), 0);
    EXPECT_TRUE(sendingStandin().requests("/api/outbound/")["requests"].empty());
}

TEST_F(SentModelTest, PagesOfTwentyNewestFirstWithTheirTexts) {
    Client client("/apps/sent");
    fillTwoPages(client);
    // Taken after the mailbox is filled and before the model loads. Nothing is sent in between, so
    // both see the same order.
    const json first = servicePage(1);
    const int pages = first["pagination"]["total_pages"];
    ASSERT_GE(pages, 2);

    SentModel model(client.context);
    EXPECT_TRUE(model.showEmpty());  // until the first page arrives
    EXPECT_EQ(model.pageText(), "Page 1 of 1");
    model.start();
    ASSERT_TRUE(runUntil([&] { return !model.emails().empty(); }));
    ASSERT_EQ(model.emails().size(), 20u);
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(model.emails()[i].id, first["data"][i]["id"]);
    EXPECT_EQ(model.pageText(), "Page 1 of " + std::to_string(pages));
    EXPECT_FALSE(model.canGoBack());
    EXPECT_TRUE(model.canGoForward());
    EXPECT_FALSE(model.showEmpty());

    // A reference into the model's list, good until paging replaces that list; finish with it
    // before calling nextPage.
    const OutboundEmail& newest = model.emails().front();
    EXPECT_EQ(SentModel::toLine(newest), "To neema@dukalamaua.co.tz");
    EXPECT_EQ(SentModel::timeAndSender(newest),
              mail::localDateTime(first["data"][0]["created_at"]) + " · From no-reply@quillhaven.co.tz");
    EXPECT_EQ(SentModel::badgeText(newest), "Accepted");

    // To the last page, past the seeded history, and back.
    std::optional<OutboundEmail> bounced;
    // Copies the match out, because the entry goes away when the next page replaces the list.
    const auto look = [&] {
        for (const auto& e : model.emails())
            if (e.subject == "Sample roast for the new season") bounced = e;
    };
    look();
    while (model.canGoForward()) {
        const long long before = model.page();
        model.nextPage();
        // The page number moves when the answer arrives, not when it is asked for. Waiting here
        // keeps canGoForward and look from judging the old page: with two pages, the loop goes
        // from 1 to 2 and then stops.
        ASSERT_TRUE(runUntil([&] { return model.page() == before + 1; }));
        look();
    }
    EXPECT_EQ(model.page(), pages);
    EXPECT_FALSE(model.canGoForward());
    ASSERT_TRUE(bounced);
    EXPECT_EQ(SentModel::badgeText(*bounced), "Failed");
    EXPECT_EQ(SentModel::toLine(*bounced), "To mariam.said@bounce.test");
    model.previousPage();
    ASSERT_TRUE(runUntil([&] { return model.page() == pages - 1; }));
    EXPECT_TRUE(model.canGoForward());
}

TEST_F(SentModelTest, AFailedPageKeepsWhatWasShownAndTheCounter) {
    Client client("/apps/sent");
    fillTwoPages(client);
    SentModel model(client.context);
    model.start();
    ASSERT_TRUE(runUntil([&] { return !model.emails().empty(); }));
    // Id and counter are copied now so that they can be compared after the failed loads.
    const auto shown = model.emails().front().id;
    const std::string counter = model.pageText();

    // An error answer supplies its own message; a dropped connection supplies none, so the model
    // falls back to fixed wording.
    const struct {
        json fault;
        std::string error;
    } cases[] = {
        {{{"status", 503}, {"message", "Sent mail is resting."}}, "Sent mail is resting."},
        {{{"mode", "drop"}}, "Could not load sent mail."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        json fault = c.fault;
        fault["path_prefix"] = "/api/outbound/emails";
        fault["count"] = 1;
        sendingStandin().addFault(fault);
        model.nextPage();
        EXPECT_EQ(model.errorText(), "");  // cleared as the load starts
        // This wait relies on the clearing checked above. In the second round the first error
        // would otherwise still be there and end the wait before the new load had failed.
        ASSERT_TRUE(runUntil([&] { return !model.errorText().empty(); }));
        EXPECT_EQ(model.errorText(), c.error);
        EXPECT_EQ(model.emails().front().id, shown);
        // An unmoved counter also means the next round asks for page 2 again, not page 3.
        EXPECT_EQ(model.pageText(), counter);
        EXPECT_FALSE(model.showEmpty());
    }
}

TEST_F(SentModelTest, ALaterPageChoiceWinsOverAnEarlierSlowerOne) {
    Client client("/apps/sent");
    fillTwoPages(client);
    SentModel model(client.context);
    model.start();
    ASSERT_TRUE(runUntil([&] { return !model.emails().empty(); }));
    const auto firstId = model.emails().front().id;

    // Armed for one request before nextPage, so the first load is held back and the second is
    // answered normally.
    sendingStandin().addFault(
        {{"path_prefix", "/api/outbound/emails"}, {"count", 1}, {"mode", "delay"}, {"delay_ms", 1500}});
    model.nextPage();      // slow: page 2
    model.previousPage();  // page 0 of the page still shown, which the service answers as page 1
    // A fixed run longer than the 1500 ms delay, so the late answer for page 2 has time to arrive
    // and be ignored. Waiting for page 1 would succeed at once, since that page is already shown.
    test::runFor(2500);
    EXPECT_EQ(model.page(), 1);
    EXPECT_EQ(model.emails().front().id, firstId);
}

TEST_F(SentModelTest, DeliveryDetailsOnRequestEachTimeAndKeptOnFailure) {
    Client client("/apps/sent");
    // A message sent through compose to one good and one refused recipient.
    SendEmailRequest request;
    request.to = {"juma.mushi@arushahotels.co.tz", "mariam.said@bounce.test"};
    request.subject = "Sampuli";
    request.text_body = "Habari";
    sendThroughCompose(client, std::move(request));

    SentModel model(client.context);
    model.start();
    ASSERT_TRUE(runUntil([&] { return !model.emails().empty(); }));
    const OutboundEmail newest = model.emails().front();
    // Guards the rest of the test: the details checked below must belong to the message just sent.
    ASSERT_EQ(newest.subject, "Sampuli");
    EXPECT_EQ(SentModel::toLine(newest), "To juma.mushi@arushahotels.co.tz, mariam.said@bounce.test");

    model.showDetails(newest.id);
    EXPECT_TRUE(model.fetchingDetails());
    // The flag drops on success and on failure alike, so the same wait serves the fault cases
    // below.
    ASSERT_TRUE(runUntil([&] { return !model.fetchingDetails(); }));
    ASSERT_TRUE(model.details());
    EXPECT_EQ(SentModel::detailsTitle(model.details()->message), "Delivery details · Sampuli");
    EXPECT_EQ(SentModel::detailsFromLine(model.details()->message),
              "From no-reply@quillhaven.co.tz · " + mail::localDateTime(newest.created_at));
    // Recipients are expected in the order they were addressed: accepted first, refused second.
    ASSERT_EQ(model.details()->recipients.size(), 2u);
    EXPECT_EQ(SentModel::outcomeText(model.details()->recipients[0]), "Accepted by mail server");
    // Looks for the code alone, leaving the rest of the refusal's wording to the service.
    EXPECT_NE(SentModel::outcomeText(model.details()->recipients[1]).find("550"), std::string::npos);

    // Chosen again: asked again; a failure keeps the details shown.
    const struct {
        json fault;
        std::string error;
    } failures[] = {
        {{{"status", 500}, {"message", "Details are unavailable."}}, "Details are unavailable."},
        {{{"mode", "drop"}}, "Could not load delivery details."},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.fault.dump());
        json fault = c.fault;
        // The id in the prefix aims the fault at this message's details and leaves list loads
        // alone.
        fault["path_prefix"] = "/api/outbound/emails/" + std::to_string(newest.id);
        fault["count"] = 1;
        sendingStandin().addFault(fault);
        model.showDetails(newest.id);
        EXPECT_TRUE(model.fetchingDetails());
        ASSERT_TRUE(runUntil([&] { return !model.fetchingDetails(); }));
        EXPECT_EQ(model.errorText(), c.error);
        // These are the details from the first, successful request; a failed one must not empty
        // them.
        ASSERT_TRUE(model.details());
        EXPECT_EQ(model.details()->message.id, newest.id);
    }
    int detailRequests = 0;
    const json log = sendingStandin().requests("/api/outbound/");
    for (const json& r : log["requests"])
        if (r["path"] == "/api/outbound/emails/" + std::to_string(newest.id)) ++detailRequests;
    // One success and two failures. A model that reused the details it already held would make
    // fewer requests.
    EXPECT_EQ(detailRequests, 3);

    model.closeDetails();
    EXPECT_FALSE(model.details());
    // The error line stays until a page load starts.
    EXPECT_FALSE(model.errorText().empty());
    // The text is cleared as the load begins, so no wait is needed before the check.
    model.previousPage();
    EXPECT_EQ(model.errorText(), "");
}

TEST_F(SentModelTest, ComposeAndOpenInboxGoToTheInbox) {
    Client client("/apps/sent");
    SentModel model(client.context);
    // start() is not called: going to the inbox does not depend on a loaded page.
    model.openInbox();
    EXPECT_EQ(client.router.current().str(), "/apps/mail");
}

}  // namespace
