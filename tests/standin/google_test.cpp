// The stand-in's Google: the consent page, the token endpoint with PKCE, and the ID tokens that
// /api/auth/google accepts.
#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "standin_process.hpp"

using quillhaven::testing::HttpResponse;
using quillhaven::testing::StandinProcess;

namespace {

constexpr const char* kClientId = "quillhaven-demo.apps.googleusercontent.com";
// Sent both to the consent page and with the code, and the two must agree or the exchange is
// refused. Nothing has to listen on this port, because the tests read the redirect's Location and
// do not follow it.
constexpr const char* kRedirect = "http://127.0.0.1:45678/oauth2/callback";
// A code verifier and its S256 challenge.
constexpr const char* kVerifier = "dBjftJeZ4CVP-mJ92K1uaelXxyrU6l3S3mkRxbjS3ZM";
// Derived from the verifier above by SHA-256 and unpadded base64url, so the two must be changed
// together; otherwise exchanges end in invalid_grant.
constexpr const char* kChallenge = "cJJXxzZDJppv1IpTk8qQaxxooK5HwZ3kAamtNhPUOEs";

std::string encode(const std::string& s) {
    gchar* e = g_uri_escape_string(s.c_str(), nullptr, FALSE);
    std::string out(e);
    g_free(e);
    return out;
}

// Builds both POST bodies and query strings. Only values are escaped, so keys must be plain names.
// The pair code "x/y" and state "s-1" gives "code=x%2Fy&state=s-1", in the map's key order.
std::string form(const std::map<std::string, std::string>& fields) {
    std::string out;
    for (const auto& [k, v] : fields) out += (out.empty() ? "" : "&") + k + "=" + encode(v);
    return out;
}

// Returns the decoded value, or an empty string when there is no query, it cannot be parsed or the
// key is absent. Callers thus cannot tell a missing parameter from an empty one.
std::string queryValue(const std::string& address, const char* key) {
    const auto mark = address.find('?');
    if (mark == std::string::npos) return {};
    GHashTable* params = g_uri_parse_params(address.c_str() + mark + 1, -1, "&", G_URI_PARAMS_NONE, nullptr);
    std::string out;
    if (params) {
        // The value is owned by the table, so it is copied before the table is released.
        if (auto* v = static_cast<const char*>(g_hash_table_lookup(params, key))) out = v;
        g_hash_table_unref(params);
    }
    return out;
}

// The helpers follow the sign-in path: consentRequest() gives the fields, allow() posts them and
// takes the code out of the redirect, and exchange() trades that code for a token answer. Tests
// vary one step and keep the defaults for the rest.
class GoogleProviderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin = std::make_unique<StandinProcess>(); }
    static void TearDownTestSuite() { standin.reset(); }

    static std::map<std::string, std::string> consentRequest() {
        return {{"client_id", kClientId},
                {"redirect_uri", kRedirect},
                {"state", "s-1"},
                {"code_challenge", kChallenge},
                {"code_challenge_method", "S256"}};
    }
    // "Allow" on the consent page; the code from the redirect.
    static std::string allow(const std::string& email = StandinProcess::demoEmail()) {
        auto fields = consentRequest();
        fields["email"] = email;
        fields["decision"] = "allow";
        const auto answer =
            standin->request("POST", "/oauth/google/authorize", form(fields), "application/x-www-form-urlencoded");
        // EXPECT is used because ASSERT cannot return from a function with a result. After a
        // failure the caller may get an empty code.
        EXPECT_EQ(answer.status, 302u);
        // rfind from position 0 is a prefix test, and the "?" in the prefix rules out a longer
        // path or port.
        EXPECT_EQ(answer.location.rfind(std::string(kRedirect) + "?", 0), 0u) << answer.location;
        EXPECT_EQ(queryValue(answer.location, "state"), "s-1");
        return queryValue(answer.location, "code");
    }
    static HttpResponse exchange(const std::string& code, const std::string& verifier = kVerifier,
                                 const std::string& redirect = kRedirect) {
        return standin->request("POST", "/oauth/google/token",
                                form({{"grant_type", "authorization_code"},
                                      {"code", code},
                                      {"redirect_uri", redirect},
                                      {"client_id", kClientId},
                                      {"code_verifier", verifier}}),
                                "application/x-www-form-urlencoded");
    }
    static inline std::unique_ptr<StandinProcess> standin;
};

TEST_F(GoogleProviderTest, ConsentPageOnlyForTheClientReturningToThisComputer) {
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        unsigned status;
    };
    const Case cases[] = {
        {"valid", nullptr, nullptr, 200},
        {"other client", "client_id", "someone-else.apps.googleusercontent.com", 400},
        {"redirect elsewhere", "redirect_uri", "https://attacker.example/callback", 400},
        {"plain challenge", "code_challenge_method", "plain", 400},
        {"no challenge", "code_challenge", "", 400},
        {"no state", "state", "", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fields = consentRequest();
        fields["response_type"] = "code";
        // The valid case has a null key and changes nothing. The "no challenge" and "no state"
        // cases send the field with an empty value; they do not leave it out.
        if (c.key) fields[c.key] = c.value;
        const auto page = standin->get("/oauth/google/authorize?" + form(fields));
        EXPECT_EQ(page.status, c.status);
    }
    // Cancel sends the browser back with the refusal and the same state.
    auto fields = consentRequest();
    fields["decision"] = "deny";
    const auto denied =
        standin->request("POST", "/oauth/google/authorize", form(fields), "application/x-www-form-urlencoded");
    EXPECT_EQ(denied.status, 302u);
    EXPECT_EQ(queryValue(denied.location, "error"), "access_denied");
    EXPECT_EQ(queryValue(denied.location, "code"), "");
}

TEST_F(GoogleProviderTest, CodeBecomesAnIdTokenOnceAndOnlyWithItsVerifier) {
    const std::string code = allow();
    ASSERT_FALSE(code.empty());
    const auto first = exchange(code);
    ASSERT_EQ(first.status, 200u) << first.body;
    const std::string idToken = first.json.value("id_token", "");
    ASSERT_FALSE(idToken.empty());
    // Same code, verifier and redirect as the successful call, so the only difference is that the
    // code has been used.
    const auto second = exchange(code);
    EXPECT_EQ(second.status, 400u);
    EXPECT_EQ(second.json.value("error", ""), "invalid_grant");

    struct Case {
        const char* name;
        std::string verifier;
        std::string redirect;
    };
    const Case refused[] = {
        {"wrong verifier", std::string(43, 'x'), kRedirect},
        {"other redirect", kVerifier, "http://127.0.0.1:1/oauth2/callback"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // A fresh code is fetched for each case; a used one would be refused anyway and hide
        // whether the verifier or redirect was checked. The wrong verifier has 43 characters like
        // the right one, so its length is not the reason.
        const auto answer = exchange(allow(), c.verifier, c.redirect);
        EXPECT_EQ(answer.status, 400u);
        EXPECT_EQ(answer.json.value("error", ""), "invalid_grant");
    }
    EXPECT_EQ(exchange("never-issued").json.value("error", ""), "invalid_grant");

    // The service accepts the ID token, and nothing altered.
    EXPECT_TRUE(standin->post("/api/auth/google", {{"id_token", idToken}}).ok());
    std::string altered = idToken;
    // Flips the lowest bit of the payload's third character. A payload starting with {" and a
    // letter encodes as "eyJ", so J turns into K, and the signature no longer matches the signed
    // text.
    altered[altered.find('.') + 3] ^= 1;
    const auto refusedToken = standin->post("/api/auth/google", {{"id_token", altered}});
    EXPECT_EQ(refusedToken.status, 401u);
    EXPECT_EQ(refusedToken.json["errors"][0].value("message", ""), "Google sign in could not be verified.");
    // Three dot-separated parts that are no real token still count as a failed verification, 401,
    // while a missing id_token is a malformed request, 422.
    EXPECT_EQ(standin->post("/api/auth/google", {{"id_token", "a.b.c"}}).status, 401u);
    EXPECT_EQ(standin->post("/api/auth/google", nlohmann::json::object()).status, 422u);
}

TEST_F(GoogleProviderTest, GoogleAddressWithoutAnAccountIsRefused) {
    // The consent page issues a code for an address the service does not know, so the token is
    // genuine. The refusal comes at sign-in, as 404 and not the 401 of a bad token.
    const auto token = exchange(allow("nobody-here@example.com")).json.value("id_token", "");
    const auto answer = standin->post("/api/auth/google", {{"id_token", token}});
    EXPECT_EQ(answer.status, 404u);
    EXPECT_FALSE(answer.ok());
}

}  // namespace
