// Receiving and sending endpoints over the seeded demo data, and mail delivery into the stand-in.
#include "standin_process.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using quillhaven::testing::StandinProcess;
using Json = nlohmann::json;

namespace {

class MailTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The process has to exist before the sign-in,
    // and the token from that sign-in goes with later requests.
    static void SetUpTestSuite() {
        standin = std::make_unique<StandinProcess>();
        token = standin->signInDemo().token;
    }
    static void TearDownTestSuite() { standin.reset(); }

    // Returns only the "data" member, or JSON null when the answer has none. The check is EXPECT
    // because the fatal ASSERT macros return without a value and can't be used in a function that
    // returns one; after a failed request the caller therefore carries on with whatever came back.
    static Json data(const std::string& path) {
        const auto answer = standin->get(path, token);
        EXPECT_TRUE(answer.ok()) << path << ": " << answer.body;
        return answer.json.value("data", Json());
    }
    // Keeps the whole answer, because "pagination" sits beside "data" and would be lost through
    // data().
    static Json page(const std::string& path) {
        const auto answer = standin->get(path, token);
        EXPECT_TRUE(answer.ok()) << path << ": " << answer.body;
        return answer.json;
    }
    // Looks the id up by local part so that tests don't depend on the numbering of the demo data.
    // An unknown name records a failure and yields 0, and the test goes on with that id.
    static int64_t addressId(const std::string& localPart) {
        for (const auto& address : data("/api/inbound/addresses"))
            if (address["local_part"] == localPart) return address["id"];
        ADD_FAILURE() << "no address " << localPart;
        return 0;
    }
    // Doesn't check the status, so a refusal also comes back as JSON. Callers assert on "success"
    // before they use the new message.
    static Json send(const Json& body) {
        return standin->post("/api/outbound/emails", body, token).json;
    }

    // Static because GoogleTest builds a new fixture object for each test, while the process and
    // token must outlive them all and be reachable from the static set-up.
    static inline std::unique_ptr<StandinProcess> standin;
    static inline std::string token;
};

TEST_F(MailTest, MessagesPageNewestFirst) {
    // Already holds a query parameter, so each case below adds its own with a leading "&".
    const std::string base = "/api/inbound/messages?address_id=" + std::to_string(addressId("orders"));
    struct Case {
        std::string query;
        size_t items;
        int page, perPage, total, totalPages;
    };
    // With 130 messages, 20 per page gives 7 pages and 100 per page gives 2, the second holding
    // 30. Page 3 of 2 is an empty list that still reports page 3, not an error. A per_page of 500
    // is cut to 100, and page=0 or per_page=abc falls back to 1 and 20. The unread filter applies
    // before counting: 7 messages at 5 per page make 2 pages.
    const Case cases[] = {
        {"", 20, 1, 20, 130, 7},
        {"&page=1&per_page=100", 100, 1, 100, 130, 2},
        {"&page=2&per_page=100", 30, 2, 100, 130, 2},
        {"&page=3&per_page=100", 0, 3, 100, 130, 2},
        {"&per_page=500", 100, 1, 100, 130, 2},
        {"&page=0&per_page=abc", 20, 1, 20, 130, 7},
        {"&unread=true&page=1&per_page=5", 5, 1, 5, 7, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const Json answer = page(base + c.query);
        EXPECT_EQ(answer["data"].size(), c.items);
        // Compares the whole object, so an additional or missing pagination member fails too.
        EXPECT_EQ(answer["pagination"], (Json{{"page", c.page}, {"per_page", c.perPage}, {"total", c.total},
                                              {"total_pages", c.totalPages}}));
        // Timestamps are compared as text, which works while they share one format that starts
        // with the year. "9999" sorts after any present-day year, so the first message always
        // passes.
        std::string previous = "9999";
        for (const auto& message : answer["data"]) {
            EXPECT_LE(message["received_at"].get<std::string>(), previous);
            previous = message["received_at"];
            if (c.query.find("unread=true") != std::string::npos) {
                EXPECT_EQ(message["is_read"], false);
            }
        }
    }
    // Checks the seam between pages: the last message of page 1 must be strictly newer than the
    // first of page 2, so an overlap or a wrong offset shows up. Inside a page equal times are
    // allowed.
    const auto page1 = page(base + "&per_page=100")["data"];
    const auto page2 = page(base + "&page=2&per_page=100")["data"];
    EXPECT_GT(page1.back()["received_at"].get<std::string>(), page2.front()["received_at"].get<std::string>());
}

TEST_F(MailTest, ForeignOrUnknownAddressIsNotFound) {
    // The token is valid in these requests, so a 404 is about the id and not about signing in.
    EXPECT_EQ(standin->get("/api/inbound/messages?address_id=999", token).status, 404u);
    EXPECT_EQ(standin->get("/api/inbound/messages/999999", token).status, 404u);
    // The two empty arguments are the request body and its content type; marking as read needs
    // neither.
    EXPECT_EQ(standin->request("PATCH", "/api/inbound/messages/999999/read", {}, {}, token).status, 404u);
}

TEST_F(MailTest, DeliveredMailArrivesUnreadAndCanBeRead) {
    const int64_t support = addressId("support");
    const std::string unread = "/api/inbound/messages?address_id=" + std::to_string(support) + "&unread=true&per_page=5";
    // The starting count is read here because the mailbox may already hold unread mail. The total
    // covers all matches, so per_page=5 doesn't limit it.
    const int before = page(unread)["pagination"]["total"];

    // The dash takes three bytes in UTF-8, so this text is 27 characters but 29 bytes. That makes
    // the size check below tell bytes from characters.
    const std::string content = "Invoice KC-77 \xE2\x80\x93 TZS 480,000";
    // GLib allocates this string and the caller must release it with g_free. That is done only
    // after deliver() has returned, since the JSON built for the call reads from it.
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(content.data()), content.size());
    // Only an HTML body is given, so text_body must later read as null and not as an empty string.
    // The extra braces around the attachment make a JSON array with one object in it.
    const int64_t id = standin->deliver({{"address_id", support},
                                         {"from_addr", "zawadi@arushacafe.co.tz"},
                                         {"subject", "Ankara ya Machi"},
                                         {"html_body", "<p>Habari, ankara imeambatishwa.</p>"},
                                         {"attachments", {{{"filename", "KC-77.txt"}, {"content_type", "text/plain"},
                                                           {"data_base64", encoded}}}}});
    g_free(encoded);
    // Fatal, because the lookups that follow build their paths from this id.
    ASSERT_GT(id, 0);

    const Json list = page(unread);
    EXPECT_EQ(list["pagination"]["total"], before + 1);
    // The list is newest first, so the message just delivered has to be at index 0.
    EXPECT_EQ(list["data"][0]["id"], id);
    EXPECT_EQ(list["data"][0]["subject"], "Ankara ya Machi");
    EXPECT_TRUE(list["data"][0]["text_body"].is_null());

    // The single-message answer adds the attachments and still reports the message as unread. Only
    // the PATCH below is expected to take it out of the unread count.
    const Json message = data("/api/inbound/messages/" + std::to_string(id));
    EXPECT_EQ(message["to_addr"], "support@kilimacoffee.co.tz");
    EXPECT_EQ(message["is_read"], false);
    ASSERT_EQ(message["attachments"].size(), 1u);
    // The size is that of the decoded content: 29 bytes here, not the 40 characters of its base64
    // form.
    EXPECT_EQ(message["attachments"][0]["size"], content.size());

    const auto marked = standin->request("PATCH", "/api/inbound/messages/" + std::to_string(id) + "/read", {}, {}, token);
    ASSERT_TRUE(marked.ok()) << marked.body;
    // Back to the starting count, which shows that the filter and the message's own flag agree.
    EXPECT_EQ(page(unread)["pagination"]["total"], before);
    EXPECT_EQ(data("/api/inbound/messages/" + std::to_string(id))["is_read"], true);

    // Refused deliveries: an unknown address gives 404, and attachment data with characters
    // outside the base64 alphabet gives 400.
    EXPECT_EQ(standin->post("/__standin/deliver", {{"address_id", 999}, {"subject", "x"}}).status, 404u);
    EXPECT_EQ(standin->post("/__standin/deliver", {{"address_id", support}, {"attachments", {{{"data_base64", "***"}}}}}).status, 400u);
}

TEST_F(MailTest, DeliverCommandPostsToTheRunningStandin) {
    // Kept in a named variable because argv holds a pointer into it until the child process has
    // finished.
    const std::string port = std::to_string(standin->port());
    // The list must end with a null pointer, which is how g_spawn_sync finds its end. The first
    // entry is the program to run.
    const char* argv[] = {QUILLHAVEN_STANDIN_PATH, "deliver", "--port", port.c_str(), "--address",
                          "amina@quillhaven.co.tz", "--from", "mama.zawadi@gmail.com", "--subject",
                          "Chakula cha jioni", "--text", "Karibu saa mbili usiku.", nullptr};
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    // Waits for the child and captures its standard output. A true result means only that the
    // program could be started and read; how it ended is in status, which the next line checks.
    // The test stops here on failure because out would then have nothing to compare.
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL,
                             nullptr, nullptr, &out, nullptr, &status, &error));
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr));
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // message id after it open.
    EXPECT_EQ(std::string(out).rfind("delivered message ", 0), 0u) << out;
    g_free(out);

    // One item per page of a newest-first list gives the latest message, which must be the one the
    // command delivered.
    const Json newest = data("/api/inbound/messages?address_id=" + std::to_string(addressId("amina")) + "&per_page=1");
    EXPECT_EQ(newest[0]["subject"], "Chakula cha jioni");
    EXPECT_EQ(newest[0]["to_addr"], "amina@quillhaven.co.tz");
}

TEST_F(MailTest, AttachmentSizesMatchTheirContent) {
    // Asks for 100 per page, the most the endpoint gives, so the check covers up to the 100 newest
    // messages.
    const Json messages = data("/api/inbound/messages?address_id=" + std::to_string(addressId("sales")) + "&per_page=100");
    size_t largest = 0;
    int withAttachments = 0;
    for (const auto& listed : messages) {
        if (listed["attachment_count"] == 0) continue;
        ++withAttachments;
        // The list is used only for its attachment count; the file contents are read from the
        // single message.
        const Json message = data("/api/inbound/messages/" + listed["id"].dump());
        for (const auto& attachment : message["attachments"]) {
            gsize size = 0;
            // Only the decoded length matters, so the buffer is released at once and size is kept
            // for the comparison.
            guchar* decoded = g_base64_decode(attachment["data_base64"].get<std::string>().c_str(), &size);
            g_free(decoded);
            EXPECT_EQ(attachment["size"], size) << attachment["filename"];
            EXPECT_FALSE(attachment["filename"].get<std::string>().empty());
            largest = std::max(largest, static_cast<size_t>(size));
        }
    }
    // Keeps the loop from passing on nothing: at least two messages must have attachments, and one
    // file must exceed 2 MiB (2,097,152 bytes).
    EXPECT_GE(withAttachments, 2);
    EXPECT_GT(largest, 2u * 1024 * 1024);
}

TEST_F(MailTest, DomainsAndSendersDescribeTheDemoSetup) {
    const Json inbound = data("/api/inbound/domains");
    // Fatal, because reading past the end of a constant JSON array is undefined behaviour.
    ASSERT_EQ(inbound.size(), 2u);
    EXPECT_TRUE(inbound[0]["verified_at"].is_string());
    EXPECT_TRUE(inbound[1]["verified_at"].is_null());

    // The path must give the same answer with and without the trailing slash.
    EXPECT_EQ(data("/api/domains/"), data("/api/domains"));
    const Json sending = data("/api/domains/");
    ASSERT_EQ(sending.size(), 2u);
    EXPECT_EQ(sending[0]["status"], "verified");
    EXPECT_NE(sending[1]["status"], "verified");
    for (const auto& sender : data("/api/domains/senders")) {
        // Each sender has to refer to one of the two domains listed above, so no sender points to
        // an unknown domain.
        const bool known = sender["domain_id"] == sending[0]["id"] || sender["domain_id"] == sending[1]["id"];
        EXPECT_TRUE(known) << sender.dump();
    }
}

TEST_F(MailTest, SendingValidatesTheRequest) {
    // Relies on the order that the domains test checks: the verified domain first, the unverified
    // one second.
    const int64_t verified = data("/api/domains/")[0]["id"];
    const int64_t pending = data("/api/domains/")[1]["id"];
    // A request that names no sending domain. Each case changes one aspect of it, so the message
    // that comes back can be tied to that change.
    const Json valid = {{"to", {"juma.mushi@arushahotels.co.tz"}},
                        {"subject", "Bei mpya"},
                        {"text_body", "Habari Juma"},
                        {"category", "transactional"}};
    const std::string large(7 * 1024 * 1024, 'A');  // 5.25 MiB once decoded
    struct Case {
        std::string name;
        Json patch;
        std::string message;
    };
    // The two template cases follow the order in which gaps are reported. With only name filled
    // in, order_number is asked for; once that is given too, delivery_days is next. The two
    // attachment cases start with an empty list that the loop fills.
    const Case cases[] = {
        {"no recipient", {{"to", Json::array()}}, "Add at least one recipient."},
        {"bad recipient", {{"to", {"juma at arusha"}}}, "juma at arusha is not a valid email address."},
        {"bad category", {{"category", "newsletter"}}, "category must be \"transactional\" or \"bulk\"."},
        {"no subject", {{"subject", ""}}, "Enter a subject."},
        {"no body", {{"text_body", ""}}, "Write a message before sending."},
        {"pending domain", {{"from_domain_id", pending}, {"from_address", "bookings@safarilogistics.co.tz"}},
         "The sending domain safarilogistics.co.tz is not verified yet."},
        {"from elsewhere", {{"from_domain_id", verified}, {"from_address", "sales@elsewhere.co.tz"}},
         "The From address must be on kilimacoffee.co.tz."},
        {"eleven files", {{"attachments", Json::array()}}, "Add up to 10 attachments with a combined size under 20 MB."},
        {"over 20 MB", {{"attachments", Json::array()}}, "Add up to 10 attachments with a combined size under 20 MB."},
        {"missing variable", {{"template_id", 1}, {"variables", {{"name", "Juma"}}}},
         "Enter a value for the template variable order_number."},
        {"variable with spaces", {{"template_id", 1}, {"variables", {{"name", "Juma"}, {"order_number", "KC-9"}}}},
         "Enter a value for the template variable delivery_days."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json body = valid;
        // A merge patch replaces the members it names and leaves the others. Arrays are replaced
        // whole, so a case's "to" list doesn't add to the valid one.
        body.merge_patch(c.patch);
        // Eleven tiny files are one over the limit of 10, while their combined size stays far
        // below the other limit.
        if (c.name == "eleven files")
            for (int i = 0; i < 11; ++i)
                body["attachments"].push_back({{"filename", "f" + std::to_string(i) + ".txt"}, {"data_base64", "aGk="}});
        // Four files of 5.25 MiB make 21 MiB, over the size limit with a file count that is
        // allowed. Three would make 15.75 MiB and pass.
        if (c.name == "over 20 MB")
            for (int i = 0; i < 4; ++i)
                body["attachments"].push_back({{"filename", "big" + std::to_string(i)}, {"data_base64", large}});
        const auto answer = standin->post("/api/outbound/emails", body, token);
        EXPECT_EQ(answer.status, 422u);
        EXPECT_EQ(answer.json["errors"][0]["message"], c.message);
    }
}

TEST_F(MailTest, SentMailKeepsPerRecipientResults) {
    const int64_t verified = data("/api/domains/")[0]["id"];
    // Two "to" addresses and one "cc" should give three recipient entries; the empty "bcc" list
    // adds none. The empty html_body and content_type are there to show that blank optional values
    // are accepted.
    const Json sent = send({{"to", {"juma.mushi@arushahotels.co.tz", "bounce@arushahotels.co.tz"}},
                            {"cc", {"neema@dukalamaua.co.tz"}},
                            {"bcc", Json::array()},
                            {"subject", "Bei mpya ya kahawa"},
                            {"text_body", "Habari"},
                            {"html_body", ""},
                            {"attachments", {{{"filename", "bei.txt"}, {"content_type", ""}, {"size", 2}, {"data_base64", "aGk="}}}},
                            {"category", "bulk"},
                            {"from_domain_id", verified},
                            {"from_address", "sales@kilimacoffee.co.tz"}});
    // A recipient that fails doesn't make the request fail: success is true here although one of
    // the three bounces.
    ASSERT_EQ(sent["success"], true) << sent.dump();
    const int64_t id = sent["data"]["id"];

    const Json details = data("/api/outbound/emails/" + std::to_string(id));
    EXPECT_EQ(details["message"]["from_address"], "sales@kilimacoffee.co.tz");
    EXPECT_EQ(details["message"]["to_addresses"], (Json{"juma.mushi@arushahotels.co.tz", "bounce@arushahotels.co.tz"}));
    ASSERT_EQ(details["recipients"].size(), 3u);
    // The entries follow the order of the "to" list, so index 1 is the bounce address. It alone is
    // checked for a failure and a non-empty code.
    EXPECT_EQ(details["recipients"][0]["status"], "sent");
    EXPECT_EQ(details["recipients"][1]["status"], "failed");
    EXPECT_FALSE(details["recipients"][1]["provider_code"].get<std::string>().empty());
    EXPECT_EQ(data("/api/outbound/emails?page=1&per_page=20")[0]["id"], id);

    // Sends neither subject, body nor sender. The subject comes from the template with
    // order_number filled in, and the sender falls back to the default no-reply address.
    const Json templated = send({{"to", {"halima.ngowi@gmail.com"}},
                                 {"template_id", 1},
                                 {"variables", {{"name", "Halima"}, {"order_number", "KC-2401"}, {"delivery_days", "2"}}},
                                 {"category", "transactional"}});
    ASSERT_EQ(templated["success"], true) << templated.dump();
    EXPECT_EQ(templated["data"]["subject"], "Order KC-2401 confirmed");
    EXPECT_EQ(templated["data"]["from_address"], "no-reply@quillhaven.co.tz");
}

TEST_F(MailTest, TemplatesCanBeCreatedChangedAndDeleted) {
    const auto created = standin->post("/api/outbound/templates",
                                       {{"name", "Payment reminder"}, {"subject", "Malipo ya {{invoice}}"},
                                        {"text_body", "Habari {{name}}"}, {"html_body", ""}},
                                       token);
    ASSERT_EQ(created.status, 201u) << created.body;
    const std::string path = "/api/outbound/templates/" + created.json["data"]["id"].dump();

    // request() takes the body as text with a content type, so the JSON is dumped here, whereas
    // post() takes it as JSON.
    const auto changed = standin->request("PATCH", path,
                                          Json{{"name", "Payment reminder (TZS)"}, {"subject", "Malipo"},
                                               {"text_body", ""}, {"html_body", "<p>{{name}}</p>"}}.dump(),
                                          "application/json", token);
    ASSERT_TRUE(changed.ok()) << changed.body;
    const Json list = data("/api/outbound/templates");
    const auto found = std::find_if(list.begin(), list.end(), [&](const Json& t) { return t["id"] == created.json["data"]["id"]; });
    // Must be fatal, as the iterator is dereferenced right below.
    ASSERT_NE(found, list.end());
    EXPECT_EQ((*found)["name"], "Payment reminder (TZS)");
    EXPECT_EQ((*found)["html_body"], "<p>{{name}}</p>");

    // A name made only of spaces counts as empty.
    EXPECT_EQ(standin->post("/api/outbound/templates", {{"name", "  "}, {"subject", "x"}}, token).status, 422u);
    // The order matters: the first DELETE removes the template, so the second DELETE and the PUT
    // must both find nothing. The PUT also shows that it doesn't create a template at a free id.
    EXPECT_TRUE(standin->request("DELETE", path, {}, {}, token).ok());
    EXPECT_EQ(standin->request("DELETE", path, {}, {}, token).status, 404u);
    EXPECT_EQ(standin->request("PUT", path, Json{{"name", "x"}, {"subject", "y"}}.dump(), "application/json", token).status, 404u);
}

}  // namespace

TEST_F(MailTest, SentMailPagesNewestFirstWithRefusedRecipients) {
    // Enough messages for two pages of 20.
    for (int i = 0; i < 21; ++i)
        ASSERT_EQ(send({{"to", {"neema@dukalamaua.co.tz"}},
                        {"subject", "Bei " + std::to_string(i)},
                        {"text_body", "Habari"}})["success"],
                  true);
    const Json first = page("/api/outbound/emails?page=1&per_page=20");
    const Json second = page("/api/outbound/emails?page=2&per_page=20");
    EXPECT_EQ(first["data"].size(), 20u);
    EXPECT_EQ(first["pagination"]["page"], 1);
    EXPECT_EQ(second["pagination"]["page"], 2);
    EXPECT_EQ(first["pagination"]["total_pages"], second["pagination"]["total_pages"]);
    // Carries over from the first list to the second, so the order is checked across the page
    // break as well.
    std::string previous = "9999";
    for (const Json* list : {&first["data"], &second["data"]})
        for (const auto& email : *list) {
            EXPECT_LE(email["created_at"].get<std::string>(), previous);
            previous = email["created_at"];
        }

    // The seeded message to the bounce.test domain failed as a whole, with the server's reason
    // for its one recipient.
    Json bounced;
    // Tests that ran earlier push the seeded message further back, so its page isn't fixed and all
    // pages are searched. Without a match bounced stays null, and the check after the loop ends
    // the test before it is indexed.
    for (int n = 1; n <= first["pagination"]["total_pages"].get<int>(); ++n) {
        const Json listed = page("/api/outbound/emails?page=" + std::to_string(n) + "&per_page=20");
        for (const auto& email : listed["data"])
            if (email["subject"] == "Sample roast for the new season") bounced = email;
    }
    ASSERT_TRUE(bounced.is_object());
    EXPECT_EQ(bounced["status"], "failed");
    EXPECT_EQ(bounced["error_code"], "RECIPIENT_REJECTED");
    const Json details = data("/api/outbound/emails/" + bounced["id"].dump());
    ASSERT_EQ(details["recipients"].size(), 1u);
    EXPECT_EQ(details["recipients"][0]["recipient"], "mariam.said@bounce.test");
    EXPECT_EQ(details["recipients"][0]["status"], "failed");
    // The code kept for the recipient has to name the refusing domain, not just be present.
    EXPECT_NE(details["recipients"][0]["provider_code"].get<std::string>().find("bounce.test"), std::string::npos);
}

TEST_F(MailTest, CampaignsAreValidatedAsAWhole) {
    const int64_t pending = data("/api/domains/")[1]["id"];
    const Json valid = {{"to", {"juma.mushi@arushahotels.co.tz"}},
                        {"subject", "Bei mpya"},
                        {"text_body", "Habari"},
                        {"category", "bulk"}};
    Json tooMany = Json::array();
    // Counts from 0 to 10000 inclusive, which makes 10,001 addresses, one over the limit. They are
    // all well formed, so only their number can be the reason for the refusal.
    for (int i = 0; i <= 10000; ++i) tooMany.push_back("r" + std::to_string(i) + "@arushahotels.co.tz");
    struct Case {
        std::string name;
        Json patch;
        unsigned status;
        std::string message;
    };
    // The status is part of each case because an unknown template gives 404 while the others give
    // 422. In the bad recipient case the first address is fine and the second, with a display
    // name, is not, so storing recipients one by one before checking them all would show up in the
    // count below.
    const Case cases[] = {
        {"no recipient", {{"to", Json::array()}}, 422, "Add at least one recipient."},
        {"recipients not a list", {{"to", "juma@arushahotels.co.tz"}}, 422, "to must be a list of addresses."},
        {"too many recipients", {{"to", tooMany}}, 422, "A campaign can go to at most 10,000 recipients."},
        {"bad recipient",
         {{"to", {"juma@arushahotels.co.tz", "\"Juma\" <juma@arushahotels.co.tz>"}}},
         422,
         "\"Juma\" <juma@arushahotels.co.tz> is not a valid email address."},
        {"unknown template", {{"template_id", 999999}, {"variables", Json::object()}}, 404, "Template not found."},
        {"missing variable",
         {{"template_id", 1}, {"variables", {{"name", "Juma"}}}},
         422,
         "Enter a value for the template variable order_number."},
        {"no subject", {{"subject", " "}}, 422, "Enter a subject."},
        {"no message", {{"text_body", ""}}, 422, "Write a message before sending."},
        {"unknown domain", {{"from_domain_id", 999999}}, 422, "Choose one of your sending domains."},
        {"unverified domain",
         {{"from_domain_id", pending}},
         422,
         "The sending domain safarilogistics.co.tz is not verified yet."},
        {"not a campaign", {{"category", "transactional"}}, 422, "category must be \"bulk\" for a campaign."},
    };
    // Reads the total from a page of one item, which keeps the answer small without changing the
    // count.
    const auto count = [] { return page("/api/outbound/emails?per_page=1")["pagination"]["total"].get<int64_t>(); };
    const int64_t before = count();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json body = valid;
        body.merge_patch(c.patch);
        const auto answer = standin->post("/api/outbound/emails/batch", body, token);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.json["errors"][0]["message"], c.message);
    }
    EXPECT_EQ(count(), before);  // nothing of a refused campaign is kept
}

TEST_F(MailTest, CampaignStoresOneMessagePerRecipientAndCountsOutcomes) {
    const int64_t verified = data("/api/domains/")[0]["id"];
    // Read before the campaign so that its three messages can be counted on top of what earlier
    // tests sent.
    const int64_t before = page("/api/outbound/emails?per_page=1")["pagination"]["total"];
    const Json answer =
        standin
            ->post("/api/outbound/emails/batch",
                   {{"to", {"juma.mushi@arushahotels.co.tz", "mariam.said@bounce.test", "neema@dukalamaua.co.tz"}},
                    {"template_id", 1},
                    {"variables", {{"name", "Mteja"}, {"order_number", "KC-77"}, {"delivery_days", "3"}}},
                    {"category", "bulk"},
                    {"from_domain_id", verified}},
                   token)
            .json;
    ASSERT_EQ(answer["success"], true) << answer.dump();
    // The refused recipient is counted as failed and the campaign as a whole still succeeds.
    EXPECT_EQ(answer["data"], (Json{{"total", 3}, {"sent", 2}, {"failed", 1}}));

    // As the list is newest first, a page of three holds exactly this campaign's messages.
    const Json newest = page("/api/outbound/emails?page=1&per_page=3");
    EXPECT_EQ(newest["pagination"]["total"], before + 3);
    std::vector<std::string> recipients;
    for (const auto& email : newest["data"]) {
        EXPECT_EQ(email["subject"], "Order KC-77 confirmed");
        // A domain was chosen but no From address, so the sender is no-reply at that domain, not
        // the default one.
        EXPECT_EQ(email["from_address"], "no-reply@kilimacoffee.co.tz");
        ASSERT_EQ(email["to_addresses"].size(), 1u);
        recipients.push_back(email["to_addresses"][0]);
        EXPECT_EQ(email["status"], email["to_addresses"][0] == "mariam.said@bounce.test" ? "failed" : "sent");
    }
    // Sorted so that the test doesn't depend on the order in which one campaign's messages are
    // listed.
    std::sort(recipients.begin(), recipients.end());
    EXPECT_EQ(recipients, (std::vector<std::string>{"juma.mushi@arushahotels.co.tz", "mariam.said@bounce.test",
                                                    "neema@dukalamaua.co.tz"}));

    // 10,000 recipients travel in one request.
    Json many = Json::array();
    // Runs from 0 to 9999, exactly the 10,000 allowed, the counterpart to the 10,001 refused
    // above. These messages stay in the shared process, so a test that walks all sent pages of 20
    // would need 500 more requests if it ran afterwards.
    for (int i = 0; i < 10000; ++i) many.push_back("mteja" + std::to_string(i) + "@arushahotels.co.tz");
    const auto big =
        standin->post("/api/outbound/emails/batch",
                      {{"to", many}, {"subject", "Bei"}, {"text_body", "Habari"}, {"category", "bulk"}}, token);
    // Shows only the start of the body on failure, as the answer could be long.
    ASSERT_TRUE(big.ok()) << big.body.substr(0, 300);
    EXPECT_EQ(big.json["data"], (Json{{"total", 10000}, {"sent", 10000}, {"failed", 0}}));
}
