// What the service refuses to carry or compute: oversized requests, overlong or control-laden
// fields, runaway template filling, impossible pages; and password checks that neither hold up
// the service nor reveal which accounts exist.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls.hpp"
#include "router.hpp"
#include "schema.hpp"
#include "service.hpp"
#include "standin_process.hpp"

using quillhaven::testing::StandinProcess;
using Json = nlohmann::json;

namespace {

class LimitsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        standin = std::make_unique<StandinProcess>();
        token = standin->signInDemo().token;
    }
    static void TearDownTestSuite() { standin.reset(); }
    void SetUp() override { standin->resetRequests(); }

    static bool stillAnswers() { return standin->get("/api/health").ok(); }

    static inline std::unique_ptr<StandinProcess> standin;
    static inline std::string token;
};

TEST_F(LimitsTest, OversizedRequestsAreRefusedFromTheirHeaders) {
    // One megabyte over the 32 MB limit. The content is not JSON either, so a 413 shows that size
    // is judged before the body is parsed.
    const std::string big(33 * 1024 * 1024, 'a');

    // Announced length: refused before the body is read, with the service's envelope.
    const auto announced = standin->request("POST", "/api/auth/login", big, "application/json");
    EXPECT_EQ(announced.status, 413u);
    EXPECT_EQ(announced.json.value("message", ""), "The request body is larger than 32 MB.");

    // Unannounced (chunked) length: refused once the body passes the limit.
    std::string chunked =
        "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    const std::string chunk(1024 * 1024, 'b');
    // Chunk sizes are written in hexadecimal: 100000 is 1,048,576, the length of chunk.
    // Thirty-three of them add up to 33 MB without any header stating the total, and the
    // zero-length chunk afterwards ends the body.
    for (int i = 0; i < 33; ++i) chunked += "100000\r\n" + chunk + "\r\n";
    chunked += "0\r\n\r\n";
    const std::string chunkedAnswer = standin->exchangeRaw(chunked);
    EXPECT_EQ(chunkedAnswer.rfind("HTTP/1.1 413", 0), 0u) << chunkedAnswer.substr(0, 200);
    EXPECT_NE(chunkedAnswer.find("larger than 32 MB"), std::string::npos);

    // The padding alone is 20 KB against a 16 KB header limit. It goes out as raw text, like the
    // chunked request, so the test controls the exact bytes.
    const std::string headers = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nX-Padding: " +
                                std::string(20 * 1024, 'h') + "\r\n\r\n";
    const std::string headerAnswer = standin->exchangeRaw(headers);
    EXPECT_EQ(headerAnswer.rfind("HTTP/1.1 431", 0), 0u) << headerAnswer.substr(0, 200);
    EXPECT_NE(headerAnswer.find("headers are larger than 16 KB"), std::string::npos);

    // A body under the limit is still read and answered normally.
    const auto fits = standin->request("POST", "/chat", std::string(30 * 1024 * 1024, ' '), "application/json");
    EXPECT_EQ(fits.status, 400u) << fits.body;
    EXPECT_TRUE(stillAnswers());
}

TEST_F(LimitsTest, FieldsWithControlCharactersOrPastTheirLengthAreRefused) {
    // One character more than the 64 that mail standards allow before the "@".
    const std::string longLocal(65, 'a');
    // With "asha@" or "juma@" in front and ".tz" behind, this makes 5 + 250 + 3 = 258 characters,
    // past the 254 allowed for an address.
    const std::string longDomain(250, 'd');
    // The length must be given: built from "\0" alone, the string would end at the NUL and be
    // empty, and the NUL cases would send ordinary text.
    const std::string nul("\0", 1);
    struct Case {
        const char* what;
        std::string path;
        Json body;
        unsigned status;
    };
    // Two kinds of refusal are kept apart. A NUL anywhere in these requests gives 400, while other
    // control characters, line breaks and excess length give 422.
    const Case cases[] = {
        {"a 1 MB address",
         "/api/auth/register",
         {{"name", "Asha"}, {"email", std::string(1024 * 1024, 'x') + "@example.co.tz"}, {"password", "long enough"}},
         422},
        {"a 65-character local part",
         "/api/auth/register",
         {{"name", "Asha"}, {"email", longLocal + "@example.co.tz"}, {"password", "long enough"}},
         422},
        {"a 258-character address",
         "/api/auth/register",
         {{"name", "Asha"}, {"email", "asha@" + longDomain + ".tz"}, {"password", "long enough"}},
         422},
        {"a name with a line break",
         "/api/auth/register",
         {{"name", "Asha\nBcc: all"}, {"email", "asha@example.co.tz"}, {"password", "long enough"}},
         422},
        {"a NUL in a recipient",
         "/api/outbound/emails",
         {{"to", {"juma@example.co.tz" + nul + "x"}}, {"subject", "Hello"}, {"text_body", "Hi"}},
         400},
        {"a NUL in a subject",
         "/api/outbound/emails",
         {{"to", {"juma@example.co.tz"}}, {"subject", "Hel" + nul + "lo"}, {"text_body", "Hi"}},
         400},
        {"a NUL in a body",
         "/api/outbound/emails",
         {{"to", {"juma@example.co.tz"}}, {"subject", "Hello"}, {"text_body", "H" + nul + "i"}},
         400},
        {"a line break in a subject",
         "/api/outbound/emails",
         {{"to", {"juma@example.co.tz"}}, {"subject", "Hello\r\nBcc: everyone@example.co.tz"}, {"text_body", "Hi"}},
         422},
        {"a control character in a recipient",
         "/api/outbound/emails",
         {{"to", {"ju\x01ma@example.co.tz"}}, {"subject", "Hello"}, {"text_body", "Hi"}},
         422},
        {"a 999-character subject",
         "/api/outbound/emails",
         {{"to", {"juma@example.co.tz"}}, {"subject", std::string(999, 's')}, {"text_body", "Hi"}},
         422},
        {"a campaign recipient past 254",
         "/api/outbound/emails/batch",
         {{"to", {"juma@" + longDomain + ".tz"}}, {"subject", "Hello"}, {"text_body", "Hi"}},
         422},
        {"an attachment name with a NUL",
         "/api/outbound/emails",
         {{"to", {"juma@example.co.tz"}},
          {"subject", "Hello"},
          {"text_body", "Hi"},
          {"attachments", {{{"filename", "a" + nul + ".pdf"}, {"data_base64", "aGk="}}}}},
         400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = standin->post(c.path, c.body, token);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_FALSE(answer.json.value("message", "").empty()) << answer.body;
        // The message never echoes a megabyte or a control character back.
        EXPECT_LT(answer.body.size(), 1000u);
    }
    const auto sent = standin->get("/api/outbound/emails?per_page=100", token);
    // Checks that the refused NUL subjects were not stored. The search works on std::string, which
    // carries its length, so a NUL in the middle would be found.
    for (const auto& message : sent.json["data"])
        EXPECT_EQ(message["subject"].get<std::string>().find('\0'), std::string::npos);
    // The accepted side of the subject limit: 998 characters pass, where the table's 999 are
    // refused.
    EXPECT_EQ(
        standin
            ->post("/api/outbound/emails",
                   {{"to", {"juma@example.co.tz"}}, {"subject", std::string(998, 's')}, {"text_body", "Hi"}}, token)
            .status,
        201u);
}

TEST_F(LimitsTest, TemplateFillingStopsAtItsBound) {
    std::string body;
    // The stored template is only 2000 × 6 = 12,000 bytes. Its size after filling depends on the
    // value, which is what the bound has to catch.
    for (int i = 0; i < 2000; ++i) body += "{{v}} ";
    const auto saved = standin->post("/api/outbound/templates",
                                     {{"name", "Echo"}, {"subject", "Hello {{v}}"}, {"text_body", body}}, token);
    ASSERT_EQ(saved.status, 201u) << saved.body;
    const int64_t id = saved.json["data"]["id"];
    const auto send = [&](const std::string& value) {
        return standin->post("/api/outbound/emails",
                             {{"to", {"juma@example.co.tz"}}, {"template_id", id}, {"variables", {{"v", value}}}},
                             token);
    };
    // 2000 copies of 51,200 bytes come to about 102 million bytes, far over 1 MB, from a small
    // request. "Asha" below fills the same template to 2000 × 5 = 10,000 bytes and is sent.
    const auto runaway = send(std::string(50 * 1024, 'v'));
    EXPECT_EQ(runaway.status, 422u);
    EXPECT_EQ(runaway.json.value("message", ""), "The template filled with these values would be larger than 1 MB.");
    EXPECT_EQ(send("Asha").status, 201u);
    // A value that breaks the subject's line is refused like a typed one.
    EXPECT_EQ(send("Asha\nBcc: all").status, 422u);
}

TEST_F(LimitsTest, PagesPastAnyOffsetAreRefusedNotWrapped) {
    const auto addresses = standin->get("/api/inbound/addresses", token);
    ASSERT_TRUE(addresses.ok());
    const int64_t addressId = addresses.json["data"][0]["id"];
    const std::string base = "/api/inbound/messages?address_id=" + std::to_string(addressId);
    // The page is 2^58 + 1, so (page - 1) × 64 is 2^64, which wraps to 0 in 64 bits. Without the
    // refusal, this request could be answered with the first page.
    const auto wrapped = standin->get(base + "&page=288230376151711745&per_page=64", token);
    EXPECT_EQ(wrapped.status, 422u) << wrapped.body;
    // The page is 2^57, giving an offset of 2^63 - 64, which still fits a signed 64-bit integer;
    // one page further would not. It is a valid request that lies past the data, so the answer is
    // 200 with an empty list.
    const auto last = standin->get(base + "&page=144115188075855872&per_page=64", token);
    EXPECT_EQ(last.status, 200u) << last.body;
    EXPECT_TRUE(last.json["data"].empty());
}

// A check costs a password hash whether the account exists or not, and it runs beside other
// requests: several sign-ins are under way at once, where one thread doing the hashing would
// answer them strictly one after another.
TEST_F(LimitsTest, PasswordChecksRunBesideOtherRequestsForKnownAndUnknownAccounts) {
    const struct {
        const char* what;
        const char* path;
        Json body;
    } cases[] = {
        {"a known account, wrong password",
         "/api/auth/login",
         {{"identifier", StandinProcess::demoEmail()}, {"password", "not the password"}}},
        {"an unknown address", "/api/auth/login", {{"identifier", "nobody@example.co.tz"}, {"password", "whatever"}}},
        {"an unknown phone", "/api/auth/login", {{"identifier", "+255799000111"}, {"password", "whatever"}}},
        {"an unknown mailbox",
         "/api/workspaces/login",
         {{"address", "nobody@kilimacoffee.co.tz"}, {"password", "whatever"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Three cases share the login path, so the log is cleared for each; otherwise an earlier
        // case's peak could satisfy the check for a later one.
        standin->resetRequests();
        const auto answers = standin->postAll(c.path, std::vector<Json>(6, c.body));
        for (const auto& answer : answers) EXPECT_EQ(answer.status, 401u) << answer.body;
        // At least two of the six requests must have overlapped. Handled strictly one at a time,
        // they would leave the peak at 1. The check compares no durations, so a slow machine does
        // not by itself fail it.
        EXPECT_GT(standin->requests(c.path)["max_in_flight"].get<int>(), 1);
    }
    EXPECT_TRUE(stillAnswers());
}

TEST_F(LimitsTest, ControlPathsAreRecognisedHoweverTheyAreSpelled) {
    // The spellings cover doubled slashes, "." and ".." segments and a trailing slash. The second
    // begins with /api/, so judging it by its raw prefix would take it for an ordinary API
    // request.
    for (const char* path : {"//__standin/faults", "/api/..//__standin/faults", "/./__standin//faults/"}) {
        SCOPED_TRACE(path);
        const auto answer = standin->get(path);
        EXPECT_EQ(answer.status, 200u) << answer.body;
    }
    // Recognised as controls: never logged (and so never faulted) like /api/ requests.
    EXPECT_TRUE(standin->requests("/")["requests"].empty());
}

// The router itself refuses controls to a peer elsewhere, on whatever spelling reached it.
TEST(ControlAccess, ControlsAnswerOnlyLoopbackPeers) {
    using namespace quillhaven::standin;
    Database db(":memory:");
    // The tables must exist before the accounts and control routes are put to use on this fresh
    // in-memory database.
    migrate(db);
    Options options;
    Accounts accounts(db, options);
    ControlState controls;
    // The callback yields no id for any string, so the 200 answers below cannot rest on a
    // signed-in account.
    Router router([](const std::string&) { return std::optional<int64_t>(); });
    addControlRoutes(router, controls, db, accounts, options);
    for (const char* path : {"/__standin/faults", "//__standin/faults", "/__standin//faults"}) {
        for (const bool loopback : {true, false}) {
            SCOPED_TRACE(std::string(path) + (loopback ? " from loopback" : " from elsewhere"));
            Request request;
            request.method = "GET";
            request.path = path;
            // Requests go straight to dispatch(), because a connection made by the test on this
            // machine would itself be loopback. Setting the flag by hand is what makes the remote
            // case testable.
            request.fromLoopback = loopback;
            // Expecting 403 and not 404 shows that each spelling was recognised as a control and
            // then refused because of the peer.
            EXPECT_EQ(router.dispatch(request).status, loopback ? 200u : 403u);
        }
    }
}

}  // namespace
