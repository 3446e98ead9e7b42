/*
 * Pins how a URL path becomes a screen, how a route's query is parsed, changed and written back,
 * and how a Router keeps its history. The lookup tests compare resolveRoute and routeTable with
 * fixed expectations, so adding or renaming a route means editing them too. The Route and
 * percent-coding tests compare exact text, which makes the escaping rules part of what is checked.
 * The Router test is one sequence: its steps build on the history left by earlier ones, and a
 * single counter adds up the change signals.
 */
#include "ui/core/router.hpp"

#include <gtest/gtest.h>

using namespace quillhaven;

// Matching is exact once escapes are decoded: another case, a trailing slash or a trailing %20
// misses and gives the entry page instead of an error. A parent such as /pages/auth is not a route
// just because longer paths start with it.
TEST(ResolveRoute, EveryRouteAndTheFallbacks) {
    const struct {
        const char* path;
        Screen screen;
    } cases[] = {
        {"/", Screen::Entry},
        {"", Screen::Entry},
        {"/index.html", Screen::Entry},
        {"/pages/auth/login", Screen::Login},
        {"/pages/auth/register", Screen::Register},
        {"/verify-email", Screen::VerifyEmail},
        {"/auth/callback", Screen::AuthCallback},
        {"/apps/dashboard", Screen::Dashboard},
        {"/apps/mail", Screen::Mail},
        {"/apps/sent", Screen::Sent},
        {"/apps/templates", Screen::Templates},
        {"/apps/bulk-send", Screen::BulkSend},
        {"/apps/mailboxes", Screen::Mailboxes},
        {"/apps/domains", Screen::Domains},
        {"/apps/domains/help", Screen::DomainsHelp},  // its own screen, not the domains screen
        {"/apps/senders", Screen::Senders},
        {"/apps/tempo-mail", Screen::TempoMail},
        {"/apps/automations", Screen::Automations},
        {"/apps/developers", Screen::Developers},
        {"/apps/agent", Screen::Agent},
        {"/apps/billing", Screen::Billing},
        {"/apps/account", Screen::Account},
        {"/pages/misc/error-page", Screen::ErrorPage},
        {"/404", Screen::NotFound},
        {"/_not-found", Screen::NotFound},
        // the stored page names themselves
        {"/apps/mail.html", Screen::Mail},
        {"/404.html", Screen::NotFound},
        // percent-escapes are decoded before the lookup
        {"/apps/bulk%2Dsend", Screen::BulkSend},
        {"/apps%2Fdomains%2Fhelp", Screen::DomainsHelp},
        // unknown routes show the entry page
        {"/apps/inbox", Screen::Entry},
        {"/apps/mail/", Screen::Entry},
        {"/apps/domains/help/extra", Screen::Entry},
        {"/APPS/MAIL", Screen::Entry},
        {"/apps/mail%20", Screen::Entry},
        {"/logo.png", Screen::Entry},
        {"/pages/auth", Screen::Entry},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveRoute(c.path).screen, c.screen) << c.path;
}

TEST(ResolveRoute, OnlyAppsRoutesAreFramed) {
    for (const auto& r : routeTable()) EXPECT_EQ(r.framed, r.path.starts_with("/apps/")) << r.path;
    // Fifteen is the number of distinct /apps/ routes, with /apps/domains/help counted apart from
    // /apps/domains. A new framed route has to raise it.
    EXPECT_EQ(std::count_if(routeTable().begin(), routeTable().end(), [](const auto& r) { return r.framed; }), 15);
}

TEST(Route, ParsesAndRebuildsQueries) {
    const Route r = Route::parse("/apps/mail?address_id=3&message_id=12&q=a%20b+c&flag#top");
    EXPECT_EQ(r.path, "/apps/mail");
    EXPECT_EQ(r.param("address_id"), "3");
    // Both %20 and + read as a space inside a query value.
    EXPECT_EQ(r.param("q"), "a b c");
    // A key without = is present with an empty value, so has() is what tells it from a missing
    // key. The #top fragment must be cut off first, or the key would be "flag#top".
    EXPECT_TRUE(r.has("flag"));
    EXPECT_EQ(r.param("flag"), "");
    EXPECT_FALSE(r.has("compose"));
    // The parsed queries are compared, not the text, because a space can be written in two ways.
    EXPECT_EQ(Route::parse(r.str()).query, r.query);
    EXPECT_EQ(Route::parse("?x=1").path, "/");
}

// The key keeps its first position and later duplicates go: tab=a&page=2&tab=c with tab set to b
// becomes tab=b&page=2. The new value is escaped, so its & and = cannot split the query.
TEST(Route, WithSetsOneParameterAndKeepsTheRest) {
    const struct {
        const char* route;
        const char* key;
        const char* value;
        const char* expected;
    } cases[] = {
        {"/apps/developers", "tab", "keys", "/apps/developers?tab=keys"},
        {"/apps/developers?tab=keys", "tab", "sms", "/apps/developers?tab=sms"},
        {"/apps/sent?page=2&tab=a&q=x", "tab", "b", "/apps/sent?page=2&tab=b&q=x"},  // in its place
        {"/apps/sent?tab=a&page=2&tab=c", "tab", "b", "/apps/sent?tab=b&page=2"},    // one value left
        {"/apps/mail?q=a%20b", "page", "3", "/apps/mail?q=a%20b&page=3"},
        {"/apps/mail", "q", "a&b=c", "/apps/mail?q=a%26b%3Dc"},
    };
    for (const auto& c : cases) EXPECT_EQ(Route::parse(c.route).with(c.key, c.value).str(), c.expected) << c.route;
}

TEST(PercentEncode, EscapesSlashesAndColons) {
    EXPECT_EQ(percentEncodeComponent("http://127.0.0.1:5000/auth/callback?state=a b"),
              "http%3A%2F%2F127.0.0.1%3A5000%2Fauth%2Fcallback%3Fstate%3Da%20b");
    EXPECT_EQ(percentDecode("%zz%4"), "%zz%4");  // broken escapes stay as typed
}

TEST(Router, NavigateAddsEntriesReplaceDoesNot) {
    Router router("/");
    int changes = 0;
    router.signalChanged().connect([&] { ++changes; });
    router.replace("/apps/mail");
    // The starting "/" is gone, since replace overwrites the current entry.
    EXPECT_EQ(router.history(), (std::vector<std::string>{"/apps/mail"}));
    router.navigate("/apps/sent");
    router.navigate("/apps/templates?x=1");
    EXPECT_EQ(router.history().size(), 3u);
    EXPECT_EQ(router.current().path, "/apps/templates");
    EXPECT_TRUE(router.back());
    EXPECT_EQ(router.current().path, "/apps/sent");
    router.navigate("/apps/account");  // drops the forward entry
    EXPECT_EQ(router.history(), (std::vector<std::string>{"/apps/mail", "/apps/sent", "/apps/account"}));
    EXPECT_FALSE(router.forward());
    EXPECT_TRUE(router.back());
    EXPECT_TRUE(router.back());
    EXPECT_FALSE(router.back());
    // Seven counts one replace, three navigations and three successful back steps. The refused
    // forward and the last refused back emit nothing.
    EXPECT_EQ(changes, 7);
}
