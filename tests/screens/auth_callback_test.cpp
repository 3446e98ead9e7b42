#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "auth_fixture.hpp"
#include "ui/auth/callback_model.hpp"
#include "run_loop.hpp"

namespace quillhaven::test {
namespace {

// Looks for the secret anywhere within each history entry and the current address, so a token
// inside a longer query is found too. The secret must not be empty, as an empty string is found in
// every address.
bool historyMentions(const Router& router, const std::string& secret) {
    for (const auto& entry : router.history())
        if (entry.find(secret) != std::string::npos) return true;
    return router.current().str().find(secret) != std::string::npos;
}

// The window reaches the callback by a normal navigation from wherever it was.
void arriveAt(Client& client, const std::string& route) { client.router.navigate(route); }

TEST_F(AuthScreenTest, CallbackWithoutATokenStoresNothing) {
    // A refresh token alone isn't a session: the second address fails like the bare one, and its
    // refresh token must not replace the earlier one.
    for (const char* route : {"/auth/callback", "/auth/callback?refresh_token=lonely-refresh"}) {
        SCOPED_TRACE(route);
        Client client("/pages/auth/login");
        client.api.storeSession({{"token", "earlier-token"}, {"refresh_token", "earlier-refresh"}});
        arriveAt(client, route);
        CallbackModel model(client.context);
        EXPECT_TRUE(model.failed());
        EXPECT_EQ(model.text(), "The sign in response did not include an account session.");
        EXPECT_EQ(client.api.getToken(), "earlier-token");
        EXPECT_EQ(client.store.get(kRefreshTokenKey), "earlier-refresh");
        EXPECT_FALSE(historyMentions(client.router, "lonely-refresh"));
    }
    // Gives a request that was wrongly started the chance to go out before its absence is checked.
    drainLoop();
    EXPECT_TRUE(requestsTo("/api/").empty());
}

TEST_F(AuthScreenTest, CallbackStoresTheTokensDropsThemFromTheHistoryAndOpensTheInbox) {
    for (const bool withRefresh : {true, false}) {
        SCOPED_TRACE(withRefresh ? "with a refresh token" : "without a refresh token");
        // `SetUp` runs once for both passes, so the record is emptied here; otherwise the second
        // pass would count two `/api/auth/me` requests instead of one.
        standin().resetRequests();
        const auto session = standin().signInDemo();
        Client client("/pages/auth/login");
        client.api.storeSession({{"token", "earlier-token"}, {"refresh_token", "earlier-refresh"}});
        std::string route = "/auth/callback?token=" + session.token;
        if (withRefresh) route += "&refresh_token=" + session.refreshToken;
        arriveAt(client, route);
        int shown = 0;
        // Connected after the arrival, so that navigation isn't counted and `shown` reflects only
        // what the model causes.
        client.router.signalChanged().connect([&] { ++shown; });

        CallbackModel model(client.context);
        EXPECT_EQ(model.text(), "Signing you in to Quillhaven…");
        EXPECT_EQ(shown, 0) << "dropping the tokens from the address must not open a new screen";
        EXPECT_EQ(client.router.current().str(), "/auth/callback");
        EXPECT_FALSE(historyMentions(client.router, session.token));
        EXPECT_EQ(client.api.getToken(), session.token);
        if (withRefresh)
            EXPECT_EQ(client.store.get(kRefreshTokenKey), session.refreshToken);
        else
            EXPECT_FALSE(client.store.get(kRefreshTokenKey).has_value()) << "an older refresh token must go";

        ASSERT_TRUE(runUntil([&] { return client.router.current().path == "/apps/mail"; }));
        // The inbox takes the place of the callback entry, so going back leads to the login page
        // and not through the callback again.
        EXPECT_EQ(client.router.history(), (std::vector<std::string>{"/pages/auth/login", "/apps/mail"}));
        const auto sent = requestsTo("/api/auth/me");
        ASSERT_EQ(sent.size(), 1u);
        // The record holds whether an authorization header was sent, not its value.
        EXPECT_EQ(sent[0]["authorization"], true);
    }
}

struct RejectedCase {
    const char* name;
    bool validToken;
    bool reachable;
    nlohmann::json fault;
    const char* shown;  // null: the window has gone to the sign-in screen instead
};

class CallbackRejected : public AuthScreenTest, public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(CallbackRejected, LeavesNoSessionBehind) {
    const RejectedCase& c = GetParam();
    const std::string token = c.validToken ? standin().signInDemo().token : "forged-token";
    if (!c.fault.is_null()) standin().addFault(c.fault);
    Client client("/pages/auth/login", c.reachable ? standin().baseUrl() : closedBaseUrl());
    // The refresh token is made up in every case, so renewing the session can't rescue a refused
    // token.
    arriveAt(client, "/auth/callback?token=" + token + "&refresh_token=forged-refresh");
    CallbackModel model(client.context);

    // The tokens were present and accepted by the constructor, so the failure comes only with the
    // outcome of the request and needs the loop to run.
    ASSERT_TRUE(runUntil([&] { return model.failed(); }));
    // The session goes in all three cases, even when the service couldn't be reached and the token
    // itself was good.
    EXPECT_FALSE(client.api.getToken().has_value());
    EXPECT_FALSE(client.store.get(kRefreshTokenKey).has_value());
    EXPECT_FALSE(historyMentions(client.router, token));
    if (c.shown) {
        EXPECT_EQ(model.text(), c.shown);
        EXPECT_EQ(client.router.current().str(), "/auth/callback");
    } else {
        // A refused token cannot be renewed: the API client sends the window to sign in.
        EXPECT_EQ(client.router.current().str(), "/pages/auth/login?session=expired");
    }
}

// The service's own message is shown when it sends one, and a general text when there is no
// answer. The last argument makes each case's name part of the test name, so names must be unique
// and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, CallbackRejected,
                         ::testing::Values(RejectedCase{"RefusedToken", false, true, nullptr, nullptr},
                                           RejectedCase{"ServiceMessage",
                                                        true,
                                                        true,
                                                        {{"path_prefix", "/api/auth/me"},
                                                         {"status", 503},
                                                         {"count", 1},
                                                         {"message", "Accounts are being moved. Try again shortly."}},
                                                        "Accounts are being moved. Try again shortly."},
                                           RejectedCase{"ServiceUnreachable", true, false, nullptr,
                                                        "Could not validate the account session."}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthScreenTest, CallbackThatCannotStoreTheSessionStops) {
    Client client("/pages/auth/login");
    // The store's folder becomes a plain file: every write fails from now on.
    const std::string configFolder = client.folder + "/config";
    // Done after the client is built, so that its store opens normally first. The folder has to be
    // removed before a file can take its name, and with a file there, `config/state.json` can't be
    // written.
    std::filesystem::remove_all(configFolder);
    std::ofstream(configFolder) << "not a folder";

    arriveAt(client, "/auth/callback?token=some-token&refresh_token=some-refresh");
    CallbackModel model(client.context);
    EXPECT_TRUE(model.failed());
    EXPECT_EQ(model.text(), "Could not save the account session in this browser.");
    // The tokens leave the address even when saving them failed.
    EXPECT_FALSE(historyMentions(client.router, "some-token"));
    drainLoop();
    // A session that couldn't be saved isn't checked with the service either.
    EXPECT_TRUE(requestsTo("/api/").empty());
}

}  // namespace
}  // namespace quillhaven::test
