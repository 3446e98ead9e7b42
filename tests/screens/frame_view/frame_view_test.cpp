/*
 * Tests the workspace frame alone in a plain window and then inside the host's main window. The
 * first two tests look at width, the side panel and keyboard focus. The others move the router and
 * check whether the main window keeps, drops or recreates the frame and the screen inside it.
 * Simple label screens show the route they were built for, which makes a kept screen and a rebuilt
 * one easy to tell apart.
 */
#include "ui/frame/frame_view.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>

#include "display_helpers.hpp"
#include "display_ready.hpp"
#include "host/main_window.hpp"
#include "ui/common/query_aware.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/events.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/preferences.hpp"
#include "ui/core/router.hpp"
#include "client_under_test.hpp"
#include "run_loop.hpp"

using namespace quillhaven;
using test::displayReady;
using test::findNamed;
using test::drainLoop;
using test::runUntil;
using test::sendKey;

namespace {

// No token is stored, so nothing is ever sent to this address.
class FrameViewTest : public ::testing::Test, public quillhaven::testing::ClientUnderTest {
protected:
    // The router starts on a framed route; tests that need another starting point replace it
    // before they create the window.
    FrameViewTest() : ClientUnderTest("/apps/developers?tab=webhooks", "http://127.0.0.1:9") {}
    void SetUp() override {
        if (!displayReady()) GTEST_SKIP() << "no display";
    }
};

// Looks only at the direct children of the window's content widget. Null means that the current
// screen is shown without a frame, which several tests expect.
ui::FrameView* frameOf(host::MainWindow& window) {
    auto* area = dynamic_cast<Gtk::Container*>(window.get_child());
    if (!area) return nullptr;
    for (Gtk::Widget* child : area->get_children())
        if (auto* frame = dynamic_cast<ui::FrameView*>(child)) return frame;
    return nullptr;
}

std::unique_ptr<Gtk::Widget> labelScreen(AppContext& c) {
    return std::make_unique<Gtk::Label>(c.router.current().str());
}

// A screen that follows query changes of its route itself, as a tabbed or paged screen does.
class QueryScreen : public Gtk::Label, public ui::QueryAware {
public:
    explicit QueryScreen(const Route& route) : Gtk::Label(route.str()) { set_name("test-screen"); }
    // The text changes even when the answer is false, so the text alone cannot show whether the
    // screen was rebuilt; the build count and the widget's address do.
    bool takeQuery(const Route& route) override {
        set_text(route.str());
        return route.param("tab") != "rebuild";  // it may still ask to be built again
    }
};

// Builds QueryScreen for the developer tools and a plain label for the rest; counts what it built.
struct CountingFactory {
    int* built;
    std::unique_ptr<Gtk::Widget> operator()(AppContext& c) const {
        ++*built;
        if (c.router.current().path == "/apps/developers") return std::make_unique<QueryScreen>(c.router.current());
        auto screen = labelScreen(c);
        screen->set_name("test-screen");
        return screen;
    }
};

// The screen on show in the window, framed or not.
Gtk::Label* shownScreen(Gtk::Widget& root) {
    // Matches by widget name, not type, since the frame has labels of its own. The first match in
    // depth-first order wins.
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_name() == "test-screen") return label;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root))
        for (Gtk::Widget* child : container->get_children())
            if (Gtk::Label* found = shownScreen(*child)) return found;
    return nullptr;
}

}  // namespace

TEST_F(FrameViewTest, NarrowingTheWindowReplacesTheDockedSidebarByTheClosedPanel) {
    Gtk::Window window;
    ui::FrameView frame(context);
    window.add(frame);
    window.resize(1300, 800);
    window.show_all();
    // Waits for the width as well as the sidebar, because a resize takes effect only as the loop
    // runs. At 1300 the sidebar is docked and at 1200 it is not, so the switch lies between the
    // two.
    ASSERT_TRUE(runUntil([&] { return frame.get_allocated_width() == 1300 && frame.dockedSidebarShown(); }));
    EXPECT_FALSE(frame.panelShown());

    window.resize(1200, 800);
    ASSERT_TRUE(runUntil([&] { return frame.get_allocated_width() == 1200 && !frame.dockedSidebarShown(); }));
    EXPECT_FALSE(frame.panelShown());

    // The header's toggle opens the panel on a narrow window (its keys are the application's,
    // see tests/host), Escape dismisses it.
    auto* toggle = findNamed<Gtk::Button>(frame, "Toggle sidebar");
    ASSERT_NE(toggle, nullptr);
    toggle->clicked();
    EXPECT_TRUE(frame.panelShown());
    EXPECT_TRUE(sendKey(window, GDK_KEY_Escape, GdkModifierType(0)));
    EXPECT_FALSE(frame.panelShown());

    // Widening again must bring back the docked sidebar without reopening the panel.
    window.resize(1300, 800);
    ASSERT_TRUE(runUntil([&] { return frame.dockedSidebarShown(); }));
    EXPECT_FALSE(frame.panelShown());
    // Window and frame are both on the stack, so they are parted before either is destroyed.
    window.remove();
}

TEST_F(FrameViewTest, SkipLinkComesFirstAndMovesFocusIntoTheScreen) {
    Gtk::Window window;
    ui::FrameView frame(context);
    Gtk::Button screenButton("Inside the screen");
    frame.setContent(screenButton);
    window.add(frame);
    window.resize(1300, 800);
    window.show_all();
    ASSERT_TRUE(runUntil([&] { return frame.get_mapped(); }));

    // With no focus at all, one step forward lands on the first widget in the tab order.
    window.unset_focus();
    ASSERT_TRUE(window.child_focus(Gtk::DIR_TAB_FORWARD));
    Gtk::Widget* first = window.get_focus();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_accessible()->get_name(), "Skip to content");

    auto* skip = dynamic_cast<Gtk::Button*>(first);
    ASSERT_NE(skip, nullptr);
    skip->clicked();
    EXPECT_EQ(window.get_focus(), &screenButton);
    // The button is declared after the frame and so is destroyed before it; putting another widget
    // in its place makes the frame let go of it first.
    frame.setContent(*Gtk::make_managed<Gtk::Label>("next"));
    window.remove();
}

TEST_F(FrameViewTest, WindowKeepsOneFrameAcrossWorkspaceScreens) {
    router.replace("/");
    auto window = std::make_unique<host::MainWindow>(context, &labelScreen);
    window->show();
    EXPECT_EQ(frameOf(*window), nullptr);  // the entry page has no frame

    router.navigate("/apps/developers");
    ui::FrameView* frame = frameOf(*window);
    ASSERT_NE(frame, nullptr);
    // An open branch serves as a marker: it survives as long as the frame's model does.
    frame->model().setBranchOpen("Developers", true);

    router.navigate("/apps/sent?page=2");
    router.navigate("/apps/domains/help");
    drainLoop();
    EXPECT_EQ(frameOf(*window), frame);  // the same frame, with its state
    EXPECT_TRUE(frame->model().isBranchOpen("Developers"));

    router.navigate("/apps/unknown-screen");  // shows the entry page, without the frame
    EXPECT_EQ(frameOf(*window), nullptr);
    drainLoop();

    router.replace("/pages/auth/login");
    router.navigate("/apps/developers");
    ui::FrameView* fresh = frameOf(*window);
    ASSERT_NE(fresh, nullptr);
    // The marker is checked instead of the pointer, since a new frame could be allocated at the
    // old one's address.
    EXPECT_FALSE(fresh->model().isBranchOpen("Developers"));  // a new frame starts afresh
    drainLoop();
    window.reset();
    // Runs what is still queued after the window has gone, while the fixture's context is still
    // alive.
    drainLoop();
}

TEST_F(FrameViewTest, SignOutFromTheAccountMenuLeavesTheFrame) {
    // Both tokens are stored before the window opens, so that the later check for a missing token
    // proves that signing out cleared it.
    api.storeSession({{"token", "access-1"}, {"refresh_token", "refresh-1"}});
    router.replace("/apps/billing");
    auto window = std::make_unique<host::MainWindow>(context, &labelScreen);
    window->show_all();
    ui::FrameView* frame = frameOf(*window);
    ASSERT_NE(frame, nullptr);
    auto* account = findNamed<Gtk::MenuButton>(*frame, "Account menu");
    ASSERT_NE(account, nullptr);
    ASSERT_NE(account->get_popover(), nullptr);
    // The menu is opened first, and the button is then looked up in the popover and not in the
    // frame.
    account->set_active(true);
    drainLoop();
    auto* signOut = findNamed<Gtk::Button>(*account->get_popover(), "Sign out");
    ASSERT_NE(signOut, nullptr);

    signOut->clicked();
    drainLoop();
    EXPECT_EQ(router.current().str(), "/pages/auth/login");
    EXPECT_FALSE(api.getToken().has_value());
    EXPECT_EQ(frameOf(*window), nullptr);
    window.reset();
    drainLoop();
}

TEST_F(FrameViewTest, AChangeOfTheQueryAloneGoesToAScreenThatTakesIt) {
    int built = 0;
    router.replace("/apps/developers?tab=keys");
    auto window = std::make_unique<host::MainWindow>(context, CountingFactory{&built});
    window->show();
    Gtk::Label* screen = shownScreen(*window);
    ASSERT_NE(dynamic_cast<QueryScreen*>(screen), nullptr);
    ASSERT_EQ(built, 1);

    // The steps build on one another: each starts from the route and screen left by the one
    // before. The repeated "/apps/sent?page=2" is deliberate, as navigating to the same route
    // again still rebuilds a screen that does not take queries.
    const struct {
        const char* route;
        bool rebuilt;
    } steps[] = {
        {"/apps/developers?tab=webhooks", false},  // taken by the screen
        {"/apps/developers?tab=webhooks&page=2", false},
        {"/apps/developers", false},
        {"/apps/developers?tab=rebuild", true},  // the screen declined
        {"/apps/developers?tab=keys", false},
        {"/apps/sent?tab=keys", true},  // another path
        {"/apps/sent?page=2", true},    // a screen that does not take queries
        {"/apps/sent?page=2", true},
        {"/apps/developers?tab=keys", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.route);
        const int before = built;
        router.navigate(step.route);
        EXPECT_EQ(built - before, step.rebuilt ? 1 : 0);
        Gtk::Label* now = shownScreen(*window);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->get_text(), step.route);
        // After a rebuild `screen` may point to a destroyed widget, so only its address is
        // compared before it is replaced by the current one.
        EXPECT_EQ(now == screen, !step.rebuilt);
        screen = now;
        drainLoop();
    }

    // Going back over a change of the query is handed over the same way.
    const int before = built;
    router.navigate("/apps/developers?tab=sms");
    // The last step left "?tab=keys", so going back from "?tab=sms" returns there. Both moves
    // change only the query, and the build count must not rise.
    EXPECT_TRUE(router.back());
    EXPECT_EQ(shownScreen(*window), screen);
    EXPECT_EQ(screen->get_text(), "/apps/developers?tab=keys");
    EXPECT_EQ(built, before);
    drainLoop();
    window.reset();
    drainLoop();
}
