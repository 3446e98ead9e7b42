// The window commands in the real application: a command's button, the command itself and its
// keys do the same thing, and a command whose target is not on screen does nothing.

#include "host/commands.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/main_window.hpp"
#include "host/screens.hpp"
#include "run_loop.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/events.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/preferences.hpp"
#include "ui/core/router.hpp"
#include "ui/frame/frame_view.hpp"
#include "ui/frame/notification_centre_view.hpp"

// Has C linkage, so it must be declared outside the namespaces. SetUp() calls it before any window
// is built.
extern "C" void quillhaven_register_resource(void);

namespace quillhaven::host {
namespace {

std::string freshStorePath() { return test::temporaryFolder("qh-commands") + "/state.json"; }

// A key press as the keyboard would deliver it (accelerators are matched by key code).
bool press(Gtk::Window& window, guint keyval, GdkModifierType state) {
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // One keyval can sit on several keys of the layout; the first entry supplies the key code and
    // group. With no entry at all the press cannot be made, and false is returned as for an
    // unhandled key.
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &count);
    if (count == 0) return false;
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free() releases the event's window, so the event needs a reference of its own.
    event->key.window = static_cast<GdkWindow*>(g_object_ref(window.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.state = state;
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    g_free(keys);
    const bool handled = gtk_widget_event(GTK_WIDGET(window.gobj()), event);
    gdk_event_free(event);
    return handled;
}

// Searches depth first, starting with the root itself, and returns the first match or null. A
// predicate that always says no therefore visits the whole tree, which the shortcuts test uses to
// collect entries. Children that a container keeps internal are not listed by get_children() and
// stay unseen.
template <class T>
T* find(Gtk::Widget& root, const std::function<bool(T&)>& wanted) {
    if (auto* hit = dynamic_cast<T*>(&root); hit && wanted(*hit)) return hit;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root))
        for (Gtk::Widget* child : container->get_children())
            if (T* found = find<T>(*child, wanted)) return found;
    return nullptr;
}

// Goes by the accessible name, so buttons that show only an icon can be found too. Null when no
// button below the root has that name.
Gtk::Button* buttonNamed(Gtk::Widget& root, const std::string& name) {
    return find<Gtk::Button>(root, [&](Gtk::Button& b) { return b.get_accessible()->get_name() == name; });
}

struct Key {
    guint keyval;
    GdkModifierType state;
};

// GTK's own spelling of a key, used both as a label in failure traces and as the common form for
// comparing accelerators. F9 without modifiers gives "F9".
std::string keyName(const Key& key) {
    gchar* name = gtk_accelerator_name(key.keyval, key.state);
    std::string text = name;
    g_free(name);
    return text;
}

class CommandsTest : public testing::Test {
protected:
    void SetUp() override {
        // SetUp() runs before every test, but the static makes the registration happen once per
        // process.
        static const bool registered = (quillhaven_register_resource(), true);
        (void)registered;
        api.storeSession({{"token", "access-1"}});
    }

    void TearDown() override { test::drainLoop(); }  // screens left behind go once the loop is idle

    // Runs `body` in a running application whose main window shows the router's route.
    int run(const std::function<void(Gtk::Application&, MainWindow&)>& body) {
        // NON_UNIQUE makes this application handle its own activation, rather than pass it to
        // another instance on the bus with the same id.
        auto app = Gtk::Application::create("tz.co.quillhaven.CommandsTest", Gio::APPLICATION_NON_UNIQUE);
        // Glib::RefPtr has no dereference operator, so the reference is taken through operator->.
        installCommands(*app.operator->());
        std::unique_ptr<MainWindow> window;
        sigc::connection afterBody;
        app->signal_activate().connect([&] {
            window = std::make_unique<MainWindow>(context, &makeScreen);
            app->add_window(*window);
            window->show();
            // The body runs inside the activate handler, once the window is mapped: key presses
            // need its GdkWindow, and focus needs widgets on screen.
            if (test::runUntil([&] { return window->get_mapped(); })) body(*app.operator->(), *window);
            // Quitting waits for an idle moment after the body, so a body that only inspects the
            // window need not end the application itself.
            afterBody = Glib::signal_idle().connect([&] {
                app->quit();
                return false;
            });
        });
        const int status = app->run();
        // If the body has already ended the application, this idle callback never ran. Left
        // connected, it could fire in a later loop and use the locals of this finished call.
        afterBody.disconnect();
        window.reset();
        return status;
    }

    ui::FrameView& frameOf(MainWindow& window) {
        auto* frame = find<ui::FrameView>(window, [](ui::FrameView&) { return true; });
        if (!frame) throw std::runtime_error("no frame on show");
        return *frame;
    }

    // Declaration order matters here, because members are built from top to bottom: the client
    // takes the store and the router, and the context takes the five objects above it.
    KeyValueStore store{freshStorePath()};
    Router router{"/apps/sent"};
    ApiClient api{"http://127.0.0.1:9", store, &router};  // refuses at once
    EventBus events;
    Preferences preferences{store};
    AppContext context{api, router, store, events, preferences};
};

// One command: where it starts from, what it changes, and the ways to give it.
struct Command {
    const char* name;
    std::string route;
    const char* button;  // accessible name of the button that names the command, if any
    std::vector<Key> keys;
};

// Gives five commands in 15 ways in all; toggle-sidebar alone has four, namely its button, the
// action, F9 and Ctrl+B. What counts is that the observed value differs before and after, since a
// toggle flips back on every second way.
TEST_F(CommandsTest, ButtonCommandAndKeysDoTheSame) {
    const std::vector<Command> commands = {
        {"toggle-sidebar", "/apps/sent", "Toggle sidebar", {{GDK_KEY_F9, GdkModifierType(0)}, {GDK_KEY_b, GDK_CONTROL_MASK}}},
        {"theme", "/apps/sent", "Toggle theme", {}},
        {"compose", "/apps/sent", "Compose email", {{GDK_KEY_n, GDK_CONTROL_MASK}}},
        {"refresh", "/apps/sent", "Refresh notifications", {{GDK_KEY_F5, GdkModifierType(0)}, {GDK_KEY_r, GDK_CONTROL_MASK}}},
        {"search", "/apps/mail", nullptr, {{GDK_KEY_f, GDK_CONTROL_MASK}}},
    };
    run([&](Gtk::Application&, MainWindow& window) {
        ui::FrameView& frame = frameOf(window);
        auto& centre = *find<ui::NotificationCentreView>(frame, [](auto&) { return true; });
        // What each command changes, as a person would see it.
        const auto observe = [&](const std::string& command) -> std::string {
            if (command == "toggle-sidebar") return frame.model().sidebarExpanded() ? "expanded" : "strip";
            if (command == "theme") return preferences.theme();
            if (command == "compose") return router.current().path;
            if (command == "refresh") return centre.model().busy() ? "checking" : "idle";
            // Search shows itself only by moving the focus, so the accessible name of the focused
            // widget stands for its state, and empty text means no focus.
            auto* focus = window.get_focus();
            return focus ? std::string(focus->get_accessible()->get_name()) : "";
        };
        for (const Command& command : commands) {
            std::vector<std::pair<std::string, std::function<void()>>> ways;
            if (command.button)
                ways.emplace_back("button", [&] {
                    Gtk::Button* button = buttonNamed(frame, command.button);
                    // The refresh button may sit in the notification centre's panel, which a walk
                    // down from the frame need not reach, so the panel is searched second.
                    if (!button) button = buttonNamed(centre.panel(), command.button);
                    ASSERT_NE(button, nullptr);
                    EXPECT_TRUE(button->get_sensitive());
                    button->clicked();
                });
            ways.emplace_back("action", [&] { window.activate_action(command.name); });
            for (const Key& key : command.keys)
                ways.emplace_back(keyName(key), [&window, key] { EXPECT_TRUE(press(window, key.keyval, key.state)); });

            for (const auto& [way, give] : ways) {
                SCOPED_TRACE(std::string(command.name) + " by " + way);
                // Each way starts from the same point. Without this, compose would already be at
                // /apps/mail after its first way, and search would already hold the focus, so
                // before and after would be equal.
                router.replace(command.route);
                window.unset_focus();
                // An earlier refresh may still be under way; its "checking" would then be read as
                // the state before the command.
                ASSERT_TRUE(test::runUntil([&] { return !centre.model().busy(); }));
                test::drainLoop();
                const std::string before = observe(command.name);
                give();
                // Read without letting the loop run in between. The test server refuses at once,
                // so a refresh could be idle again after a single turn and look as if nothing had
                // happened.
                const std::string after = observe(command.name);
                EXPECT_NE(after, before);
                const std::string name = command.name;
                // These two have a fixed destination, so their end state is checked exactly. The
                // toggles may end on either side, depending on where they began.
                if (name == "compose" || name == "search") {
                    EXPECT_EQ(after, name == "compose" ? "/apps/mail" : "Search inbox");
                }
            }
        }
    });
}

TEST_F(CommandsTest, CommandsWithoutTheirTargetOnScreenDoNothing) {
    // Set before run(), so the login screen is the first one the window shows.
    router.replace("/pages/auth/login");
    run([&](Gtk::Application&, MainWindow& window) {
        // Actions are looked up on the window, where they exist only while a screen that can carry
        // them out is showing.
        for (const char* command : {"compose", "refresh", "toggle-sidebar", "theme", "search"})
            EXPECT_FALSE(window.has_action(command)) << command;
        // Whether the window handles these keys is left open; only the route below is checked, and
        // Ctrl+N must not have moved it.
        for (const Key& key : {Key{GDK_KEY_n, GDK_CONTROL_MASK}, Key{GDK_KEY_F9, GdkModifierType(0)},
                               Key{GDK_KEY_F5, GdkModifierType(0)}})
            press(window, key.keyval, key.state);
        test::drainLoop();
        EXPECT_EQ(router.current().str(), "/pages/auth/login");

        router.navigate("/apps/sent");  // the frame, but not the Inbox and its search field
        test::drainLoop();
        EXPECT_TRUE(window.has_action("toggle-sidebar"));
        EXPECT_FALSE(window.has_action("search"));
    });
}

TEST_F(CommandsTest, QuitKeyEndsTheApplicationWithStatusZero) {
    bool stillRunning = false;
    sigc::connection afterKey;
    const int status = run([&](Gtk::Application& app, MainWindow& window) {
        // Only the key press is meant to end the application. The idle callback below is queued
        // before the one in run(), so if the key fails it runs first and sets the flag.
        EXPECT_TRUE(press(window, GDK_KEY_q, GDK_CONTROL_MASK));
        // Had the key not ended it, this would run once the loop is idle.
        afterKey = Glib::signal_idle().connect([&stillRunning, &app] {
            stillRunning = true;
            app.quit();
            return false;
        });
    });
    // After a successful quit the callback is still waiting and refers to an application that
    // run() has released.
    afterKey.disconnect();
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(stillRunning);
}

// Ctrl+? opens the shortcuts window, and it lists every key the application has.
TEST_F(CommandsTest, ShortcutsWindowListsEveryKey) {
    run([&](Gtk::Application& app, MainWindow& window) {
        // Parsing and renaming brings different spellings together: "<Ctrl>n" and "<Control>n" end
        // up as the same text and can be compared in a set.
        const auto normalised = [](const std::string& accelerator) {
            guint key = 0;
            GdkModifierType mods{};
            gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
            return keyName({key, mods});
        };
        EXPECT_TRUE(press(window, GDK_KEY_question, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
        Gtk::ShortcutsWindow* shown = nullptr;
        // The application opens this window itself and hands back no pointer, so it is looked for
        // among the toplevels. One that exists but is not mapped yet does not count.
        ASSERT_TRUE(test::runUntil([&] {
            for (Gtk::Window* toplevel : Gtk::Window::list_toplevels())
                if (auto* shortcuts = dynamic_cast<Gtk::ShortcutsWindow*>(toplevel); shortcuts && shortcuts->get_mapped())
                    shown = shortcuts;
            return shown != nullptr;
        }));

        std::set<std::string> listed;
        find<Gtk::ShortcutsShortcut>(*shown, [&](Gtk::ShortcutsShortcut& shortcut) {
            // One entry can name several keys separated by spaces: "<Ctrl>b F9" adds two items to
            // the set.
            std::istringstream keys(shortcut.property_accelerator().get_value());
            for (std::string key; keys >> key;) listed.insert(normalised(key));
            return false;  // visit them all
        });
        // Missing keys are gathered rather than checked one at a time, so a failure prints the
        // full list. The check goes one way only: the window may list more keys than the actions
        // have.
        std::vector<std::string> unlisted;
        for (const Glib::ustring& action : app.list_action_descriptions())
            for (const Glib::ustring& key : app.get_accels_for_action(action))
                if (!listed.contains(normalised(key))) unlisted.push_back(action + " " + key);
        EXPECT_EQ(unlisted, std::vector<std::string>{});
        EXPECT_TRUE(listed.contains(normalised("<Alt>Left")));  // keys the window handles itself too
        shown->hide();
    });
}

}  // namespace
}  // namespace quillhaven::host
