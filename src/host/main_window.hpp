#pragma once

#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>

#include "ui/core/app_context.hpp"

namespace quillhaven {
struct PaletteEntry;
}
namespace quillhaven::ui {
class FrameView;
class PaletteWindow;
}

namespace quillhaven::host {

// Makes the widget for the current route; the window owns what it returns.
using ScreenFactory = std::function<std::unique_ptr<Gtk::Widget>(AppContext&)>;

// The window labelled `main`: shows the screen of the router's current route and swaps it on
// every change, except that a change of the query alone is handed to a screen that takes it
// (ui::QueryAware) instead of building the screen again. A screen that is left is destroyed once
// the main loop is idle, so a screen may navigate from inside its own handlers and coroutines.
// Workspace screens are shown inside the workspace frame, which stays (with its state) while the
// user moves between them.
class MainWindow : public Gtk::ApplicationWindow {
public:
    MainWindow(AppContext& context, ScreenFactory factory);
    ~MainWindow() override;

private:
    void showCurrentRoute();
    void showShortcuts();
    bool onKeyPress(GdkEventKey* event);
    void showPalette();
    void runPaletteEntry(const PaletteEntry& entry);
    // Escape in a text field: the screen's own "win.leave-field" when it has one, else the main area.
    void leaveField();

    AppContext& context_;
    ScreenFactory factory_;
    Gtk::Box area_;
    std::unique_ptr<Gtk::Widget> screen_;
    std::string screenPath_;  // the route path `screen_` was built for
    std::unique_ptr<ui::FrameView> frame_;
    Gtk::Window* shortcuts_ = nullptr;  // made when first asked for; GTK's
    std::unique_ptr<ui::PaletteWindow> palette_;  // made when first asked for
    sigc::connection routeChanged_;
};

}  // namespace quillhaven::host
