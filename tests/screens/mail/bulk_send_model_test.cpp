#include "ui/mail/bulk_send_model.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_server.hpp"
#include "run_loop.hpp"
#include "sending_fixture.hpp"

using namespace quillhaven;
using nlohmann::json;
using test::runUntil;
using test::sendingStandin;
using test::sendingToken;

namespace {

using BulkSendModelTest = test::SendingTest;
using Client = test::SendingClient;

constexpr std::int64_t kOrderTemplate = 1;  // "Order {{order_number}} confirmed": name, order_number, delivery_days
constexpr std::int64_t kPriceTemplate = 2;  // "Kilima Coffee price list – {{month}}": month, name

// A failed ASSERT in a helper returns from the helper only, so a load that times out is recorded
// as a failure while the calling test goes on with whatever the model holds.
void loaded(BulkSendModel& model) {
    model.load();
    ASSERT_TRUE(runUntil([&] { return !model.loading(); }));
}

// Requires submitting() to be true straight after submit(). Without that check a refused
// submission would meet the wait at once, and the test would judge the result of an earlier one.
void submitted(BulkSendModel& model) {
    model.submit();
    ASSERT_TRUE(model.submitting());
    ASSERT_TRUE(runUntil([&] { return !model.submitting(); }));
}

// Asks the service itself rather than the model, so the caller sees what was really stored. The
// count is the page size, and the answer is taken to list the newest emails first.
json newestSent(int count) {
    return sendingStandin()
        .get("/api/outbound/emails?page=1&per_page=" + std::to_string(count), sendingToken())
        .json["data"];
}

TEST_F(BulkSendModelTest, OffersOnlyVerifiedDomainsAndChoosesTheFirst) {
    Client client("/apps/bulk-send");
    BulkSendModel model(client.context);
    loaded(model);
    EXPECT_EQ(model.errorText(), "");
    ASSERT_EQ(model.domains().size(), 1u);
    EXPECT_EQ(model.domains()[0].domain, "kilimacoffee.co.tz");
    EXPECT_EQ(model.domainId(), std::to_string(model.domains()[0].id));
    EXPECT_GE(model.templates().size(), 2u);
}

TEST_F(BulkSendModelTest, WithoutATokenNothingIsAsked) {
    Client client("/apps/bulk-send", false);
    BulkSendModel model(client.context);
    model.load();
    // The form is filled completely, so a gap in it cannot be the reason submit() does nothing.
    model.setRecipientsText("amina@x.tz");
    model.setSubject("Bei");
    model.setMessage("Habari");
    model.submit();
    EXPECT_FALSE(model.submitting());
    test::runFor(100);
    EXPECT_TRUE(sendingStandin().requests("/api/")["requests"].empty());
}

TEST_F(BulkSendModelTest, AFailedLoadLeavesOnlyTheDefaultSenderAndNoTemplate) {
    sendingStandin().addFault({{"path_prefix", "/api/outbound/templates"},
                               {"count", 1},
                               {"status", 503},
                               {"message", "Templates are resting."}});
    Client client("/apps/bulk-send");
    BulkSendModel model(client.context);
    loaded(model);
    EXPECT_EQ(model.errorText(), "Templates are resting.");
    // Only the templates request was made to fail, yet the domains stay empty as well: a load that
    // fails in one part shows neither list.
    EXPECT_TRUE(model.domains().empty());
    EXPECT_TRUE(model.templates().empty());
    EXPECT_EQ(model.domainId(), "");
}

TEST_F(BulkSendModelTest, CountsAndTheButtonFollowTheRecipientsAndContent) {
    Client client("/apps/bulk-send");
    BulkSendModel model(client.context);
    loaded(model);
    // The third row has three entries split by a newline and a comma; the repeated one is dropped,
    // so count and label both say 2. A blank subject or message turns only the button off, while
    // the count keeps following the recipients.
    const struct {
        std::string recipients, subject, message;
        std::string count, label;
        bool enabled;
        std::string invalid;
    } cases[] = {
        {"", "Bei", "Habari", "· 0 unique addresses", "Send to 0 recipients", false, ""},
        {"amina@x.tz", "Bei", "Habari", "· 1 unique addresses", "Send to 1 recipient", true, ""},
        {"amina@x.tz\namina@x.tz, juma@y.tz", "Bei", "Habari", "· 2 unique addresses", "Send to 2 recipients", true,
         ""},
        {"amina@x.tz", "  ", "Habari", "· 1 unique addresses", "Send to 1 recipient", false, ""},
        {"amina@x.tz", "Bei", " \n ", "· 1 unique addresses", "Send to 1 recipient", false, ""},
        {"amina@x.tz Amina", "Bei", "Habari", "· 1 unique addresses", "Send to 1 recipient", false,
         "This is not an email address: “Amina”."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipients + "|" + c.subject + "|" + c.message);
        model.setRecipientsText(c.recipients);
        model.setSubject(c.subject);
        model.setMessage(c.message);
        EXPECT_EQ(model.uniqueCountText(), c.count);
        EXPECT_EQ(model.submitLabel(), c.label);
        EXPECT_EQ(model.canSubmit(), c.enabled);
        // In the last row the space ends the first address, leaving “Amina” as an entry of its
        // own. The valid address still counts as 1, but one bad entry is enough to block sending.
        EXPECT_EQ(model.invalidRecipientsText(), c.invalid);
    }
}

TEST_F(BulkSendModelTest, TypedCampaignIsSubmittedAndTheFormKept) {
    Client client("/apps/bulk-send");
    BulkSendModel model(client.context);
    loaded(model);
    // Three entries, split by a newline and a semicolon: the first and third differ only in letter
    // case and merge, and the second is an address with a display name, so the total is 2.
    const std::string text =
        "juma.mushi@arushahotels.co.tz\n\"Mariam\" <mariam.said@bounce.test>; Juma.Mushi@ArushaHotels.co.tz";
    model.setRecipientsText(text);
    model.setSubject("Bei mpya ya kahawa");
    model.setMessage("Habari,\nbei mpya zimeambatishwa.");
    ASSERT_TRUE(model.canSubmit());
    EXPECT_EQ(model.submitLabel(), "Send to 2 recipients");
    submitted(model);
    EXPECT_EQ(model.errorText(), "");
    ASSERT_TRUE(model.result());
    // Accepted and failed recipients add up to the total, 1 + 1 = 2. A partial failure is a result
    // with counts, not an error text.
    EXPECT_EQ(model.result()->total, 2);
    EXPECT_EQ(model.result()->sent, 1);
    EXPECT_EQ(model.result()->failed, 1);
    // The form keeps everything, so the same campaign can go again.
    EXPECT_EQ(model.recipientsText(), text);
    EXPECT_EQ(model.subject(), "Bei mpya ya kahawa");
    EXPECT_TRUE(model.canSubmit());

    const json sent = newestSent(2);
    for (const auto& email : sent) {
        EXPECT_EQ(email["subject"], "Bei mpya ya kahawa");
        EXPECT_EQ(email["from_address"], "no-reply@kilimacoffee.co.tz");
    }
}

TEST_F(BulkSendModelTest, FailedSubmissionKeepsTheFormAndShowsTheMessage) {
    Client client("/apps/bulk-send");
    BulkSendModel model(client.context);
    loaded(model);
    model.setRecipientsText("juma.mushi@arushahotels.co.tz");
    model.setSubject("Bei");
    model.setMessage("Habari");
    // A first success leaves a result behind, so the loop can show that the next submission
    // removes it.
    submitted(model);
    ASSERT_TRUE(model.result());

    // A message sent by the service is shown as it is. A dropped connection brings none, so the
    // model falls back to its own line.
    const struct {
        json fault;
        std::string error;
    } cases[] = {
        {{{"status", 402}, {"message", "Top up your wallet to send this campaign."}},
         "Top up your wallet to send this campaign."},
        {{{"mode", "drop"}}, "Could not submit this campaign."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        json fault = c.fault;
        fault["path_prefix"] = "/api/outbound/emails/batch";
        fault["count"] = 1;
        sendingStandin().addFault(fault);
        model.submit();
        EXPECT_EQ(model.submitLabel(), "Submitting…");
        EXPECT_FALSE(model.canSubmit());
        EXPECT_FALSE(model.result());  // removed as the submission starts
        ASSERT_TRUE(runUntil([&] { return !model.submitting(); }));
        EXPECT_EQ(model.errorText(), c.error);
        EXPECT_EQ(model.recipientsText(), "juma.mushi@arushahotels.co.tz");
        EXPECT_EQ(model.subject(), "Bei");
        EXPECT_EQ(model.message(), "Habari");
    }
}

TEST_F(BulkSendModelTest, TemplateFillsTheContentAndNeedsItsVariables) {
    Client client("/apps/bulk-send");
    BulkSendModel model(client.context);
    loaded(model);
    model.setRecipientsText("juma.mushi@arushahotels.co.tz");
    model.setSubject("typed");
    model.setMessage("typed");

    model.chooseTemplate(std::to_string(kOrderTemplate));
    EXPECT_FALSE(model.contentEditable());
    EXPECT_EQ(model.subject(), "Order {{order_number}} confirmed");
    EXPECT_EQ(model.message().rfind("Habari {{name}},", 0), 0u);
    // Names come in order of first appearance, subject before message: order_number stands in the
    // subject, the others in the body.
    EXPECT_EQ(model.variables(), (std::vector<std::string>{"order_number", "name", "delivery_days"}));
    model.setSubject("changed");  // not editable with a template
    EXPECT_EQ(model.subject(), "Order {{order_number}} confirmed");
    EXPECT_FALSE(model.canSubmit());
    model.setVariable("name", "Juma");
    model.setVariable("order_number", "KC-88");
    EXPECT_FALSE(model.canSubmit());
    model.setVariable("delivery_days", "2");
    EXPECT_TRUE(model.canSubmit());

    // A variable of the same name keeps what was typed across template choices.
    model.chooseTemplate(std::to_string(kPriceTemplate));
    EXPECT_EQ(model.variables(), (std::vector<std::string>{"month", "name"}));
    EXPECT_EQ(model.variableValue("name"), "Juma");
    model.chooseTemplate(std::to_string(kOrderTemplate));
    // order_number is not a variable of the price template, so its value was kept while it had no
    // field.
    EXPECT_EQ(model.variableValue("order_number"), "KC-88");

    submitted(model);
    ASSERT_TRUE(model.result()) << model.errorText();
    EXPECT_EQ(model.result()->sent, 1);
    EXPECT_EQ(newestSent(1)[0]["subject"], "Order KC-88 confirmed");

    // Going back to typed content starts empty; the texts typed before the template was chosen do
    // not return.
    model.chooseTemplate("");
    EXPECT_TRUE(model.contentEditable());
    EXPECT_EQ(model.subject(), "");
    EXPECT_EQ(model.message(), "");
}

TEST(BulkSendTemplateMessage, TextBodyElseHtmlWithoutTags) {
    // An empty text body counts as none. In the second row each tag turns into one space and the
    // ends are trimmed: the space after Habari plus the one left by the bold tag gives two spaces
    // before Juma.
    const struct {
        std::optional<std::string> text, html;
        std::string message;
    } cases[] = {
        {"Habari", "<p>ignored</p>", "Habari"},
        {"", "<p>Habari <b>Juma</b></p>\n", "Habari  Juma"},
        {std::nullopt, "  <div>Bei</div>  ", "Bei"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        Template t;
        t.text_body = c.text;
        t.html_body = c.html;
        EXPECT_EQ(BulkSendModel::templateMessage(t), c.message);
    }
}

// What travels on the wire: the keys in their order, numbers as numbers, nothing of the other mode.
TEST(BulkSendRequestBody, KeysInOrderForEitherContentAndSender) {
    // Serves one verified and one pending domain, so only id 7 is offered. Paths other than the
    // two lists get the batch answer.
    test::FakeServer server([](const test::RecordedRequest& r) {
        test::Reply reply;
        if (r.path == "/api/domains/")
            reply.body = R"({"success":true,"data":[{"id":7,"domain":"kilimacoffee.co.tz","status":"verified"},)"
                         R"({"id":8,"domain":"safari.co.tz","status":"pending"}]})";
        else if (r.path == "/api/outbound/templates")
            reply.body =
                R"({"success":true,"data":[{"id":3,"name":"Offer","subject":"Hi {{name}}","text_body":"{{code}}"}]})";
        else
            reply.body = R"({"success":true,"data":{"total":1,"sent":1,"failed":0}})";
        return reply;
    });
    Client client("/apps/bulk-send", false, server.baseUrl());
    client.signIn("token");
    BulkSendModel model(client.context);
    loaded(model);
    ASSERT_EQ(model.domains().size(), 1u);
    // The repeat is dropped and the first appearance sets the order, so the body lists b before a.
    model.setRecipientsText("b@x.tz a@x.tz b@x.tz");

    // An empty domain leaves from_domain_id out altogether instead of sending a null. The subject
    // travels with its outer spaces, even though a blank one would block the button.
    const struct {
        std::string domain, templ;
        std::string body;
    } cases[] = {
        {"7", "",
         R"({"to":["b@x.tz","a@x.tz"],"subject":" Bei ","text_body":"Habari","category":"bulk","from_domain_id":7})"},
        {"", "", R"({"to":["b@x.tz","a@x.tz"],"subject":" Bei ","text_body":"Habari","category":"bulk"})"},
        {"7", "3",
         R"({"to":["b@x.tz","a@x.tz"],"template_id":3,"variables":{"name":"Amina","code":"X1"},"category":"bulk","from_domain_id":7})"},
        {"", "3",
         R"({"to":["b@x.tz","a@x.tz"],"template_id":3,"variables":{"name":"Amina","code":"X1"},"category":"bulk"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The template must be cleared first: setSubject() is ignored while one is chosen, and the
        // row before may have left one.
        model.chooseTemplate("");
        model.setSubject(" Bei ");
        model.setMessage("Habari");
        model.chooseDomain(c.domain);
        model.chooseTemplate(c.templ);
        // These are also set in the rows without a template, where they must not reach the body.
        model.setVariable("name", "Amina");
        model.setVariable("code", "X1");
        submitted(model);
        ASSERT_FALSE(server.requests().empty());
        EXPECT_EQ(server.requests().back().path, "/api/outbound/emails/batch");
        EXPECT_EQ(server.requests().back().body, c.body);
    }
}

}  // namespace

namespace {

TEST_F(BulkSendModelTest, ImportAddsAfterWhatIsTypedOrChangesNothing) {
    Client client("/apps/bulk-send", false);
    BulkSendModel model(client.context);
    model.setRecipientsText("amina@x.tz");
    model.importRecipients(mail::recipientsFromText("email\njuma@y.tz\nAMINA@x.tz\n"));
    EXPECT_EQ(model.errorText(), "");
    EXPECT_EQ(model.recipientsText(), "amina@x.tz\njuma@y.tz\nAMINA@x.tz\n");
    EXPECT_EQ(model.recipients(), (std::vector<std::string>{"amina@x.tz", "juma@y.tz"}));

    // The length is given because the bytes end in two NULs; without it the string would stop at
    // the first. Content that is not text sets the error and leaves the field as it was.
    model.importRecipients(mail::recipientsFromText(std::string("\x89PNG\r\n\x1a\n\0\0", 10)));
    EXPECT_EQ(model.errorText(), mail::kRecipientFileNotText);
    EXPECT_EQ(model.recipientsText(), "amina@x.tz\njuma@y.tz\nAMINA@x.tz\n");
}

}  // namespace
