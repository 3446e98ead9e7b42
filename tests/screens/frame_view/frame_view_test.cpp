#include "ui/frame/frame_view.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "display_ready.hpp"
#include "host/main_window.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/events.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/preferences.hpp"
#include "ui/core/router.hpp"

using namespace quillhaven;
using test::displayReady;

namespace {

bool runUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
    return done();
}

void settle() {
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
}

std::string freshStorePath() {
    gchar* dir = g_dir_make_tmp("qh-frame-view-XXXXXX", nullptr);
    std::string path = std::string(dir) + "/state.json";
    g_free(dir);
    return path;
}

// No token is stored, so nothing is ever sent to this address.
class FrameViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!displayReady()) GTEST_SKIP() << "no display";
    }

    KeyValueStore store{freshStorePath()};
    Router router{"/apps/developers?tab=webhooks"};
    ApiClient api{"http://127.0.0.1:9", store, &router};
    EventBus events;
    Preferences preferences{store};
    AppContext context{api, router, store, events, preferences};
};

bool sendKey(Gtk::Window& window, guint keyval, GdkModifierType state) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = static_cast<GdkWindow*>(g_object_ref(window.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.state = state;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    const bool handled = gtk_widget_event(GTK_WIDGET(window.gobj()), event);
    gdk_event_free(event);
    return handled;
}

template <class T>
T* findNamed(Gtk::Widget& root, const std::string& name) {
    if (auto* hit = dynamic_cast<T*>(&root); hit && root.get_accessible()->get_name() == name) return hit;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root))
        for (Gtk::Widget* child : container->get_children())
            if (T* found = findNamed<T>(*child, name)) return found;
    return nullptr;
}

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

}  // namespace

TEST_F(FrameViewTest, NarrowingTheWindowReplacesTheDockedSidebarByTheClosedPanel) {
    Gtk::Window window;
    ui::FrameView frame(context);
    window.add(frame);
    window.resize(1300, 800);
    window.show_all();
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

    window.resize(1300, 800);
    ASSERT_TRUE(runUntil([&] { return frame.dockedSidebarShown(); }));
    EXPECT_FALSE(frame.panelShown());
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

    window.unset_focus();
    ASSERT_TRUE(window.child_focus(Gtk::DIR_TAB_FORWARD));
    Gtk::Widget* first = window.get_focus();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_accessible()->get_name(), "Skip to content");

    auto* skip = dynamic_cast<Gtk::Button*>(first);
    ASSERT_NE(skip, nullptr);
    skip->clicked();
    EXPECT_EQ(window.get_focus(), &screenButton);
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
    frame->model().setBranchOpen("Developers", true);

    router.navigate("/apps/sent?page=2");
    router.navigate("/apps/domains/help");
    settle();
    EXPECT_EQ(frameOf(*window), frame);  // the same frame, with its state
    EXPECT_TRUE(frame->model().isBranchOpen("Developers"));

    router.navigate("/apps/unknown-screen");  // shows the entry page, without the frame
    EXPECT_EQ(frameOf(*window), nullptr);
    settle();

    router.replace("/pages/auth/login");
    router.navigate("/apps/developers");
    ui::FrameView* fresh = frameOf(*window);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->model().isBranchOpen("Developers"));  // a new frame starts afresh
    settle();
    window.reset();
    settle();
}

TEST_F(FrameViewTest, SignOutFromTheAccountMenuLeavesTheFrame) {
    api.storeSession({{"token", "access-1"}, {"refresh_token", "refresh-1"}});
    router.replace("/apps/billing");
    auto window = std::make_unique<host::MainWindow>(context, &labelScreen);
    window->show_all();
    ui::FrameView* frame = frameOf(*window);
    ASSERT_NE(frame, nullptr);
    auto* account = findNamed<Gtk::MenuButton>(*frame, "Account menu");
    ASSERT_NE(account, nullptr);
    ASSERT_NE(account->get_popover(), nullptr);
    account->set_active(true);
    settle();
    auto* signOut = findNamed<Gtk::Button>(*account->get_popover(), "Sign out");
    ASSERT_NE(signOut, nullptr);

    signOut->clicked();
    settle();
    EXPECT_EQ(router.current().str(), "/pages/auth/login");
    EXPECT_FALSE(api.getToken().has_value());
    EXPECT_EQ(frameOf(*window), nullptr);
    window.reset();
    settle();
}
