// The tray menu handler against a real application, with its commands, and windows on the test
// display.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "host/commands.hpp"
#include "host/tray.hpp"
#include "run_loop.hpp"

namespace quillhaven::host {
namespace {

// Either pointer may be null: a test fills only the windows it needs, and runApplication skips the
// missing ones.
struct Windows {
    std::unique_ptr<Gtk::ApplicationWindow> main;   // labelled main by name, role, or both
    std::unique_ptr<Gtk::ApplicationWindow> other;  // never labelled main
};

// Runs an application whose activation adds the windows and calls `body`. Returns run()'s
// exit status and whether the loop was still running after `body` (an idle queued behind it
// ran), in which case the helper ended the application itself.
struct RunResult {
    int status;
    bool stillRunningAfterBody;
};

// Both callbacks run inside the activate signal, makeWindows first, so the body finds the windows
// already registered. The lambdas capture this function's locals by reference, which holds because
// run() blocks until the application ends.
RunResult runApplication(const std::function<void(Gtk::Application&, Windows&)>& body,
                         const std::function<void(Windows&)>& makeWindows) {
    // NON_UNIQUE makes every run activate in this process instead of handing over to another
    // instance that holds the same id.
    auto app = Gtk::Application::create("tz.co.quillhaven.HostTest", Gio::APPLICATION_NON_UNIQUE);
    installCommands(*app.operator->());
    // Declared after app, so the windows are destroyed before the application they were added to.
    Windows windows;
    bool stillRunning = false;
    sigc::connection afterBody;
    app->signal_activate().connect([&] {
        makeWindows(windows);
        // Added windows hold the application even while hidden. Without one, run() could return
        // once activation ends, with no quit from the handler.
        for (auto* window : {windows.main.get(), windows.other.get()})
            if (window) app->add_window(*window);
        body(*app.get(), windows);
        // If the body has quit the application, the loop ends before it reaches this idle and
        // stillRunning stays false.
        afterBody = Glib::signal_idle().connect([&] {
            stillRunning = true;
            app->quit();
            return false;
        });
    });
    const int status = app->run();
    // After a quit the idle is still queued on the default main context. Left there, a later
    // test's loop would run it and write to locals that are gone.
    afterBody.disconnect();
    return {status, stillRunning};
}

// The window is returned hidden, so a later get_visible() that is true means something showed it.
std::unique_ptr<Gtk::ApplicationWindow> window(const std::string& name, const std::string& role) {
    auto window = std::make_unique<Gtk::ApplicationWindow>();
    window->set_name(name);
    window->set_role(role);
    window->set_default_size(200, 100);
    return window;
}

struct OpenCase {
    std::string itemId;
    std::string mainName;
    std::string mainRole;
    bool mainShown;
};

class TrayMenuOpenTest : public testing::TestWithParam<OpenCase> {};

TEST_P(TrayMenuOpenTest, ShowsOnlyTheMainWindow) {
    const auto& param = GetParam();
    bool mainVisible = false;
    bool otherVisible = false;
    const auto result = runApplication(
        [&](Gtk::Application& app, Windows& windows) {
            // get_visible() reads the widget's own flag, which show() sets at once, so the results
            // can be read without turning the loop.
            handleTrayMenuEvent(app, param.itemId);
            mainVisible = windows.main->get_visible();
            otherVisible = windows.other->get_visible();
        },
        [&](Windows& windows) {
            windows.other = window("other", "other");
            windows.main = window(param.mainName, param.mainRole);
        });
    EXPECT_TRUE(result.stillRunningAfterBody);
    EXPECT_EQ(mainVisible, param.mainShown);
    EXPECT_FALSE(otherVisible);
}

// Name or role alone is enough, but the match is exact: "mainwindow", "Open" and "open " with a
// trailing space all leave the window hidden.
INSTANTIATE_TEST_SUITE_P(Cases, TrayMenuOpenTest,
                         testing::Values(OpenCase{"open", "main", "main", true}, OpenCase{"open", "main", "", true},
                                         OpenCase{"open", "", "main", true},
                                         OpenCase{"open", "mainwindow", "main-window", false},
                                         OpenCase{"Open", "main", "main", false},
                                         OpenCase{"open ", "main", "main", false}, OpenCase{"", "main", "main", false},
                                         OpenCase{"show", "main", "main", false}));

// The GDK window is null until the widget is realized, and stays withdrawn until it is mapped.
// That makes this stricter than get_visible(), which is true as soon as show() is called.
bool onScreen(Gtk::Window& window) {
    auto gdkWindow = window.get_window();
    return gdkWindow && !(gdkWindow->get_state() & Gdk::WINDOW_STATE_WITHDRAWN);
}

// "Open" takes the focus from another window, whether the main window was hidden or behind it.
class TrayMenuFocusTest : public testing::TestWithParam<bool /*main window shown before*/> {};

TEST_P(TrayMenuFocusTest, OpenFocusesTheMainWindow) {
    bool otherFocused = false;
    bool mainFocused = false;
    runApplication(
        [&](Gtk::Application& app, Windows& windows) {
            windows.other->show();
            if (GetParam()) windows.main->show();
            // A failed ASSERT here leaves only the lambda. Both flags then stay false, and the
            // ASSERT after runApplication stops the test.
            ASSERT_TRUE(
                test::runUntil([&] { return onScreen(*windows.other) && (!GetParam() || onScreen(*windows.main)); }));
            windows.other->get_window()->focus(GDK_CURRENT_TIME);
            // Focus arrives as an event from the display, so the loop has to turn. Seeing it on
            // the other window first proves that "open" moved it.
            otherFocused = test::runUntil([&] { return windows.other->has_toplevel_focus(); });

            handleTrayMenuEvent(app, "open");
            mainFocused = test::runUntil([&] { return windows.main->has_toplevel_focus(); });
        },
        [](Windows& windows) {
            windows.main = window("main", "main");
            windows.other = window("other", "other");
        });
    ASSERT_TRUE(otherFocused);
    EXPECT_TRUE(mainFocused);
}

INSTANTIATE_TEST_SUITE_P(MainWindow, TrayMenuFocusTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Behind" : "Hidden"; });

// Here main stays null, and the other window alone keeps the application running.
TEST(TrayMenuTest, OpenWithoutAMainWindowDoesNothing) {
    const auto result = runApplication([](Gtk::Application& app, Windows&) { handleTrayMenuEvent(app, "open"); },
                                       [](Windows& windows) { windows.other = window("other", "other"); });
    EXPECT_TRUE(result.stillRunningAfterBody);
}

// The main window is open, so the handler has to end the application despite a window that still
// holds it.
TEST(TrayMenuTest, QuitEndsTheApplicationWithStatusZero) {
    const auto result = runApplication([](Gtk::Application& app, Windows&) { handleTrayMenuEvent(app, "quit"); },
                                       [](Windows& windows) {
                                           windows.main = window("main", "main");
                                           windows.main->show();
                                       });
    EXPECT_FALSE(result.stillRunningAfterBody);
    EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace quillhaven::host
