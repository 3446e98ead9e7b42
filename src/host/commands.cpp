#include "host/commands.hpp"

#include <gtkmm.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <memory>

#include "ui/core/i18n.hpp"
#include <vector>

namespace quillhaven::host {

namespace {


// The timestamp GTK itself would use for a focus request that no event of ours caused: without
// one, window managers may refuse to move the focus.
guint32 focusTime(const Glib::RefPtr<Gdk::Window>& window) {
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(window->get_display()->gobj()))
        return gdk_x11_display_get_user_time(window->get_display()->gobj());
#endif
    return gtk_get_current_event_time();
}

void focus(const Glib::RefPtr<Gdk::Window>& window) { window->focus(focusTime(window)); }

// The focus can only go to a window that is on screen; a window that was hidden gets it once
// it is mapped.
void focusWhenOnScreen(Gtk::Window& window) {
    auto gdkWindow = window.get_window();
    if (gdkWindow && !(gdkWindow->get_state() & Gdk::WINDOW_STATE_WITHDRAWN)) {
        focus(gdkWindow);
        return;
    }
    auto once = std::make_shared<sigc::connection>();
    *once = window.signal_map_event().connect([&window, once](GdkEventAny*) {
        // Disconnecting releases this closure: keep what is needed on the stack first.
        Gtk::Window& mapped = window;
        const auto connection = once;
        connection->disconnect();
        try {
            if (auto gdkWindow = mapped.get_window()) focus(gdkWindow);
        } catch (...) {
        }
        return false;
    });
}

void openMainWindow(Gtk::Application& app) {
    for (Gtk::Window* window : app.get_windows()) {
        if (window->get_name() != "main" && window->get_role() != "main") continue;
        // Each step may fail on its own (e.g. the window is being destroyed); neither stops the
        // other, and the window is neither un-minimised nor moved.
        try {
            window->show();
        } catch (...) {
        }
        try {
            focusWhenOnScreen(*window);
        } catch (...) {
        }
        return;
    }
}

}  // namespace

const std::vector<KeyBinding>& keyBindings() {
    // Ctrl+B (Cmd+B on keyboards that have it) toggles the sidebar as well as F9.
    // Keys without Ctrl or Alt never fire while the focus is in a text field (the main window
    // gives such keys to the field first).
    static const std::vector<KeyBinding> bindings = {
        {N_("Mail"), N_("Compose email"), "win.compose", {"<Primary>n", "c"}},
        {N_("Mail"), N_("Search inbox"), "win.search", {"<Primary>f", "slash"}},
        {N_("Mail"), N_("Next message"), "win.next-message", {"j"}},
        {N_("Mail"), N_("Previous message"), "win.previous-message", {"k"}},
        {N_("Mail"), N_("Move through messages"), nullptr, {"Down", "Up"}},
        {N_("Mail"), N_("Open the focused message"), "win.open-message", {"o"}},
        {N_("Mail"), N_("Reply to the open message"), "win.focus-reply", {"r"}},
        {N_("Mail"), N_("Show unread only"), "win.unread-only", {"u"}},
        {N_("Mail"), N_("Leave the text field"), nullptr, {"Escape"}},
        {N_("Mail"), N_("Refresh notifications"), "win.refresh", {"F5", "<Primary>r"}},
        {N_("Window"), N_("Go to a screen, address or action"), "win.command-palette", {"<Primary>k"}},
        {N_("Window"), N_("Toggle sidebar"), "win.toggle-sidebar", {"F9", "<Primary>b", "<Meta>b", "<Super>b"}},
        {N_("Window"), N_("Go back"), nullptr, {"<Alt>Left"}},
        {N_("Window"), N_("Go forward"), nullptr, {"<Alt>Right"}},
        {N_("Window"), N_("Keyboard shortcuts"), "win.show-help-overlay", {"<Primary>question"}},
        {N_("Window"), N_("Quit Quillhaven"), "app.quit", {"<Primary>q"}},
    };
    return bindings;
}

void installCommands(Gtk::Application& app) {
    app.add_action("open", [&app] { openMainWindow(app); });
    app.add_action("quit", [&app] { app.quit(); });
    for (const KeyBinding& binding : keyBindings())
        if (binding.action) app.set_accels_for_action(binding.action, binding.accelerators);
}

}  // namespace quillhaven::host
