#pragma once

namespace Gtk {
class Application;
}

namespace quillhaven::host {

// The application's commands and the keys of all commands. Its own are "app.open" (shows the
// window labelled main and gives it the focus) and "app.quit" (ends the application with status
// 0), which the tray menu also uses; the screens offer the window commands "win.compose",
// "win.refresh", "win.toggle-sidebar", "win.theme" and "win.search" while they are shown.
void installCommands(Gtk::Application& app);

}  // namespace quillhaven::host
