#include <gtest/gtest.h>

#include <regex>

#include "auth_fixture.hpp"
#include "ui/auth/callback_model.hpp"
#include "ui/auth/sso_listener.hpp"
#include "run_loop.hpp"

namespace quillhaven::test {
namespace {

// The browser side of a sign-on: what the app opened, and where the service must send it back.
struct Opened {
    std::vector<std::string> addresses;
    // Needs at least one recorded address, since back() on an empty vector is undefined. The value
    // comes back decoded, ready to be used as a URL.
    std::string returnAddress() const {
        const Route route = Route::parse(addresses.back());
        return route.param("continue").value_or("");
    }
    // Replaces the whole query, the state included: ".../auth/callback?state=ab" with "token=t"
    // gives ".../auth/callback?token=t". Tests that want the state must put it in themselves.
    std::string callback(const std::string& query) const {
        const std::string base = returnAddress();
        return base.substr(0, base.find('?')) + "?" + query;
    }
    std::string state() const { return Route::parse(returnAddress()).param("state").value_or(""); }
};

class SignOnTest : public AuthScreenTest {
protected:
    // The order of these members matters: signOn uses the client and records into opened, so it is
    // built last and destroyed first.
    Client client{"/pages/auth/login"};
    Opened opened;
    HeronSignOn signOn{client.api.baseUrl(), client.router,
                       [this](const std::string& address) { opened.addresses.push_back(address); }};
};

TEST_F(SignOnTest, OpensTheServiceWithAnEncodedLoopbackReturnAddress) {
    signOn.begin();
    ASSERT_EQ(opened.addresses.size(), 1u);
    // The return address is itself a parameter value, so its ":", "/", "?" and "=" must be encoded
    // to stay apart from the outer query.
    const std::string expectedStart = standin().baseUrl() +
                                      "/api/auth/heron-accounts?continue=http%3A%2F%2F127.0.0.1%3A" +
                                      std::to_string(signOn.port()) + "%2Fauth%2Fcallback%3Fstate%3D";
    EXPECT_TRUE(opened.addresses[0].starts_with(expectedStart)) << opened.addresses[0];
    EXPECT_TRUE(std::regex_match(opened.state(), std::regex("[0-9a-f]{64}"))) << opened.state();

    // Starting again gives a new secret and retires the old listener.
    const std::string firstState = opened.state();
    // Built before the second begin(), because afterwards the helpers would describe the new
    // listener.
    const std::string firstCallback = opened.callback("state=" + firstState + "&token=t");
    signOn.begin();
    EXPECT_NE(opened.state(), firstState);
    // Any result but 200 will do: the old port may refuse the connection, which fetch reports as
    // status 0.
    EXPECT_NE(fetch("GET", firstCallback).status, 200u) << "the first secret still works";
    drainLoop();
    EXPECT_EQ(client.router.current().str(), "/pages/auth/login");
}

TEST_F(SignOnTest, RefusesAnythingButItsOwnCallbackAndKeepsListening) {
    signOn.begin();
    const std::string state = opened.state();
    // In order: no state, a wrong state of the right length, one character short, the wrong method
    // and the wrong path. The last two carry the right state and still get 404. All five go to one
    // listener, so a refusal must not end it.
    const struct {
        const char* method;
        std::string url;
        unsigned status;
    } refused[] = {
        {"GET", opened.callback("token=stolen"), 400},
        {"GET", opened.callback("state=" + std::string(64, '0') + "&token=stolen"), 400},
        {"GET", opened.callback("state=" + state.substr(1) + "&token=stolen"), 400},
        {"POST", opened.callback("state=" + state + "&token=stolen"), 404},
        {"GET", "http://127.0.0.1:" + std::to_string(signOn.port()) + "/favicon.ico?state=" + state, 404},
    };
    for (const auto& r : refused) {
        const Fetched answer = fetch(r.method, r.url);
        EXPECT_EQ(answer.status, r.status) << r.method << ' ' << r.url;
        EXPECT_TRUE(signOn.listening());
    }
    drainLoop();
    EXPECT_EQ(client.router.current().str(), "/pages/auth/login");
}

TEST_F(SignOnTest, AcceptsItsCallbackOnceWithoutShowingTheTokens) {
    signOn.begin();
    // The token holds an encoded plus sign. It must arrive as "access+one", neither left encoded
    // nor turned into a space.
    const std::string url =
        opened.callback("state=" + opened.state() + "&token=access%2Bone&refresh_token=refresh-one");
    int returned = 0;
    signOn.signalReturned().connect([&] { ++returned; });

    const Fetched page = fetch("GET", url);
    EXPECT_EQ(page.status, 200u);
    EXPECT_NE(page.body.find(HeronSignOn::kBrowserPage), std::string::npos);
    // The tokens are in the address, but the page shown must not repeat them.
    EXPECT_EQ(page.body.find("access"), std::string::npos);
    EXPECT_EQ(page.body.find("refresh-one"), std::string::npos);

    // The page may be answered before the navigation happens, so the route is waited for, and so
    // is the end of listening below.
    ASSERT_TRUE(runUntil([&] { return client.router.current().path == "/auth/callback"; }));
    EXPECT_EQ(client.router.current().param("token"), "access+one");
    EXPECT_EQ(client.router.current().param("refresh_token"), "refresh-one");
    EXPECT_EQ(client.router.history().size(), 2u) << "the callback is a normal navigation";
    EXPECT_EQ(returned, 1);

    ASSERT_TRUE(runUntil([&] { return !signOn.listening(); }));
    EXPECT_EQ(fetch("GET", url).status, 0u) << "a replay finds nobody listening";
}

TEST_F(SignOnTest, AProviderRefusalReturnsToTheSignInScreen) {
    signOn.begin();
    const Fetched page = fetch("GET", opened.callback("state=" + opened.state() + "&error=access_denied"));
    EXPECT_EQ(page.status, 200u);
    // The test starts on the sign-in path already, so waiting for that path would succeed at once;
    // the history length shows the new navigation.
    ASSERT_TRUE(runUntil([&] { return client.router.history().size() == 2; }));
    EXPECT_EQ(client.router.current().str(), "/pages/auth/login?error=access_denied");
}

TEST_F(AuthScreenTest, SignOnGivesUpAfterItsLifetime) {
    Client client("/pages/auth/login");
    // Builds its own HeronSignOn to pass a lifetime of one millisecond; the fixture's object uses
    // the default.
    HeronSignOn signOn(
        client.api.baseUrl(), client.router, [](const std::string&) {}, std::chrono::milliseconds(1));
    signOn.begin();
    // Still true after so short a lifetime, because the loop has not run since begin().
    EXPECT_TRUE(signOn.listening());
    ASSERT_TRUE(runUntil([&] { return !signOn.listening(); }));
}

// The whole way round: the app opens the service's sign-on page, the user continues there, the
// service sends the browser back to the loopback listener, and the callback screen signs in.
TEST_F(SignOnTest, SignsInThroughTheServiceSignOnPage) {
    signOn.begin();
    const std::string signOnPath = opened.addresses[0].substr(standin().baseUrl().size());
    const auto page = standin().get(signOnPath);
    ASSERT_EQ(page.status, 200u);

    // Plays the user pressing continue on the page. The return address is encoded again because it
    // travels as a form value.
    const auto continued = standin().request("POST", "/api/auth/heron-accounts",
                                             "continue=" + percentEncodeComponent(opened.returnAddress()),
                                             "application/x-www-form-urlencoded");
    // Integer division accepts any redirect: 302 / 100 is 3. The redirect is then followed by hand
    // with fetch.
    ASSERT_EQ(continued.status / 100, 3u) << continued.body;
    const Fetched back = fetch("GET", continued.location);
    ASSERT_EQ(back.status, 200u);

    ASSERT_TRUE(runUntil([&] { return client.router.current().path == "/auth/callback"; }));
    CallbackModel callback(client.context);
    // Checked as soon as the model exists, before the loop runs again: the tokens must already be
    // gone from the history.
    for (const auto& entry : client.router.history()) EXPECT_EQ(entry.find("token="), std::string::npos) << entry;
    ASSERT_TRUE(runUntil([&] { return client.router.current().path == "/apps/mail"; }));
    EXPECT_FALSE(client.api.getToken().value_or("").empty());
    EXPECT_FALSE(client.store.get(kRefreshTokenKey).value_or("").empty());
}

}  // namespace
}  // namespace quillhaven::test
