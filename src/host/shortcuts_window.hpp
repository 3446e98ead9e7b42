#pragma once

#include <gtkmm/shortcutswindow.h>

namespace quillhaven::host {

// The window Ctrl+? opens: every key of the application (keyBindings()), under its group. GTK
// owns it; closing it hides it. (It is never destroyed: GTK 3 reports critical errors while
// taking one of these apart.)
Gtk::ShortcutsWindow* makeShortcutsWindow();

}  // namespace quillhaven::host
