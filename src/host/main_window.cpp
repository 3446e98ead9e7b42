#include "host/main_window.hpp"

#include <glibmm/main.h>

#include "host/shortcuts_window.hpp"
#include "ui/common/query_aware.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"
#include "ui/frame/frame_view.hpp"
#include "ui/frame/nav.hpp"
#include "ui/palette/palette_window.hpp"

namespace quillhaven::host {

namespace {

// The widget may be the caller further up this stack: let it finish first.
template <typename T>
void deleteWhenIdle(std::unique_ptr<T> widget) {
    if (!widget) return;
    T* old = widget.release();
    Glib::signal_idle().connect_once([old] { delete old; });
}

}  // namespace

MainWindow::MainWindow(AppContext& context, ScreenFactory factory)
    : context_(context), factory_(std::move(factory)), area_(Gtk::ORIENTATION_VERTICAL) {
    set_name("main");
    set_role("main");
    set_title(_("Quillhaven Email Workspace"));
    set_default_size(1280, 820);
    set_size_request(960, 640);
    add(area_);
    area_.show();
    add_action("show-help-overlay", sigc::mem_fun(*this, &MainWindow::showShortcuts));
    add_action("command-palette", sigc::mem_fun(*this, &MainWindow::showPalette));
    signal_key_press_event().connect(sigc::mem_fun(*this, &MainWindow::onKeyPress), false);
    routeChanged_ = context_.router.signalChanged().connect(sigc::mem_fun(*this, &MainWindow::showCurrentRoute));
    showCurrentRoute();
}

MainWindow::~MainWindow() {
    routeChanged_.disconnect();
    if (palette_) palette_->hide();
    if (shortcuts_) {
        shortcuts_->hide();
        shortcuts_->unset_transient_for();
    }
    // The screen goes before the frame that holds it.
    if (screen_)
        if (Gtk::Container* parent = screen_->get_parent()) parent->remove(*screen_);
    screen_.reset();
    frame_.reset();
}

void MainWindow::showCurrentRoute() {
    const Route& route = context_.router.current();
    if (screen_ && route.path == screenPath_)
        if (auto* follower = dynamic_cast<ui::QueryAware*>(screen_.get()); follower && follower->takeQuery(route))
            return;
    // A workspace-looking path that resolves to no workspace screen shows the entry page, which
    // has no frame.
    const bool framed = nav::isFramed(route.path) && route.info().framed;
    auto next = factory_(context_);
    if (screen_) {
        if (Gtk::Container* parent = screen_->get_parent()) parent->remove(*screen_);
        deleteWhenIdle(std::move(screen_));
    }
    screen_ = std::move(next);
    screenPath_ = route.path;
    if (framed) {
        if (!frame_) {
            frame_ = std::make_unique<ui::FrameView>(context_);
            area_.pack_start(*frame_, Gtk::PACK_EXPAND_WIDGET);
            frame_->show();
        }
        frame_->setContent(*screen_);
    } else {
        if (frame_) {
            area_.remove(*frame_);
            deleteWhenIdle(std::move(frame_));
        }
        area_.pack_start(*screen_, Gtk::PACK_EXPAND_WIDGET);
        screen_->show();
    }
}

void MainWindow::showShortcuts() {
    if (!shortcuts_) {
        shortcuts_ = makeShortcutsWindow();
        shortcuts_->set_transient_for(*this);
        shortcuts_->set_modal(true);
    }
    shortcuts_->present();
}

void MainWindow::showPalette() {
    if (!palette_)
        palette_ = std::make_unique<ui::PaletteWindow>(*this, context_, [this](const PaletteEntry& entry) {
            runPaletteEntry(entry);
        });
    palette_->open();
}

namespace {

// A place where typing goes: single-key commands never fire there.
bool isTextField(Gtk::Widget* widget) {
    if (!widget) return false;
    GtkWidget* w = widget->gobj();
    if (GTK_IS_EDITABLE(w)) return gtk_editable_get_editable(GTK_EDITABLE(w));
    if (GTK_IS_TEXT_VIEW(w)) return gtk_text_view_get_editable(GTK_TEXT_VIEW(w));
    return false;
}

// Runs the command when the group offers it and it is enabled; false otherwise.
bool activateIfOffered(GActionGroup* group, const std::string& name) {
    if (!g_action_group_has_action(group, name.c_str()) || !g_action_group_get_action_enabled(group, name.c_str()))
        return false;
    g_action_group_activate_action(group, name.c_str(), nullptr);
    return true;
}

}  // namespace

void MainWindow::runPaletteEntry(const PaletteEntry& entry) {
    if (!entry.action.empty()) {
        const bool app = entry.action.rfind("app.", 0) == 0;
        const std::string name = entry.action.substr(4);
        GActionGroup* group = app ? G_ACTION_GROUP(get_application()->gobj()) : G_ACTION_GROUP(gobj());
        if (activateIfOffered(group, name) || entry.fallbackRoute.empty()) return;
        context_.router.navigate(entry.fallbackRoute);
        // The screen that offers the command is built now; it runs once that screen is in place.
        if (entry.fallbackRoute.find('?') == std::string::npos)
            Glib::signal_idle().connect_once([this, name] { activateIfOffered(G_ACTION_GROUP(gobj()), name); });
        return;
    }
    if (!entry.route.empty()) context_.router.navigate(entry.route);
}

void MainWindow::leaveField() {
    if (activateIfOffered(G_ACTION_GROUP(gobj()), "leave-field")) return;
    if (frame_) frame_->skipToContent();
    else unset_focus();
}

bool MainWindow::onKeyPress(GdkEventKey* event) {
    const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
    // In a text field, keys without Ctrl or Alt belong to the field: they reach it before any
    // accelerator, and Escape takes the focus out of it.
    if (isTextField(get_focus()) && !(mods & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK))) {
        if (event->keyval == GDK_KEY_Escape) {
            leaveField();
            return true;
        }
        if (gdk_keyval_to_unicode(event->keyval) != 0) {
            gtk_window_propagate_key_event(GTK_WINDOW(gobj()), event);
            return true;
        }
    }
    if (mods == GDK_MOD1_MASK && (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left))
        return context_.router.back();
    if (mods == GDK_MOD1_MASK && (event->keyval == GDK_KEY_Right || event->keyval == GDK_KEY_KP_Right))
        return context_.router.forward();
    return false;
}

}  // namespace quillhaven::host
