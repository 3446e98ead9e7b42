#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "ui/auth/login_model.hpp"
#include "ui/auth/sso_listener.hpp"
#include "run_loop.hpp"

namespace quillhaven::test {
namespace {

using Standin = quillhaven::testing::StandinProcess;

// The two flags are independent, and an error counts by its presence: "registered=1&error=" sets
// both although the error value is empty. Another parameter, such as session=expired, sets
// neither.
struct FlagCase {
    const char* route;
    bool providerFailed;
    bool registered;
};

class LoginFlags : public AuthScreenTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(LoginFlags, AreReadFromTheAddress) {
    Client client(GetParam().route);
    LoginModel model(client.context, "");
    EXPECT_EQ(model.providerFailed(), GetParam().providerFailed);
    EXPECT_EQ(model.registered(), GetParam().registered);
    // A provider failure is reported through its flag alone; the error line stays free for sign-in
    // attempts.
    EXPECT_EQ(model.errorText(), "");
}

INSTANTIATE_TEST_SUITE_P(Routes, LoginFlags,
                         ::testing::Values(FlagCase{"/pages/auth/login", false, false},
                                           FlagCase{"/pages/auth/login?registered=1", false, true},
                                           FlagCase{"/pages/auth/login?error=access_denied", true, false},
                                           FlagCase{"/pages/auth/login?registered=1&error=", true, true},
                                           FlagCase{"/pages/auth/login?session=expired", false, false}));

TEST_F(AuthScreenTest, SignInStoresTheSessionAndReplacesTheScreenWithTheInbox) {
    // Starting at "/" and then navigating puts two entries in the history. That is what lets the
    // history check below tell a replaced screen, with two entries, from a pushed one, with three.
    Client client("/");
    client.router.navigate("/pages/auth/login");
    LoginModel model(client.context, "");
    int changes = 0;
    model.signalChanged().connect([&] { ++changes; });

    model.setIdentifier(Standin::demoEmail());
    EXPECT_FALSE(model.canSubmit()) << "the password is still empty";
    model.setPassword(Standin::demoPassword());
    ASSERT_TRUE(model.canSubmit());

    model.submit();
    // These checks run before the loop does, so they see the model in the middle of its request.
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(model.submitLabel(), "Signing in…");
    EXPECT_FALSE(model.canSubmit());
    model.submit();  // a second press while busy sends nothing

    ASSERT_TRUE(runUntil([&] { return client.router.current().path == "/apps/mail"; }));
    // The number of notifications is not part of the contract, just that there are some.
    EXPECT_GT(changes, 0);
    EXPECT_FALSE(client.api.getToken().value_or("").empty());
    EXPECT_FALSE(client.store.get(kRefreshTokenKey).value_or("").empty());
    EXPECT_EQ(client.router.history(), (std::vector<std::string>{"/", "/apps/mail"}));

    const auto sent = requestsTo("/api/auth/login");
    // Exactly one request shows that the second submit was dropped.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "POST");
}

// The name becomes the test's suffix through the generator below, so it must be unique and hold
// only letters, digits or underscores, as googletest requires.
struct FailureCase {
    const char* name;
    bool reachable;
    const char* password;
    nlohmann::json fault;  // armed on the stand-in first, when not null
    const char* shown;
};

class SignInFailure : public AuthScreenTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SignInFailure, ShowsItsLineAndKeepsEverythingElse) {
    const FailureCase& c = GetParam();
    if (!c.fault.is_null()) standin().addFault(c.fault);
    Client client("/pages/auth/login", c.reachable ? standin().baseUrl() : closedBaseUrl());
    // An earlier session is planted so that a failed sign-in that cleared or overwrote it would be
    // noticed.
    client.api.storeSession({{"token", "earlier-token"}, {"refresh_token", "earlier-refresh"}});
    LoginModel model(client.context, "");
    // The leading space shows that the field keeps exactly what was typed, even if the attempt
    // fails.
    const std::string identifier = " " + Standin::demoEmail();
    model.setIdentifier(identifier);
    model.setPassword(c.password);

    model.submit();
    // The route does not change on failure, so the end of the busy state is the signal to wait
    // for.
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));

    EXPECT_EQ(model.errorText(), c.shown);
    EXPECT_EQ(model.submitLabel(), "Sign in");
    EXPECT_EQ(model.identifier(), identifier);
    EXPECT_EQ(model.password(), c.password);
    EXPECT_EQ(client.api.getToken(), "earlier-token");
    EXPECT_EQ(client.store.get(kRefreshTokenKey), "earlier-refresh");
    EXPECT_EQ(client.router.current().str(), "/pages/auth/login");
    if (c.reachable) {
        // Sign-in never sends the stored token, so a refusal is not taken for an expired session.
        const auto sent = requestsTo("/api/auth/");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["authorization"], false);
    }
}

// The cases cover three sources of the line shown: words about the refused password, a fixed line
// when nothing answers, and a line with the status, here 502, when an HTML page comes back.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInFailure,
    ::testing::Values(FailureCase{"WrongPassword", true, "not-the-password", nullptr,
                                  "Invalid email/phone or password."},
                      FailureCase{"ServiceUnreachable", false, "quillhaven-demo", nullptr, "Sign in failed"},
                      FailureCase{"HtmlErrorPage",
                                  true,
                                  "quillhaven-demo",
                                  {{"path_prefix", "/api/auth/login"}, {"mode", "html"}, {"count", 1}},
                                  "Quillhaven API request failed (502)."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthScreenTest, SubmitNeedsBothFields) {
    Client client("/pages/auth/login");
    LoginModel model(client.context, "");
    model.setPassword("secret");
    model.submit();
    // The loop has to run before the list is read: a request that was merely queued would
    // otherwise be missed.
    drainLoop();
    EXPECT_FALSE(model.busy());
    EXPECT_TRUE(requestsTo("/api/auth/").empty());
}

TEST_F(AuthScreenTest, HeronAccountsOpensTheBrowserWithoutBlockingTheForm) {
    Client client("/pages/auth/login");
    std::vector<std::string> opened;
    bool browserWorks = true;
    // Takes the place of the browser. It captures browserWorks by reference, so the test can make
    // a later opening fail by changing the variable.
    HeronSignOn signOn(client.api.baseUrl(), client.router, [&](const std::string& address) {
        if (!browserWorks) throw std::runtime_error("no browser");
        opened.push_back(address);
    });
    // The context holds a plain pointer. signOn is declared before the model and is therefore
    // destroyed after it.
    client.context.heronSignOn = &signOn;
    LoginModel model(client.context, "");

    model.continueWithHeronAccounts();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].starts_with(standin().baseUrl() + "/api/auth/heron-accounts?continue="));
    EXPECT_TRUE(signOn.listening());
    // Waiting for the browser does not count as busy, so the password form stays usable.
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(model.errorText(), "");

    browserWorks = false;
    // The exception thrown by the opener must end as an error line and not leave this call.
    model.continueWithHeronAccounts();
    EXPECT_EQ(model.errorText(), LoginModel::kProviderFailedText);
    EXPECT_FALSE(signOn.listening()) << "no listener waits for a browser that never opened";
}

TEST_F(AuthScreenTest, PasswordToggleNamesWhatItWillDo) {
    Client client("/pages/auth/login");
    LoginModel model(client.context, "");
    // The name and icon describe the next press, not the present state: a hidden password offers
    // "Show password".
    EXPECT_EQ(model.passwordToggleName(), "Show password");
    EXPECT_EQ(model.passwordToggleIcon(), "view-reveal-symbolic");
    model.togglePasswordVisible();
    EXPECT_TRUE(model.passwordVisible());
    EXPECT_EQ(model.passwordToggleName(), "Hide password");
    EXPECT_EQ(model.passwordToggleIcon(), "view-conceal-symbolic");
}

}  // namespace
}  // namespace quillhaven::test
