// Domains, addresses, workspaces, mailboxes and sender identities: what the stand-in refuses, and
// its DNS check against a real dnsmasq.
#include "dnsmasq_process.hpp"
#include "standin_process.hpp"

#include <gtest/gtest.h>

#include <memory>

using quillhaven::testing::DnsmasqProcess;
using quillhaven::testing::StandinProcess;
using Json = nlohmann::json;

namespace {

// Both processes start once and serve all the tests here, so a domain created by one test is still
// there for the next. The two DNS tests therefore use different names, duka.test and merged.test,
// since a repeated name is answered with 409. The refusal table leans on demo data instead: domain
// 1 is verified and domain 2 is not.
class DomainRoutesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dns = std::make_unique<DnsmasqProcess>(std::vector<std::string>{"test"});
        standin = std::make_unique<StandinProcess>(std::vector<std::string>{"--dns-server", dns->server()});
        token = standin->signInDemo().token;
    }
    static void TearDownTestSuite() {
        standin.reset();
        dns.reset();
    }
    static inline std::unique_ptr<DnsmasqProcess> dns;
    static inline std::unique_ptr<StandinProcess> standin;
    static inline std::string token;
};

// The object check comes first because value() throws on JSON that is not an object. The raw body
// is returned then, so a failed comparison shows what the server sent. An object without "message"
// gives an empty string.
std::string firstMessage(const quillhaven::testing::HttpResponse& r) {
    return r.json.is_object() ? r.json.value("message", "") : r.body;
}

TEST_F(DomainRoutesTest, RefusalsSayWhatIsWrong) {
    const struct {
        const char* why;
        std::string path;
        Json body;
        unsigned status;
        std::string message;
    } cases[] = {
        {"malformed name", "/api/domains/", {{"domain", "kilima_coffee.tz"}}, 422, "Enter a valid domain name, such as example.co.tz."},
        {"name with a space", "/api/inbound/domains", {{"domain", "kilima coffee.tz"}}, 422, "Enter a valid domain name, such as example.co.tz."},
        {"unicode must come as xn--", "/api/workspaces/", {{"domain", "café.tz"}}, 422, "Enter a valid domain name, such as example.co.tz."},
        {"254 characters", "/api/domains/", {{"domain", std::string(250, 'a') + ".tz"}}, 422, "Enter a valid domain name, such as example.co.tz."},
        {"duplicate sending domain", "/api/domains/", {{"domain", "KilimaCoffee.co.tz."}}, 409, "kilimacoffee.co.tz is already connected for sending."},
        {"duplicate receiving domain", "/api/inbound/domains", {{"domain", "kilimacoffee.co.tz"}}, 409, "kilimacoffee.co.tz is already connected for receiving."},
        {"duplicate workspace", "/api/workspaces/", {{"domain", "kilimacoffee.co.tz"}}, 409, "A workspace for kilimacoffee.co.tz already exists."},
        {"address taken", "/api/inbound/addresses", {{"local_part", "sales"}, {"domain_id", 1}}, 409, "sales@kilimacoffee.co.tz is already taken."},
        {"address on an unverified domain", "/api/inbound/addresses", {{"local_part", "desk"}, {"domain_id", 2}}, 403, "Verify the receiving DNS of safarilogistics.co.tz first."},
        {"address name with capitals kept", "/api/inbound/addresses", {{"local_part", "a_b"}, {"domain_id", 1}}, 422, "Use lowercase letters, numbers, and hyphens for the address name."},
        {"sender on an unverified domain", "/api/domains/2/senders", {{"local_part", "desk"}}, 403, "Verify the sending domain before adding sender addresses."},
        {"sender with an at sign", "/api/domains/1/senders", {{"local_part", "a@b"}}, 422, "Use letters, digits, \".\", \"_\", \"+\" and \"-\" for the address name."},
        {"sender taken, any case", "/api/domains/1/senders", {{"local_part", "SALES"}}, 409, "SALES@kilimacoffee.co.tz already exists."},
        {"mailbox taken", "/api/workspaces/1/mailboxes", {{"local_part", "hello"}}, 409, "This mailbox already exists."},
        {"another account's workspace", "/api/workspaces/999/mailboxes", {{"local_part", "x"}}, 404, "Workspace not found."},
        {"wrong mailbox password", "/api/workspaces/login", {{"address", "sales@kilimacoffee.co.tz"}, {"password", "x"}}, 401, "The mailbox address or password is not correct."},
    };
    // Messages are compared whole, so the table also fixes how names are echoed.
    // "KilimaCoffee.co.tz." matches the existing domain despite its capitals and final dot and is
    // reported in lowercase, while the sender "SALES" matches regardless of case but is repeated
    // as typed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto answer = standin->post(c.path, c.body, token);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(firstMessage(answer), c.message);
    }
    // A domain still in use by addresses is not deleted.
    const auto busy = standin->request("DELETE", "/api/inbound/domains/1", {}, {}, token);
    // Domain 1 is in use because it holds at least the sales address, which the "address taken"
    // row relies on too.
    EXPECT_EQ(busy.status, 409);
}

TEST_F(DomainRoutesTest, TheCheckAsksDnsForEveryRecord) {
    const auto created = standin->post("/api/inbound/domains", {{"domain", "Duka.test"}}, token);
    // Stops the test here on failure, since the id and token read below exist only in a successful
    // answer.
    ASSERT_EQ(created.status, 201) << created.body;
    const Json domain = created.json["data"]["domain"];
    EXPECT_EQ(domain["domain"], "duka.test");
    const std::string path = "/api/inbound/domains/" + std::to_string(domain["id"].get<int>()) + "/verify";

    auto refused = standin->post(path, Json::object(), token);
    EXPECT_EQ(refused.status, 422);
    // Looks for the MX entry alone, because with nothing published the message may list other
    // records as well.
    EXPECT_NE(firstMessage(refused).find("MX duka.test (not found)"), std::string::npos) << refused.body;

    // Published with a different MX priority: still refused, and the message says why.
    dns->publish({{"TXT", "duka.test", "mail-verify=" + domain["verification_token"].get<std::string>()},
                  {"MX", "duka.test", "20 mx1.quillhaven.co.tz"},
                  {"A", "mail.duka.test", "41.59.82.14"}});
    refused = standin->post(path, Json::object(), token);
    // Full equality matters here: the MX is the only record named, so the TXT and A records just
    // published were accepted. It also separates a wrong value, priority 20 where 10 is wanted,
    // from the earlier "not found".
    EXPECT_EQ(firstMessage(refused), "DNS records are not published yet: MX duka.test (different value).");

    dns->publish({{"MX", "duka.test", "10 mx1.quillhaven.co.tz"}});
    const auto verified = standin->post(path, Json::object(), token);
    EXPECT_EQ(verified.status, 200) << verified.body;
    EXPECT_FALSE(verified.json["data"]["verified_at"].is_null());
}

TEST_F(DomainRoutesTest, AnSpfRecordMergedWithTheOwnersOwnPasses) {
    const auto created = standin->post("/api/domains/", {{"domain", "merged.test"}}, token);
    ASSERT_EQ(created.status, 201) << created.body;
    const Json domain = created.json["data"]["domain"];
    // The DKIM and DMARC values are copied from the creation answer, so this test does not depend
    // on their content. The SPF text is written by hand with another sender's include ahead of the
    // service's own, which passes only if the check looks for its include inside the record
    // instead of comparing the whole string.
    dns->publish({{"TXT", "qh1._domainkey.merged.test", domain["dkim_value"]},
                  {"TXT", "merged.test", "v=spf1 include:_spf.duka-mail.tz include:spf.quillhaven.co.tz -all"},
                  {"TXT", "_dmarc.merged.test", domain["dmarc_value"]},
                  {"CNAME", "bounce.merged.test", "bounce.quillhaven.co.tz"}});
    const auto verified =
        standin->post("/api/domains/" + std::to_string(domain["id"].get<int>()) + "/verify", Json::object(), token);
    EXPECT_EQ(verified.status, 200) << verified.body;
    EXPECT_EQ(verified.json["data"]["status"], "verified");
}

}  // namespace
