#pragma once

#include <glibmm/ustring.h>

#include <vector>

namespace Gtk {
class Application;
}

namespace quillhaven::host {

// One key (or several) of the application and what it does, as the shortcuts window lists it.
struct KeyBinding {
    const char* group;   // the heading it is listed under
    const char* title;   // what it does
    const char* action;  // the command it runs; null for keys the window handles itself
    std::vector<Glib::ustring> accelerators;
};

// Every key, in the order the shortcuts window lists them.
const std::vector<KeyBinding>& keyBindings();

// The application's commands and the keys of all commands. Its own are "app.open" (shows the
// window labelled main and gives it the focus) and "app.quit" (ends the application with status
// 0), which the tray menu also uses; the screens offer the window commands "win.compose",
// "win.refresh", "win.toggle-sidebar", "win.theme" and "win.search" while they are shown, and
// the main window "win.show-help-overlay" (the shortcuts window).
void installCommands(Gtk::Application& app);

}  // namespace quillhaven::host
