#include "host/main_window.hpp"

#include <glibmm/main.h>

#include "ui/core/router.hpp"

namespace quillhaven::host {

MainWindow::MainWindow(AppContext& context, ScreenFactory factory)
    : context_(context), factory_(std::move(factory)), area_(Gtk::ORIENTATION_VERTICAL) {
    set_name("main");
    set_role("main");
    set_title("Quillhaven Email Workspace");
    set_default_size(1280, 820);
    set_size_request(960, 640);
    add(area_);
    area_.show();
    signal_key_press_event().connect(sigc::mem_fun(*this, &MainWindow::onKeyPress), false);
    routeChanged_ = context_.router.signalChanged().connect(sigc::mem_fun(*this, &MainWindow::showCurrentRoute));
    showCurrentRoute();
}

MainWindow::~MainWindow() { routeChanged_.disconnect(); }

void MainWindow::showCurrentRoute() {
    auto next = factory_(context_);
    if (screen_) {
        area_.remove(*screen_);
        // The old screen may be the caller further up this stack: let it finish first.
        Gtk::Widget* old = screen_.release();
        Glib::signal_idle().connect_once([old] { delete old; });
    }
    screen_ = std::move(next);
    area_.pack_start(*screen_, Gtk::PACK_EXPAND_WIDGET);
    screen_->show();
}

bool MainWindow::onKeyPress(GdkEventKey* event) {
    const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
    if (mods == GDK_MOD1_MASK && (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left))
        return context_.router.back();
    if (mods == GDK_MOD1_MASK && (event->keyval == GDK_KEY_Right || event->keyval == GDK_KEY_KP_Right))
        return context_.router.forward();
    return false;
}

}  // namespace quillhaven::host
