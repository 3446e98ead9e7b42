// Sign-in, tokens, registration and the Heron Accounts page of the stand-in, over HTTP.
#include "standin_process.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

using quillhaven::testing::HttpResponse;
using quillhaven::testing::StandinProcess;
using Json = nlohmann::json;

namespace {

// Takes the message of the first entry in the answer's error list. It gives an empty string when
// the body is not an object or has no errors, so a test fails on a comparison. The checks must
// come before the indexing, because reading a missing key from a constant JSON object is undefined
// in nlohmann::json.
std::string firstError(const HttpResponse& answer) {
    if (!answer.json.is_object() || !answer.json.contains("errors") || answer.json["errors"].empty()) return {};
    return answer.json["errors"][0].value("message", "");
}

// Works behind the same checks as firstError(), for tests that depend on the kind of error and not
// on its wording.
std::string firstCode(const HttpResponse& answer) {
    if (!answer.json.is_object() || !answer.json.contains("errors") || answer.json["errors"].empty()) return {};
    return answer.json["errors"][0].value("code", "");
}

// The suite's tests share one process and so one set of accounts and tokens. A test that spends or
// expires tokens therefore signs in for itself, and the registration test makes its own account.
// Tests that need other start options run a process of their own.
class AuthTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin = std::make_unique<StandinProcess>(); }
    static void TearDownTestSuite() { standin.reset(); }
    static inline std::unique_ptr<StandinProcess> standin;
};

TEST_F(AuthTest, LoginChecksIdentifierAndPassword) {
    struct Case {
        std::string identifier, password;
        unsigned status;
        std::string message;
    };
    // The identifier is normalised: capitals in the email do not matter, spaces in a phone number
    // are dropped and a leading 0 stands for +255. The password is compared exactly, so one
    // trailing space or a change of case is refused. An unknown account gets the same status and
    // words as a wrong password, so the answer does not tell which of the two was wrong. Only an
    // empty identifier is a 422.
    const Case cases[] = {
        {StandinProcess::demoEmail(), StandinProcess::demoPassword(), 200, ""},
        {"DEMO@Quillhaven.CO.TZ", StandinProcess::demoPassword(), 200, ""},
        {"0712 345 678", StandinProcess::demoPassword(), 200, ""},
        {"+255712345678", StandinProcess::demoPassword(), 200, ""},
        {StandinProcess::demoEmail(), "quillhaven-demo ", 401, "Invalid email/phone or password."},
        {StandinProcess::demoEmail(), "QUILLHAVEN-DEMO", 401, "Invalid email/phone or password."},
        {"nobody@quillhaven.co.tz", StandinProcess::demoPassword(), 401, "Invalid email/phone or password."},
        {"0799 000 000", StandinProcess::demoPassword(), 401, "Invalid email/phone or password."},
        {"", StandinProcess::demoPassword(), 422, "Enter your email or phone number and your password."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier + " / " + c.password);
        const auto answer = standin->post("/api/auth/login", {{"identifier", c.identifier}, {"password", c.password}});
        EXPECT_EQ(answer.status, c.status);
        if (c.status == 200) {
            // ASSERT leaves the whole test, not just this case, so the fields below are not read
            // from a failed answer.
            ASSERT_TRUE(answer.ok());
            const auto& data = answer.json["data"];
            EXPECT_EQ(data["token"].get<std::string>().size(), 64u);
            EXPECT_EQ(data["refresh_token"].get<std::string>().size(), 64u);
            EXPECT_EQ(data["user"]["email"], StandinProcess::demoEmail());
        } else {
            EXPECT_EQ(answer.json["success"], false);
            EXPECT_EQ(firstError(answer), c.message);
            // A refusal carries its text twice, at the top level and in the first error, and the
            // two must agree.
            EXPECT_EQ(answer.json["message"], c.message);
        }
    }
}

TEST_F(AuthTest, MalformedBodiesAreRefusedWithoutHarm) {
    struct Case {
        std::string body;
        unsigned status;
    };
    // The status depends on how far the body gets. Anything but a JSON object is a 400, even valid
    // JSON such as a list or a string; an object whose fields are missing or of the wrong type is
    // a 422.
    const Case cases[] = {
        {"{\"identifier\": ", 400},
        {"not json at all", 400},
        {"[1, 2, 3]", 400},
        {"\"a string\"", 400},
        {"{\"identifier\": 5, \"password\": [\"x\"]}", 422},
        {"{\"identifier\": null}", 422},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto answer = standin->request("POST", "/api/auth/login", c.body, "application/json");
        EXPECT_EQ(answer.status, c.status);
        // The default is true, so an answer without the field fails the check.
        EXPECT_EQ(answer.json.value("success", true), false);
        EXPECT_FALSE(firstError(answer).empty());
    }
    const auto refresh = standin->request("POST", "/api/auth/refresh", "{oops", "application/json");
    EXPECT_EQ(refresh.status, 400u);
    EXPECT_EQ(firstError(refresh), "The request body is not valid JSON.");
    // Asked last, to show that the process still answers after all the bad bodies.
    EXPECT_EQ(standin->get("/api/health").json["data"]["status"], "ok");
}

TEST_F(AuthTest, UnknownPathsAndMethodsAnswerWithTheEnvelope) {
    const auto missing = standin->get("/api/no/such/thing");
    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(missing.json["success"], false);
    EXPECT_EQ(firstCode(missing), "NOT_FOUND");

    // This path is known for POST, so another method gives 405 where an unknown path gives 404.
    const auto wrongMethod = standin->request("DELETE", "/api/auth/login");
    EXPECT_EQ(wrongMethod.status, 405u);
    EXPECT_EQ(wrongMethod.json["success"], false);
}

TEST_F(AuthTest, ProtectedEndpointsRefuseMissingAndUnknownTokens) {
    // The list includes one path both with and without its final slash, and one that names a
    // record. That one must also answer 401, which means the token is checked before the record is
    // looked up.
    const char* paths[] = {"/api/auth/me",          "/api/inbound/addresses", "/api/inbound/domains",
                           "/api/inbound/messages", "/api/inbound/messages/1", "/api/domains/",
                           "/api/domains",          "/api/domains/senders",  "/api/outbound/templates",
                           "/api/outbound/emails"};
    for (const char* path : paths) {
        // No token, an unknown one and the bare scheme word must all be refused alike, which makes
        // 10 × 3 = 30 requests.
        for (const std::string token : {"", "0123456789abcdef", "Bearer"}) {
            SCOPED_TRACE(std::string(path) + " token '" + token + "'");
            const auto answer = standin->get(path, token);
            EXPECT_EQ(answer.status, 401u);
            EXPECT_EQ(firstCode(answer), "UNAUTHORIZED");
            EXPECT_FALSE(firstError(answer).empty());
        }
    }
}

TEST_F(AuthTest, RefreshTokensRotate) {
    const auto session = standin->signInDemo();
    // The exchange replaces both tokens, and the new access token has to work straight away.
    const auto first = standin->post("/api/auth/refresh", {{"refresh_token", session.refreshToken}});
    ASSERT_TRUE(first.ok()) << first.body;
    const std::string newToken = first.json["data"]["token"];
    const std::string newRefresh = first.json["data"]["refresh_token"];
    EXPECT_NE(newToken, session.token);
    EXPECT_NE(newRefresh, session.refreshToken);
    EXPECT_TRUE(standin->get("/api/auth/me", newToken).ok());

    // Without the grace option a refresh token is spent by its first use.
    const auto reused = standin->post("/api/auth/refresh", {{"refresh_token", session.refreshToken}});
    EXPECT_EQ(reused.status, 401u);
    EXPECT_EQ(firstCode(reused), "UNAUTHORIZED");

    // An access token is not a refresh token.
    EXPECT_EQ(standin->post("/api/auth/refresh", {{"refresh_token", newToken}}).status, 401u);
    // Comes after the two refusals on purpose: neither of them may have cancelled the newest
    // refresh token.
    EXPECT_TRUE(standin->post("/api/auth/refresh", {{"refresh_token", newRefresh}}).ok());
}

TEST_F(AuthTest, ExpiredAccessTokensAreRefusedUntilRefreshed) {
    const auto session = standin->signInDemo();
    // The token is shown to work first; otherwise the 401 below would not prove that expiry was
    // the cause.
    ASSERT_TRUE(standin->get("/api/auth/me", session.token).ok());
    standin->expireTokens();

    const auto refused = standin->get("/api/auth/me", session.token);
    EXPECT_EQ(refused.status, 401u);
    EXPECT_EQ(firstCode(refused), "UNAUTHORIZED");

    // Expiring the access tokens leaves the refresh token valid, so a client can carry on without
    // asking for the password again.
    const auto renewed = standin->post("/api/auth/refresh", {{"refresh_token", session.refreshToken}});
    ASSERT_TRUE(renewed.ok());
    EXPECT_TRUE(standin->get("/api/auth/me", renewed.json["data"]["token"].get<std::string>()).ok());
}

TEST(AuthOptionsTest, AccessTokensLiveForTheConfiguredTime) {
    StandinProcess shortLived({"--access-token-ttl", "1"});
    const auto session = shortLived.signInDemo();
    EXPECT_TRUE(shortLived.get("/api/auth/me", session.token).ok());
    // More than twice the one-second life, so the token has run out even if times are kept in
    // whole seconds and the sign-in fell late in one.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(shortLived.get("/api/auth/me", session.token).status, 401u);
}

TEST(AuthOptionsTest, RotatedRefreshTokenMayBeReusedWithinTheGrace) {
    StandinProcess lenient({"--refresh-reuse-grace", "60"});
    const auto session = lenient.signInDemo();
    EXPECT_TRUE(lenient.post("/api/auth/refresh", {{"refresh_token", session.refreshToken}}).ok());
    // The same token again, already exchanged by the line above. With no grace this second use is
    // a 401, as RefreshTokensRotate shows.
    EXPECT_TRUE(lenient.post("/api/auth/refresh", {{"refresh_token", session.refreshToken}}).ok());
}

TEST_F(AuthTest, CurrentUserIsTheSeededDemoAccount) {
    const auto me = standin->get("/api/auth/me", standin->signInDemo().token);
    ASSERT_TRUE(me.ok());
    const auto& user = me.json["data"];
    EXPECT_EQ(user["name"], "Amina Mwakyusa");
    EXPECT_EQ(user["email"], StandinProcess::demoEmail());
    EXPECT_EQ(user["phone_number"], "+255712345678");
    EXPECT_EQ(user["company_name"], "Kilima Coffee Traders");
    // Verification is given as a time in text or as null, not as a flag. This account has one of
    // each: a verified email and an unverified phone.
    EXPECT_TRUE(user["email_verified_at"].is_string());
    EXPECT_TRUE(user["phone_verified_at"].is_null());
}

TEST_F(AuthTest, RegistrationVerificationAndProfile) {
    // The company name is left empty on purpose; it comes back as null further down.
    const Json form = {{"name", "Baraka Kimaro"}, {"email", "baraka@mbeyagrocers.co.tz"},
                       {"password", "kahawa-2025"}, {"company_name", ""}};
    const auto created = standin->post("/api/auth/register", form);
    ASSERT_EQ(created.status, 201u) << created.body;
    const std::string token = created.json["data"]["token"];
    EXPECT_FALSE(created.json["data"]["refresh_token"].get<std::string>().empty());

    Json again = form;
    // Only the capitals differ, so the 409 shows that addresses are compared without regard to
    // case.
    again["email"] = "BARAKA@mbeyagrocers.co.tz";
    const auto duplicate = standin->post("/api/auth/register", again);
    EXPECT_EQ(duplicate.status, 409u);
    EXPECT_EQ(firstError(duplicate), "An account with this email already exists.");

    struct Invalid {
        const char* key;
        Json value;
        const char* message;
    };
    const Invalid invalid[] = {{"name", "  ", "Enter your name."},
                               {"email", "baraka.at.example", "Enter a valid email address."},
                               {"password", "short", "Use a password of at least 8 characters."}};
    for (const auto& c : invalid) {
        Json body = form;
        // Each case changes one field of a valid form, so the message can be tied to that field.
        // The unused address goes in first, since the one in the form is taken and could bring the
        // 409 instead. The order matters for the email case, which must then overwrite it.
        body["email"] = "other@mbeyagrocers.co.tz";
        body[c.key] = c.value;
        const auto refused = standin->post("/api/auth/register", body);
        EXPECT_EQ(refused.status, 422u) << c.key;
        EXPECT_EQ(firstError(refused), c.message);
    }

    const auto me = standin->get("/api/auth/me", token);
    EXPECT_TRUE(me.json["data"]["email_verified_at"].is_null());
    EXPECT_TRUE(me.json["data"]["company_name"].is_null());

    // Verification is called without an access token throughout this test; the mailed token alone
    // decides.
    const auto wrong = standin->post("/api/auth/email/verify", {{"token", "feedface"}});
    EXPECT_EQ(wrong.status, 400u);
    EXPECT_EQ(firstError(wrong), "This verification link is invalid or has expired.");

    const auto resent = standin->post("/api/auth/email/resend", Json::object(), token);
    ASSERT_TRUE(resent.ok());
    EXPECT_EQ(resent.json["message"], "Verification email sent to baraka@mbeyagrocers.co.tz.");

    const auto mail = standin->outbox("baraka@mbeyagrocers.co.tz");
    ASSERT_EQ(mail.size(), 2u);  // one at registration, one resent
    // Index 1 is the later, resent message. The link in its text must carry the same token that
    // the outbox lists.
    const std::string link = mail[1]["token"];
    EXPECT_NE(mail[1]["text_body"].get<std::string>().find("/verify-email?token=" + link), std::string::npos);
    EXPECT_TRUE(standin->post("/api/auth/email/verify", {{"token", link}}).ok());
    // A token verifies once; used again, it gets the same 400 as an unknown one.
    EXPECT_EQ(standin->post("/api/auth/email/verify", {{"token", link}}).status, 400u);
    EXPECT_TRUE(standin->get("/api/auth/me", token).json["data"]["email_verified_at"].is_string());

    const auto patched = standin->request("PATCH", "/api/auth/me",
                                          Json{{"name", "Baraka J. Kimaro"}, {"company_name", "Mbeya Grocers"}}.dump(),
                                          "application/json", token);
    ASSERT_TRUE(patched.ok()) << patched.body;
    EXPECT_EQ(patched.json["data"]["name"], "Baraka J. Kimaro");
    // Read back in a new request, to show that the change was stored and not merely echoed in the
    // answer.
    EXPECT_EQ(standin->get("/api/auth/me", token).json["data"]["company_name"], "Mbeya Grocers");

    // The new account sees none of the demo account's records.
    EXPECT_TRUE(standin->get("/api/inbound/addresses", token).json["data"].empty());
    // Another account's record answers 404, as if it did not exist, and the same holds for an
    // attempt to delete one.
    EXPECT_EQ(standin->get("/api/inbound/messages/1", token).status, 404u);
    EXPECT_EQ(standin->request("DELETE", "/api/outbound/templates/1", {}, {}, token).status, 404u);
}

TEST_F(AuthTest, HeronAccountsReturnsOnlyToLoopbackAndKeepsItsQuery) {
    struct Case {
        std::string address;
        bool accepted;
        std::map<std::string, std::string> keptParams;
    };
    const Case cases[] = {
        {"http://127.0.0.1:45123/auth/callback?state=a1b2", true, {{"state", "a1b2"}}},
        {"http://localhost:8080/auth/callback", true, {}},
        {"http://[::1]:9000/auth/callback?state=x%20y&mode=native", true, {{"state", "x y"}, {"mode", "native"}}},
        {"https://127.0.0.1:45123/auth/callback", false, {}},
        {"http://quillhaven.example/auth/callback", false, {}},
        {"http://127.0.0.1@evil.example/auth/callback", false, {}},
        {"http://127.0.0.2:45123/auth/callback", false, {}},
        {"javascript:alert(1)", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // With no exceptions allowed, the reserved characters are escaped too. Otherwise the & in
        // "?state=x%20y&mode=native" would end the value and make mode a parameter of its own.
        // GLib allocates the result, so it is freed once copied.
        gchar* escaped = g_uri_escape_string(c.address.c_str(), nullptr, FALSE);
        const std::string query = std::string("continue=") + escaped;
        g_free(escaped);

        const auto page = standin->get("/api/auth/heron-accounts?" + query);
        // A query and a URL-encoded form have the same shape, so one string serves both the page
        // and its submission.
        const auto submitted = standin->request("POST", "/api/auth/heron-accounts", query,
                                                "application/x-www-form-urlencoded");
        if (!c.accepted) {
            EXPECT_EQ(page.status, 400u);
            EXPECT_EQ(submitted.status, 400u);
            // A refusal must also name no place to go to.
            EXPECT_TRUE(submitted.location.empty());
            continue;
        }
        EXPECT_EQ(page.status, 200u);
        EXPECT_NE(page.body.find("Sign in to Quillhaven with Heron Accounts"), std::string::npos);
        ASSERT_EQ(submitted.status, 302u);
        const std::string& location = submitted.location;
        EXPECT_EQ(location.rfind(c.address.substr(0, c.address.find('?')) + "?", 0), 0u) << location;

        // The encoded flag keeps the percent escapes while the address is split, so an escaped &
        // inside a value is not taken for a separator. g_uri_parse_params() then decodes each
        // value, turning "x%20y" into "x y".
        GUri* uri = g_uri_parse(location.c_str(), G_URI_FLAGS_ENCODED, nullptr);
        ASSERT_NE(uri, nullptr) << location;
        GHashTable* params = g_uri_parse_params(g_uri_get_query(uri), -1, "&", G_URI_PARAMS_NONE, nullptr);
        ASSERT_NE(params, nullptr);
        // A missing parameter reads as empty text, so it fails the comparison or is refused as a
        // token below; building a string from a null pointer would be undefined.
        const auto param = [&](const std::string& key) {
            const auto* value = static_cast<const char*>(g_hash_table_lookup(params, key.c_str()));
            return std::string(value ? value : "");
        };
        for (const auto& [key, value] : c.keptParams) EXPECT_EQ(param(key), value) << key;
        // Both tokens are put to use, which shows that they belong to a working session and are
        // not just present in the address.
        EXPECT_TRUE(standin->get("/api/auth/me", param("token")).ok());
        EXPECT_TRUE(standin->post("/api/auth/refresh", {{"refresh_token", param("refresh_token")}}).ok());
        g_hash_table_unref(params);
        g_uri_unref(uri);
    }
}

TEST_F(AuthTest, HeronAccountsPageEscapesTheReturnAddress) {
    struct Case {
        std::string escapedContinue;
        std::string expectedValue;
    };
    // The values arrive already escaped. In the first, the decoded ampersand and single quotes
    // must appear as HTML entities inside the attribute. In the second, the quote and angle
    // brackets stay percent-encoded, so they cannot close the attribute, while the escaped slash
    // comes back as a plain one.
    const Case cases[] = {
        {"http%3A%2F%2F127.0.0.1%3A1%2Fcb%3Fa%3D1%26b%3D'x'", "value=\"http://127.0.0.1:1/cb?a=1&amp;b=&#39;x&#39;\""},
        {"http%3A%2F%2F127.0.0.1%3A1%2Fcb%3Fq%3D%22%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E",
         "value=\"http://127.0.0.1:1/cb?q=%22%3E%3Cscript%3Ealert(1)%3C/script%3E\""},
    };
    for (const auto& c : cases) {
        const auto page = standin->get("/api/auth/heron-accounts?continue=" + c.escapedContinue);
        ASSERT_EQ(page.status, 200u);
        EXPECT_NE(page.body.find(c.expectedValue), std::string::npos) << page.body;
        // Looks at the whole page, since the address could also be printed somewhere other than in
        // that attribute.
        EXPECT_EQ(page.body.find("<script>"), std::string::npos);
    }
}

}  // namespace
