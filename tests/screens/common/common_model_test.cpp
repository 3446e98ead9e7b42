// What the shared building blocks decide without widgets: copy marks, page counters and tabs kept
// in the route.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/common/copy_marks.hpp"
#include "ui/common/paging.hpp"
#include "ui/common/tab_route.hpp"

using namespace quillhaven;
using namespace quillhaven::ui;
using namespace std::chrono_literals;

namespace {

// Runs the main loop until `done` holds (or a generous limit passes, which fails the test).
bool runUntil(const std::function<bool()>& done) {
    bool expired = false;
    const guint limit = g_timeout_add_seconds(
        10,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(limit);
    return done();
}

TEST(CopyMarks, TheMarkMovesToTheLastCopyAndGoesWithItsButton) {
    CopyMarks marks;
    const auto host = marks.join(), value = marks.join(), other = marks.join();
    ASSERT_NE(host, value);
    int changes = 0;
    marks.signalChanged().connect([&] { ++changes; });

    marks.mark(host, 60s);
    EXPECT_TRUE(marks.isMarked(host));
    marks.mark(value, 60s);
    EXPECT_FALSE(marks.isMarked(host));
    EXPECT_TRUE(marks.isMarked(value));
    EXPECT_EQ(changes, 2);

    marks.clear(host);  // not its mark any more: nothing happens
    marks.leave(other);
    EXPECT_TRUE(marks.isMarked(value));
    EXPECT_TRUE(marks.timing());
    EXPECT_EQ(changes, 2);

    marks.leave(value);  // the marked button goes, and its timer with it
    EXPECT_FALSE(marks.isMarked(value));
    EXPECT_FALSE(marks.timing());
    EXPECT_EQ(changes, 3);
}

TEST(CopyMarks, TheTimeOfAMarkIsItsOwnAndNothingWaitsAtRest) {
    CopyMarks marks;
    const auto first = marks.join(), second = marks.join();
    EXPECT_FALSE(marks.timing());

    marks.mark(first, 10ms);
    ASSERT_TRUE(runUntil([&] { return !marks.isMarked(first); }));
    EXPECT_FALSE(marks.timing());

    // The first button's short time runs out while the mark is on the second: it stays there.
    marks.mark(first, 10ms);
    marks.mark(second, 60s);
    bool later = false;
    g_timeout_add(
        100,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &later);
    ASSERT_TRUE(runUntil([&] { return later; }));
    EXPECT_TRUE(marks.isMarked(second));

    // Copying again starts the time afresh.
    marks.mark(second, 10ms);
    ASSERT_TRUE(runUntil([&] { return !marks.isMarked(second); }));
    EXPECT_FALSE(marks.timing());
}

TEST(Paging, CounterAndButtons) {
    const struct {
        long page, pages;
        const char* text;
        bool previous, next;
    } cases[] = {
        {1, 1, "Page 1 of 1", false, false},  {1, 0, "Page 1 of 1", false, false},  // never fewer than one page
        {1, -3, "Page 1 of 1", false, false}, {1, 4, "Page 1 of 4", false, true},  {2, 4, "Page 2 of 4", true, true},
        {4, 4, "Page 4 of 4", true, false},   {6, 4, "Page 6 of 4", true, false},  // past the end: only back
        {0, 4, "Page 0 of 4", false, true},
    };
    for (const auto& c : cases) {
        const Paging paging{c.page, c.pages};
        SCOPED_TRACE(c.text);
        EXPECT_EQ(paging.text(), c.text);
        EXPECT_EQ(paging.hasPrevious(), c.previous);
        EXPECT_EQ(paging.hasNext(), c.next);
    }
}

TEST(TabRoute, TheRouteNamesTheTabAndChoosingOneKeepsTheRest) {
    const TabRoute tabs("tab", {"keys", "webhooks", "sandbox", "sms"});
    const std::pair<const char*, const char*> shown[] = {
        {"/apps/developers", "keys"},
        {"/apps/developers?tab=sms", "sms"},
        {"/apps/developers?tab=SMS", "keys"},  // values are exact
        {"/apps/developers?tab=billing", "keys"},
        {"/apps/developers?tab=", "keys"},
        {"/apps/developers?page=2&tab=sandbox", "sandbox"},
    };
    for (const auto& [route, tab] : shown) EXPECT_EQ(tabs.tabOf(Route::parse(route)), tab) << route;

    EXPECT_EQ(tabs.routeTo(Route::parse("/apps/developers"), "webhooks"), "/apps/developers?tab=webhooks");
    EXPECT_EQ(tabs.routeTo(Route::parse("/apps/developers?q=a%20b&tab=keys#top"), "sms"),
              "/apps/developers?q=a%20b&tab=sms");
    EXPECT_THROW(TabRoute("tab", {}), std::invalid_argument);
}

}  // namespace
