/*
 * Checks the navigation rules as plain functions, one table of cases per rule, and then a
 * FrameModel working with a router, store, event bus and API client against a fake local server.
 * The fixture owns those parts and is built anew for a test, but a test that loops over cases
 * shares it between them and has to reset what the previous case left. User lookups finish only
 * while the run loop turns, so those tests run it until a condition holds, or for a while to show
 * that nothing more happens. Routing, by contrast, is checked straight after the call.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_server.hpp"
#include "run_loop.hpp"
#include "ui/core/analytics.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/events.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/preferences.hpp"
#include "ui/core/records.hpp"
#include "ui/core/router.hpp"
#include "ui/frame/frame_model.hpp"
#include "ui/frame/nav.hpp"

using namespace quillhaven;
using test::RecordedRequest;
using test::Reply;

namespace {

// Takes the first branch in navigation order. The caller keeps a reference into the data behind
// nav::navigation(), so that data has to outlive the call.
const nav::NavItem& developersBranch() {
    for (const auto& group : nav::navigation())
        for (const auto& item : group.items)
            if (item.isBranch()) return item;
    throw std::logic_error("no branch in the navigation");
}

}  // namespace

// A workspace route matches as a whole or when "/" follows it, so a bare prefix comparison would
// wrongly accept "/apps/mailx". Starting with "/apps/" is not enough either: "/apps/" itself has
// no frame.
TEST(Nav, FramedRoutes) {
    const struct {
        const char* path;
        bool framed;
    } cases[] = {
        {"/apps/mail", true},
        {"/apps/domains/help", true},
        {"/apps/bulk-send", true},
        {"/apps/agent", true},
        {"/apps/mail/", true},            // continues a workspace route after "/"
        {"/apps/developers/keys", true},  //
        {"/apps/mailx", false},           // a longer word is not a continuation
        {"/apps/mail-archive", false},
        {"/apps", false},
        {"/apps/", false},
        {"/", false},
        {"/pages/auth/login", false},
        {"/auth/callback", false},
        {"/verify-email", false},
        {"/404", false},
    };
    for (const auto& c : cases) EXPECT_EQ(nav::isFramed(c.path), c.framed) << c.path;
}

TEST(Nav, EveryTargetIsAWorkspaceScreen) {
    for (const auto& group : nav::navigation())
        for (const auto& item : group.items) {
            std::vector<std::string_view> targets;
            // A branch is judged by its children's targets; its own target is not looked at.
            if (item.isBranch())
                for (const auto& child : item.children) targets.push_back(child.target);
            else
                targets.push_back(item.target);
            for (std::string_view target : targets) {
                const Route route = Route::parse(target);
                // The frame decision is reached in two ways, from the path and from the route's
                // info, and a menu target has to satisfy both. Parsing comes first because targets
                // may carry a query, while isFramed() takes the path alone.
                EXPECT_TRUE(nav::isFramed(route.path)) << target;
                EXPECT_TRUE(route.info().framed) << target;
            }
        }
}

// Equality is needed here rather than the looser prefix rule of isFramed(). With prefixes,
// "/apps/domains" would light up on the help screen together with "/apps/domains/help". A trailing
// slash is therefore enough to make an item inactive.
TEST(Nav, PlainItemIsActiveOnItsExactPath) {
    const struct {
        const char* target;
        const char* current;
        bool active;
    } cases[] = {
        {"/apps/mail", "/apps/mail", true},
        {"/apps/mail", "/apps/mail?address_id=3&message_id=9", true},  // the query is ignored
        {"/apps/domains", "/apps/domains/help", false},
        {"/apps/domains/help", "/apps/domains/help", true},
        {"/apps/mail", "/apps/mailboxes", false},
        {"/apps/mail", "/apps/mail/", false},
        {"/apps/dashboard", "/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nav::isItemActive(c.target, Route::parse(c.current)), c.active) << c.target << " on " << c.current;
}

// The target's parameters must be a subset of the current ones, with equal values, and the paths
// must be equal. For "tab=webhooks" on "page=2&tab=webhooks" the one required pair is found, so
// the child is active; an empty "tab=" is present but has a different value.
TEST(Nav, ChildActiveComparesPathAndTheTargetsParameters) {
    const struct {
        const char* target;
        const char* current;
        bool active;
    } cases[] = {
        {"/apps/developers?tab=webhooks", "/apps/developers?tab=webhooks", true},
        {"/apps/developers?tab=webhooks", "/apps/developers?tab=webhooks&page=2", true},  // extra parameter
        {"/apps/developers?tab=webhooks", "/apps/developers?page=2&tab=webhooks", true},  // any order
        {"/apps/developers?tab=webhooks", "/apps/developers?tab=keys", false},
        {"/apps/developers?tab=webhooks", "/apps/developers", false},
        {"/apps/developers?tab=webhooks", "/apps/developers?tab=", false},
        {"/apps/developers?tab=webhooks", "/apps/developers/other?tab=webhooks", false},
        {"/apps/developers?tab=webhooks", "/apps/sent?tab=webhooks", false},
        {"/apps/developers?tab=sms&x=1", "/apps/developers?tab=sms", false},  // every target parameter counts
        {"/apps/developers", "/apps/developers", true},                       // no query: the path alone
        {"/apps/developers", "/apps/developers?tab=keys", true},              // ...and any query
    };
    for (const auto& c : cases)
        EXPECT_EQ(nav::isChildActive(c.target, Route::parse(c.current)), c.active) << c.target << " on " << c.current;
}

TEST(Nav, BranchActiveAndOpenState) {
    // The override rows are keyed by "Developers", so they take effect only while the first branch
    // carries that label.
    const auto& branch = developersBranch();
    using Overrides = std::map<std::string, bool, std::less<>>;
    const struct {
        const char* current;
        Overrides overrides;
        bool active;
        bool open;
    } cases[] = {
        {"/apps/developers?tab=webhooks&page=2", {}, true, true},
        {"/apps/developers?tab=sms", {}, true, true},
        {"/apps/developers", {}, false, false},  // no tab: closed until the user opens it
        {"/apps/developers", {{"Developers", true}}, false, true},
        {"/apps/developers?tab=keys", {{"Developers", false}}, true, false},  // the user's choice wins
        {"/apps/mail", {{"Other", true}}, false, false},                      // another branch's override
    };
    for (const auto& c : cases) {
        const Route route = Route::parse(c.current);
        // A branch is active through its children. "/apps/developers" without a tab satisfies none
        // of them, so the branch is inactive although the path belongs to it.
        const bool active = nav::isBranchActive(branch, route);
        EXPECT_EQ(active, c.active) << c.current;
        // An override stored under this label decides; without one the active state does. With
        // {"Other", true} on the mail screen no entry fits, so the inactive branch stays closed.
        EXPECT_EQ(nav::branchOpen(branch.label, c.overrides, active), c.open) << c.current;
    }
}

// The title comes from one path segment. Known segments have a fixed title, as "mail" gives
// "Inbox"; an unknown one is percent-decoded, split at hyphens and capitalised, so
// "%C3%A9t%C3%A9-plan" becomes "été-plan" and then "Été Plan". Capitalising has to work on
// characters, since "é" takes two bytes.
TEST(Nav, HeaderTitles) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/apps/mail", "Inbox"},
        {"/apps/templates", "Email templates"},
        {"/apps/developers", "Developer tools"},
        {"/apps/bulk-send", "Bulk send"},
        {"/apps/agent", "Quillhaven Agent"},
        {"/apps/domains/help", "Help"},
        {"/apps/tempo-mail", "Tempo Mail"},
        {"/apps/some-new-page", "Some New Page"},
        {"/apps/sent/", "Sent mail"},  // the last non-empty segment
        {"/apps//account//", "Account settings"},
        {"/", "Inbox"},  // no segment counts as "mail"
        {"", "Inbox"},
        {"/apps/%C3%A9t%C3%A9-plan", "Été Plan"},
    };
    for (const auto& c : cases) EXPECT_EQ(nav::headerTitle(c.path), c.title) << c.path;
}

// Initials are the upper-cased first characters of at most the first two words, so "juma bakari
// salim" gives "JB". Tabs and newlines separate words just as spaces do, and blank input gives an
// empty string. The accented names fail if a byte is taken for a character.
TEST(Nav, Initials) {
    const struct {
        const char* name;
        const char* initials;
    } cases[] = {
        {"  Amina   Mwakyusa  ", "AM"}, {"Quillhaven account", "QA"}, {"amina", "A"}, {"juma bakari salim", "JB"},
        {"\tÉlodie\n ñuñez", "ÉÑ"},     {"ĳssel ørsted", "ĲØ"},       {"", ""},       {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(nav::initials(c.name), c.initials) << '"' << c.name << '"';
}

// An empty string counts as missing, just like an absent value. The contact line prefers the email
// and falls back to the phone number, then to nothing.
TEST(Nav, DisplayNameAndContactLineFallbacks) {
    // Wraps the user in an optional so that a row can also hold std::nullopt, the case where no
    // user is known.
    auto user = [](std::optional<std::string> name, std::optional<std::string> email,
                   std::optional<std::string> phone) {
        CurrentUser u;
        u.name = std::move(name);
        u.email = std::move(email);
        u.phone_number = std::move(phone);
        return std::optional<CurrentUser>(u);
    };
    const struct {
        std::optional<CurrentUser> user;
        const char* name;
        const char* contact;
    } cases[] = {
        {std::nullopt, "Quillhaven account", ""},
        {user("Amina Mwakyusa", "amina@example.co.tz", "+255700000001"), "Amina Mwakyusa", "amina@example.co.tz"},
        {user(std::nullopt, std::nullopt, "+255700000001"), "Quillhaven account", "+255700000001"},
        {user("", "", "+255700000001"), "Quillhaven account", "+255700000001"},
        {user("Juma", std::nullopt, std::nullopt), "Juma", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nav::displayName(c.user), c.name);
        EXPECT_EQ(nav::contactLine(c.user), c.contact);
    }
}

namespace {

std::string freshStorePath() {
    return test::temporaryFolder("qh-frame") + "/state.json";
}

// Writes the calls down as text in the order they arrive, so one vector comparison checks both
// their content and their order. It keeps only a reference to the store, which must outlive it.
struct RecordingTracker : AnalyticsTracker {
    explicit RecordingTracker(KeyValueStore& store) : store(store) {}
    void identify(const std::string& id) override { calls.push_back("identify " + id); }
    void clearIdentity() override {
        // The token is read at the moment of the call, which turns the order of two sign-out steps
        // into text a test can compare.
        calls.push_back(std::string("clearIdentity") + (store.get(kTokenKey) ? " (signed in)" : " (signed out)"));
    }
    KeyValueStore& store;
    std::vector<std::string> calls;
};

// The member order matters: C++ builds them from top to bottom, and the API client needs the
// server's address, the store and the router, while the context needs all of the parts above it.
// Destruction runs the other way, so the users go before what they refer to.
class FrameModelTest : public ::testing::Test {
protected:
    // Both tokens go in through the API client, as a real session would. "access-1" is the value
    // later expected in the request header.
    void signIn() { api.storeSession({{"token", "access-1"}, {"refresh_token", "refresh-1"}}); }
    std::size_t meRequests() const { return server.count("/api/auth/me"); }

    Reply meReply{200, R"({"success":true,"data":{"id":42,"name":"Amina Mwakyusa","email":"amina@example.co.tz"}})"};
    // The handler copies meReply when a request arrives, whatever its path, so a test changes the
    // answer by assigning meReply before the lookup starts.
    test::FakeServer server{[this](const RecordedRequest&) { return meReply; }};
    KeyValueStore store{freshStorePath()};
    Router router{"/apps/mail?address_id=3"};
    ApiClient api{server.baseUrl(), store, &router};
    EventBus events;
    Preferences preferences{store};
    AppContext context{api, router, store, events, preferences};
    RecordingTracker tracker{store};
};

}  // namespace

TEST_F(FrameModelTest, ComposeRaisesTheEventOnlyOnTheInboxPath) {
    const struct {
        const char* route;
        bool raises;
    } cases[] = {
        {"/apps/mail?address_id=3", true}, {"/apps/mail", true},
        {"/apps/mail?compose=1", true},    {"/apps/mail/", false},
        {"/apps/mailboxes", false},        {"/apps/sent?page=2", false},
    };
    for (const auto& c : cases) {
        // Replacing instead of navigating sets up the case without adding a history entry.
        router.replace(c.route);
        FrameModel model(context, tracker);
        int raised = 0;
        // The subscription is declared after the counter it captures, so it is destroyed first and
        // no handler of an earlier case is left pointing at a dead variable.
        Subscription sub = events.onComposeEmail([&raised] { ++raised; });
        const std::size_t historyBefore = router.history().size();
        model.compose();
        // The two outcomes exclude each other. On the inbox path the event alone is raised and the
        // route stays put; elsewhere no event is raised and the request to compose travels in the
        // new route's query.
        EXPECT_EQ(raised, c.raises ? 1 : 0) << c.route;
        if (c.raises) {
            // Compared with the case after parsing and printing, so the check does not depend on
            // str() giving back the exact input text.
            EXPECT_EQ(router.current().str(), Route::parse(c.route).str()) << c.route;
            EXPECT_EQ(router.history().size(), historyBefore) << c.route;
        } else {
            EXPECT_EQ(router.current().str(), "/apps/mail?compose=1") << c.route;
            EXPECT_EQ(router.history().size(), historyBefore + 1) << c.route;  // navigates: a new entry
        }
    }
}

TEST_F(FrameModelTest, LookupNamesTheUserAndIdentifiesThemOnce) {
    // The token has to be stored before the model is built, because nothing later in the test asks
    // for a lookup.
    signIn();
    FrameModel model(context, tracker);
    int changes = 0;
    // Connecting after construction is early enough: the reply is handled only once the loop runs,
    // in the wait below.
    model.signalChanged().connect([&changes] { ++changes; });
    ASSERT_TRUE(test::runUntil([&] { return model.user().has_value(); }));
    EXPECT_EQ(model.displayName(), "Amina Mwakyusa");
    EXPECT_EQ(model.contactLine(), "amina@example.co.tz");
    EXPECT_EQ(model.initials(), "AM");
    // At least one change is required, but the number of notifications per lookup is left open.
    EXPECT_GE(changes, 1);
    EXPECT_EQ(tracker.calls, std::vector<std::string>{"identify 42"});
    ASSERT_EQ(meRequests(), 1u);
    EXPECT_EQ(server.requests().front().header("authorization"), "Bearer access-1");

    // Moving between workspace screens does not look the user up again.
    router.navigate("/apps/sent");
    router.navigate("/apps/developers?tab=keys");
    // Gives an unwanted second request time to reach the server before the count is checked.
    test::runFor(50);
    EXPECT_EQ(meRequests(), 1u);
}

TEST_F(FrameModelTest, FailedOrSkippedLookupKeepsTheFallbacks) {
    const struct {
        const char* what;
        bool token;
        Reply reply;
    } cases[] = {
        {"service error", true, {500, R"({"success":false,"message":"Server exploded"})"}},
        {"not found", true, {404, ""}},
        {"not JSON", true, {200, "<html>", "text/html"}},
        {"no token stored", false, {}},
    };
    for (const auto& c : cases) {
        // The fixture lives through the whole loop, so the session and the tracker's calls are
        // reset per case, and requests are counted from a starting value.
        api.clearSession();
        if (c.token) signIn();
        meReply = c.reply;
        const std::size_t before = meRequests();
        tracker.calls.clear();
        FrameModel model(context, tracker);
        if (c.token) {
            // A failed lookup never sets the user, so there is no value to wait for. The wait ends
            // when the request has arrived and the server has no reply in flight.
            ASSERT_TRUE(test::runUntil([&] { return meRequests() == before + 1 && server.inFlight() == 0; })) << c.what;
        }
        // The client still needs loop time to handle the finished reply. Without a token, this is
        // the time in which a wrongly started request would show up.
        test::runFor(50);
        // Exactly one request with a token also means that a failed lookup is not repeated.
        EXPECT_EQ(meRequests(), before + (c.token ? 1 : 0)) << c.what;
        EXPECT_FALSE(model.user().has_value()) << c.what;
        EXPECT_EQ(model.displayName(), "Quillhaven account") << c.what;
        EXPECT_EQ(model.contactLine(), "") << c.what;
        EXPECT_EQ(model.initials(), "QA") << c.what;
        EXPECT_TRUE(tracker.calls.empty()) << c.what;
        EXPECT_EQ(router.current().path, "/apps/mail") << c.what;  // nothing else happens
    }
}

TEST_F(FrameModelTest, SignOutClearsIdentityThenSessionAndReplacesTheRoute) {
    signIn();
    router.navigate("/apps/billing");
    FrameModel model(context, tracker);
    ASSERT_TRUE(test::runUntil([&] { return model.user().has_value(); }));
    // Both counts are taken after the lookup has finished, so any difference below comes from
    // signing out.
    const std::size_t requests = server.requests().size();
    const std::size_t history = router.history().size();

    model.signOut();
    test::runFor(50);

    // "(signed in)" shows that the token was still stored when the identity was cleared. The
    // reverse order would log "(signed out)".
    EXPECT_EQ(tracker.calls, (std::vector<std::string>{"identify 42", "clearIdentity (signed in)"}));
    EXPECT_FALSE(api.getToken().has_value());
    EXPECT_FALSE(store.get(kRefreshTokenKey).has_value());
    EXPECT_EQ(router.current().str(), "/pages/auth/login");
    EXPECT_EQ(router.history().size(), history);    // replaced, not added
    EXPECT_EQ(server.requests().size(), requests);  // nothing sent
}

// The model keeps two separate states: whether the docked sidebar is expanded, and whether the
// narrow window's panel is open. The width decides which of them the toggle changes.
TEST_F(FrameModelTest, SidebarModeFollowsTheWidthAndTheToggle) {
    FrameModel model(context, tracker);
    // Before any width is reported the model counts as wide, with the sidebar expanded.
    EXPECT_TRUE(model.docked());
    EXPECT_TRUE(model.sidebarExpanded());
    EXPECT_FALSE(model.panelOpen());

    model.setWindowWidth(1300);
    model.toggleSidebar();  // wide: expanded <-> icon strip
    EXPECT_FALSE(model.sidebarExpanded());
    EXPECT_FALSE(model.panelOpen());

    model.setWindowWidth(1200);  // narrow: the closed panel replaces the docked sidebar
    EXPECT_FALSE(model.docked());
    EXPECT_FALSE(model.panelOpen());
    model.toggleSidebar();  // narrow: the panel opens, the docked state is kept for later
    EXPECT_TRUE(model.panelOpen());
    EXPECT_FALSE(model.sidebarExpanded());

    model.open("/apps/senders");  // choosing an item closes the panel
    EXPECT_EQ(router.current().path, "/apps/senders");
    EXPECT_FALSE(model.panelOpen());

    model.toggleSidebar();
    model.closePanel();  // dismissed
    EXPECT_FALSE(model.panelOpen());

    // Opens the panel again so that widening the window has something to close.
    model.toggleSidebar();
    model.setWindowWidth(1280);  // wide again: no panel, and none when narrow once more
    EXPECT_TRUE(model.docked());
    EXPECT_FALSE(model.panelOpen());
    // One less than the width above, which was still docked: the switch lies between 1279 and
    // 1280.
    model.setWindowWidth(1279);
    EXPECT_FALSE(model.panelOpen());
}

TEST_F(FrameModelTest, BranchOverridesLastWhileTheFrameLives) {
    router.replace("/apps/developers?tab=webhooks&page=2");
    FrameModel model(context, tracker);
    // Without an override the branch follows the route: the webhooks child is active despite the
    // extra page parameter.
    EXPECT_TRUE(model.isBranchOpen("Developers"));

    // Being opened by the route is not remembered. The new route activates no child, so the branch
    // closes by itself.
    router.navigate("/apps/developers");
    EXPECT_FALSE(model.isBranchOpen("Developers"));
    model.setBranchOpen("Developers", true);
    EXPECT_TRUE(model.isBranchOpen("Developers"));

    model.setBranchOpen("Developers", false);
    router.navigate("/apps/developers?tab=keys");  // active, but the user closed it
    EXPECT_FALSE(model.isBranchOpen("Developers"));

    // Built on the same route, where the keys child is active. It opens, which shows that the
    // choice to close belonged to the other model and was not saved in the shared preferences or
    // store.
    FrameModel fresh(context, tracker);  // a new frame starts without overrides
    EXPECT_TRUE(fresh.isBranchOpen("Developers"));
}

TEST_F(FrameModelTest, HeaderTitleFollowsTheRoute) {
    FrameModel model(context, tracker);
    EXPECT_EQ(model.title(), "Inbox");
    int changes = 0;
    model.signalChanged().connect([&changes] { ++changes; });
    router.navigate("/apps/domains/help");
    // Exactly one change can be expected because nobody is signed in, so no lookup result adds a
    // notification of its own.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.title(), "Help");
}

TEST_F(FrameModelTest, FrameLeftDuringTheLookupIsNeverResumed) {
    signIn();
    // The delay leaves a gap between the request reaching the server and its reply, in which the
    // model can be destroyed.
    meReply.delayMs = 200;
    {
        FrameModel model(context, tracker);
        ASSERT_TRUE(test::runUntil([&] { return meRequests() == 1; }));
    }
    // Runs well past the delay of 200, so the reply comes while the model is gone. Had the lookup
    // carried on, the tracker, which outlives the model, would hold an "identify" call.
    test::runFor(400);
    EXPECT_TRUE(tracker.calls.empty());
}
