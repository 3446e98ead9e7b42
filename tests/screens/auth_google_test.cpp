// "Sign in with Google" end to end against the stand-in, which plays Google: the screen opens the
// consent page, a person allows or cancels there, the browser brings the answer back to the
// screen's loopback listener, the code becomes an ID token and the ID token a session.

#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "auth_fixture.hpp"
#include "ui/auth/login_model.hpp"

namespace quillhaven::test {
namespace {

using Standin = quillhaven::testing::StandinProcess;

constexpr const char* kClientId = "quillhaven-demo.apps.googleusercontent.com";

GoogleProvider standinGoogle() {
    const std::string base = standin().baseUrl();
    return GoogleProvider(kClientId, base + "/oauth/google/authorize", base + "/oauth/google/token");
}

std::map<std::string, std::string> queryOf(const std::string& address) {
    std::map<std::string, std::string> out;
    const auto mark = address.find('?');
    if (mark == std::string::npos) return out;
    GHashTable* params = g_uri_parse_params(address.c_str() + mark + 1, -1, "&", G_URI_PARAMS_NONE, nullptr);
    if (!params) return out;
    GHashTableIter it;
    gpointer k;
    gpointer v;
    g_hash_table_iter_init(&it, params);
    while (g_hash_table_iter_next(&it, &k, &v)) out[static_cast<const char*>(k)] = static_cast<const char*>(v);
    g_hash_table_unref(params);
    return out;
}

std::string withQuery(const std::string& address, const std::map<std::string, std::string>& query) {
    std::string out = address.substr(0, address.find('?'));
    char separator = '?';
    for (const auto& [key, value] : query) {
        out += separator + key + "=" + percentEncodeComponent(value);
        separator = '&';
    }
    return out;
}

// The person at the provider's consent page: reads it, presses "Allow" or "Cancel", and is sent on
// to the address this returns.
std::string consent(const std::string& consentPage, const std::string& decision) {
    const std::string path = consentPage.substr(standin().baseUrl().size());
    const auto page = standin().get(path);
    EXPECT_EQ(page.status, 200u);
    EXPECT_NE(page.body.find("Sign in with Google"), std::string::npos);
    auto form = queryOf(consentPage);
    form.erase("response_type");
    form.erase("scope");
    form["email"] = Standin::demoEmail();
    form["decision"] = decision;
    std::string body;
    for (const auto& [key, value] : form) body += (body.empty() ? "" : "&") + key + "=" + percentEncodeComponent(value);
    const auto sent = standin().request("POST", "/oauth/google/authorize", body, "application/x-www-form-urlencoded");
    EXPECT_EQ(sent.status, 302u);
    return sent.location;
}

struct Attempt {
    std::vector<std::string> opened;  // what the "browser" was asked to open
    Client client{"/pages/auth/login"};
    LoginModel model{client.context, standinGoogle(), [this](const std::string& a) { opened.push_back(a); }};

    std::string start() {
        const auto before = opened.size();
        model.continueWithGoogle();
        EXPECT_EQ(opened.size(), before + 1);
        return opened.empty() ? std::string() : opened.back();
    }
    // The browser follows the provider's redirect to the screen's listener.
    Fetched returnTo(const std::string& address) {
        Fetched page = fetch("GET", address);
        // A sign-in that succeeds leaves the screen busy: the screen is on its way out.
        runUntil([&] {
            return client.router.current().path == "/apps/mail" || (!model.errorText().empty() && !model.busy());
        });
        return page;
    }
};

TEST_F(AuthScreenTest, GoogleConsentPageIsAskedForWithPkceAndALoopbackReturn) {
    Attempt attempt;
    ASSERT_TRUE(attempt.model.googleEnabled());
    const std::string address = attempt.start();
    ASSERT_EQ(address.rfind(standin().baseUrl() + "/oauth/google/authorize?", 0), 0u) << address;
    const auto query = queryOf(address);
    EXPECT_EQ(query.at("response_type"), "code");
    EXPECT_EQ(query.at("client_id"), kClientId);
    EXPECT_EQ(query.at("redirect_uri"),
              "http://127.0.0.1:" + std::to_string(attempt.model.googlePort()) + "/oauth2/callback");
    EXPECT_EQ(query.at("code_challenge_method"), "S256");
    EXPECT_EQ(query.at("code_challenge").size(), 43u);
    EXPECT_EQ(query.at("state").size(), 64u);
    EXPECT_NE(query.at("scope").find("openid"), std::string::npos);

    // Each attempt has its own state, challenge and port.
    const auto again = queryOf(attempt.start());
    EXPECT_NE(again.at("state"), query.at("state"));
    EXPECT_NE(again.at("code_challenge"), query.at("code_challenge"));
    EXPECT_FALSE(attempt.model.busy());  // the consent runs in the browser; the screen stays usable
}

TEST_F(AuthScreenTest, GoogleSignInEndsOnTheInboxWithASession) {
    Attempt attempt;
    const auto page = attempt.returnTo(consent(attempt.start(), "allow"));
    EXPECT_EQ(page.status, 200u);
    EXPECT_NE(page.body.find(GoogleSignIn::kSignedInPage), std::string::npos);
    EXPECT_EQ(page.body.find("code="), std::string::npos);
    EXPECT_EQ(attempt.client.router.current().path, "/apps/mail");
    EXPECT_EQ(attempt.model.errorText(), "");
    EXPECT_FALSE(attempt.client.api.getToken().value_or("").empty());
    EXPECT_FALSE(attempt.client.store.get(kRefreshTokenKey).value_or("").empty());
    const auto sent = requestsTo("/api/auth/google");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["authorization"], false);
    // The listener is gone once the browser has its page.
    EXPECT_TRUE(runUntil([&] { return attempt.model.googlePort() == 0; }));
}

struct GoogleFailure {
    const char* name;
    const char* decision;
    // What reaches the listener instead of the provider's own redirect.
    std::map<std::string, std::string> (*tamper)(std::map<std::string, std::string>);
};

class GoogleSignInFailure : public AuthScreenTest, public ::testing::WithParamInterface<GoogleFailure> {};

TEST_P(GoogleSignInFailure, EndsWithTheMessageAndNoSession) {
    const GoogleFailure& c = GetParam();
    Attempt attempt;
    attempt.client.api.storeSession({{"token", "earlier-token"}});
    const std::string back = consent(attempt.start(), c.decision);
    const auto page = attempt.returnTo(withQuery(back, c.tamper(queryOf(back))));
    EXPECT_EQ(page.status, 400u);
    EXPECT_EQ(attempt.model.errorText(), LoginModel::kGoogleFailedText);
    EXPECT_FALSE(attempt.model.busy());
    EXPECT_EQ(attempt.client.router.current().str(), "/pages/auth/login");
    EXPECT_EQ(attempt.client.api.getToken(), "earlier-token");
    EXPECT_TRUE(requestsTo("/api/auth/google").empty());
}

INSTANTIATE_TEST_SUITE_P(Returns, GoogleSignInFailure,
                         ::testing::Values(GoogleFailure{"ConsentCancelled", "deny", [](auto q) { return q; }},
                                           GoogleFailure{"WrongState", "allow",
                                                         [](auto q) {
                                                             q["state"] = std::string(64, 'a');
                                                             return q;
                                                         }},
                                           GoogleFailure{"MissingCode", "allow",
                                                         [](auto q) {
                                                             q.erase("code");
                                                             return q;
                                                         }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthScreenTest, GoogleCodeUsedOnceIsRefusedTheSecondTime) {
    Attempt first;
    const std::string back = consent(first.start(), "allow");
    first.returnTo(back);
    ASSERT_EQ(first.client.router.current().path, "/apps/mail");

    // The same code replayed into a new attempt, with that attempt's own state.
    Attempt second;
    const auto secondState = queryOf(second.start()).at("state");
    auto replay = queryOf(back);
    replay["state"] = secondState;
    const auto redirect = "http://127.0.0.1:" + std::to_string(second.model.googlePort()) + "/oauth2/callback";
    second.returnTo(withQuery(redirect, replay));
    EXPECT_EQ(second.model.errorText(), LoginModel::kGoogleFailedText);
    EXPECT_EQ(second.client.api.getToken(), std::nullopt);
    EXPECT_EQ(requestsTo("/api/auth/google").size(), 1u);  // only the first attempt's
}

}  // namespace
}  // namespace quillhaven::test
