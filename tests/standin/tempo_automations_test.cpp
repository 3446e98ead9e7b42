// Temporary inboxes with a short life, mail delivered to them and refused once they are gone; the
// reply agent's settings and its trial drafts.
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "reply_writer.hpp"
#include "standin_process.hpp"

using quillhaven::testing::StandinProcess;
using Json = nlohmann::json;

namespace {

class TempoAutomationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The short lifetime lets a test wait for a real expiry instead of faking the clock.
        standin = std::make_unique<StandinProcess>(std::vector<std::string>{"--tempo-ttl", "2"});
        token = standin->signInDemo().token;
    }
    static void TearDownTestSuite() { standin.reset(); }

    // Takes an answer, not a path, so that it serves GET, POST and PUT alike. An answer without
    // "data" gives JSON null.
    static Json data(const quillhaven::testing::HttpResponse& answer) {
        EXPECT_TRUE(answer.ok()) << answer.body;
        return answer.json.value("data", Json());
    }
    // An unknown name records a failure and returns 0, because a fatal assertion can't be used in
    // a function that returns a value.
    static int64_t addressId(const std::string& localPart) {
        for (const auto& address : data(standin->get("/api/inbound/addresses", token)))
            if (address["local_part"] == localPart) return address["id"];
        ADD_FAILURE() << "no address " << localPart;
        return 0;
    }
    // `quillhaven-standin deliver --address ...`: its exit status.
    static bool deliverCommand(const std::string& address) {
        // Must outlive the call below, since argv only points into it.
        const std::string port = std::to_string(standin->port());
        const char* argv[] = {QUILLHAVEN_STANDIN_PATH,
                              "deliver",
                              "--port",
                              port.c_str(),
                              "--address",
                              address.c_str(),
                              "--from",
                              "no-reply@duka.co.tz",
                              "--subject",
                              "Msimbo wako",
                              "--text",
                              "Msimbo wako wa kuthibitisha ni 839204.",
                              nullptr};
        gint status = 0;
        // Returns false when the program can't be started. Both output streams are discarded
        // because callers only need to know whether it succeeded.
        if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                          GSpawnFlags(G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr,
                          nullptr, nullptr, &status, nullptr))
            return false;
        // True only for a normal exit with status 0, so a refused delivery comes back as false.
        return g_spawn_check_wait_status(status, nullptr);
    }

    static inline std::unique_ptr<StandinProcess> standin;
    static inline std::string token;
};

TEST_F(TempoAutomationsTest, ATemporaryInboxTakesMailWhileItLivesAndIsGoneAfterwards) {
    // The inbox's two seconds start here, and the checks up to the sleep must be done before they
    // run out.
    const Json created = data(standin->post("/api/tempo/mailboxes", Json::object(), token));
    const std::string address = created["address"];
    EXPECT_NE(address.find("@tempo.quillhaven.co.tz"), std::string::npos);
    EXPECT_EQ(created["message_count"], 0);
    const std::string messages = "/api/tempo/mailboxes/" + std::to_string(created["id"].get<int64_t>()) + "/messages";

    // Delivered first, so in the newest-first list this message ends up at index 1 and the HTML
    // one at index 0.
    EXPECT_TRUE(deliverCommand(address));
    EXPECT_EQ(standin
                  ->post("/__standin/deliver",
                         {{"address", address}, {"subject", "Verify"}, {"html_body", "<p>Code 4471</p>"}})
                  .status,
              201u);
    const Json listed = data(standin->get(messages, token));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1]["subject"], "Msimbo wako");
    EXPECT_EQ(listed[1]["to_addr"], address);
    EXPECT_TRUE(listed[0]["text_body"].is_null());
    // Stays false both when the inbox is missing from the list and when its count is not 2, so one
    // check covers both.
    bool found = false;
    for (const auto& m : data(standin->get("/api/tempo/mailboxes", token)))
        if (m["id"] == created["id"]) found = m["message_count"] == 2;
    EXPECT_TRUE(found);

    // 200 ms longer than the lifetime, so the inbox has expired however quickly the steps above
    // ran.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    EXPECT_EQ(standin->get(messages, token).status, 404u);
    for (const auto& m : data(standin->get("/api/tempo/mailboxes", token))) EXPECT_NE(m["id"], created["id"]);
    const auto refused = standin->post("/__standin/deliver", {{"address", address}, {"subject", "Late"}});
    // An expired address answers 410, whereas one that never existed answers 404 below. Senders
    // can tell the two apart.
    EXPECT_EQ(refused.status, 410u);
    EXPECT_NE(refused.body.find("has expired"), std::string::npos);
    EXPECT_FALSE(deliverCommand(address));
    EXPECT_EQ(standin->post("/__standin/deliver", {{"address", "nobody@tempo.quillhaven.co.tz"}}).status, 404u);
}

TEST_F(TempoAutomationsTest, ExpiryIsTheLifetimeAfterCreation) {
    const Json created = data(standin->post("/api/tempo/mailboxes", Json::object(), token));
    // No default time zone is passed, so GLib returns null for a timestamp without one. The
    // assertion below therefore also requires the server to send a zone.
    GDateTime* from = g_date_time_new_from_iso8601(created["created_at"].get<std::string>().c_str(), nullptr);
    GDateTime* to = g_date_time_new_from_iso8601(created["expires_at"].get<std::string>().c_str(), nullptr);
    ASSERT_TRUE(from && to);
    // The difference is in microseconds, end time first. It must be exactly 2,000,000, so both
    // times have to come from the same instant and not from two readings of the clock.
    EXPECT_EQ(g_date_time_difference(to, from), 2 * G_TIME_SPAN_SECOND);
    g_date_time_unref(from);
    g_date_time_unref(to);
    EXPECT_EQ(standin->get("/api/tempo/mailboxes/999999/messages", token).status, 404u);
    // Sent without a token, hence 401.
    EXPECT_EQ(standin->get("/api/tempo/mailboxes").status, 401u);
}

TEST_F(TempoAutomationsTest, SettingsAreStoredPerAddressAndChecked) {
    const int64_t support = addressId("support");
    const std::string path = "/api/agent/configs/" + std::to_string(support);
    // Read before anything is saved: an address without settings still gets an answer, with the
    // agent off and no reply domain. This holds as long as no other test saves settings for
    // support.
    const Json fresh = data(standin->get(path, token));
    EXPECT_EQ(fresh["mode"], "off");
    EXPECT_EQ(fresh["enabled"], false);
    EXPECT_TRUE(fresh["reply_from_domain_id"].is_null());

    int64_t verified = 0, pending = 0;
    for (const auto& d : data(standin->get("/api/domains", token)))
        (d["status"] == "verified" ? verified : pending) = d["id"];
    const auto put = [&](const Json& body) {
        return standin->request("PUT", path, body.dump(), "application/json", token);
    };
    // Each body has one thing wrong: an unknown mode, an unverified reply domain, a malformed
    // reply address, or a persona of 4001 characters. The last three use a valid mode, so the mode
    // can't be the cause.
    const struct {
        Json body;
        unsigned status;
    } refusals[] = {
        {{{"mode", "sometimes"}}, 422},
        {{{"mode", "draft"}, {"reply_from_domain_id", pending}}, 422},
        {{{"mode", "draft"}, {"reply_from_address", "not an address"}}, 422},
        {{{"mode", "draft"}, {"persona", std::string(4001, 'x')}}, 422},
    };
    // The body is cut to 80 characters in the failure text because the persona case is very long.
    for (const auto& r : refusals) EXPECT_EQ(put(r.body).status, r.status) << r.body.dump().substr(0, 80);

    const Json saved = data(put({{"mode", "auto"},
                                 {"enabled", true},
                                 {"persona", "Jibu kwa upole."},
                                 {"reply_from_domain_id", verified},
                                 {"reply_from_address", "support@kilimacoffee.co.tz"}}));
    EXPECT_EQ(saved["mode"], "auto");
    // Compares the complete objects, so the answer to the PUT must equal what a later GET returns.
    EXPECT_EQ(data(standin->get(path, token)), saved);
    // Left out: back to the default sender.
    EXPECT_TRUE(data(put({{"mode", "off"}, {"enabled", false}}))["reply_from_domain_id"].is_null());
    EXPECT_EQ(standin->get("/api/agent/configs/999999", token).status, 404u);
}

TEST_F(TempoAutomationsTest, TrialDraftsAnswerInTheMessagesLanguageAndSignAsTheAddress) {
    const std::string path = "/api/agent/configs/" + std::to_string(addressId("orders")) + "/draft";
    // The sender's name stands only in the line after "Regards,", so the greeting shows that it
    // was read from the message text.
    const Json english = data(standin->post(path,
                                            {{"subject", "Bulk order for December"},
                                             {"text_body",
                                              "Hello,\nCan I order 20 kg of AA beans for delivery "
                                              "to Arusha next week?\n\nRegards,\nJoseph Mushi"}},
                                            token));
    const std::string draft = english["draft"];
    EXPECT_EQ(draft.rfind("Hello Joseph Mushi,", 0), 0u) << draft;
    EXPECT_NE(draft.find("Bulk order for December"), std::string::npos);
    // The draft is signed with the name of the address and the company below it, not with the name
    // of the person who wrote.
    EXPECT_NE(draft.find("Online orders\nKilima Coffee Traders"), std::string::npos) << draft;

    // This message ends without a name, so the greeting must be "Habari," with the comma directly
    // after it.
    const Json swahili = data(standin->post(
        path, {{"subject", "Bei ya kahawa"}, {"text_body", "Habari, naomba kujua bei ya kilo moja ya kahawa. Asante."}},
        token));
    EXPECT_EQ(swahili["draft"].get<std::string>().rfind("Habari,", 0), 0u) << swahili["draft"];
    EXPECT_NE(swahili["draft"].get<std::string>().find("bei"), std::string::npos);

    // A subject of spaces is refused even though there is a text.
    EXPECT_EQ(standin->post(path, {{"subject", "  "}, {"text_body", "x"}}, token).status, 422u);
}

// Calls the writer without a server. The first two cases take the name from the line after the
// closing words, in English and Swahili. In the third, "see you" follows "thanks" but must not be
// taken for a name, so the greeting is a bare "Hello,".
TEST(ReplyWriter, GreetsSumsUpAndSigns) {
    const struct {
        const char* subject;
        const char* text;
        const char* starts;
        const char* contains;
    } cases[] = {
        {"Delivery to Mwanza", "Hi,\nWhen will my parcel be delivered?\nThanks,\nNeema", "Hello Neema,",
         "You wrote: “When will my parcel be delivered?”"},
        {"Oda yangu", "Shikamoo,\nNaomba kuagiza magunia mawili ya kahawa.\n\nAsante,\nBaraka", "Habari Baraka,",
         "Tumepokea ombi lako la oda"},
        {"Question", "thanks\nsee you", "Hello,", "We are looking into it"},
    };
    for (const auto& c : cases) {
        quillhaven::standin::ReplyRequest request;
        request.subject = c.subject;
        request.textBody = c.text;
        request.signature = "Sales\nKilima Coffee Traders";
        const std::string draft = quillhaven::standin::writeReplyDraft(request);
        // Matches only at the start of the draft, so a greeting further down doesn't count.
        EXPECT_EQ(draft.rfind(c.starts, 0), 0u) << draft;
        EXPECT_NE(draft.find(c.contains), std::string::npos) << draft;
        // The leading line break requires the signature to begin on a line of its own.
        EXPECT_NE(draft.find("\nSales\nKilima Coffee Traders"), std::string::npos) << draft;
    }
}

}  // namespace
