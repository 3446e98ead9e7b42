#include "host/tray.hpp"

#include <dlfcn.h>
#include <glib-object.h>
#include <gtkmm.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <stdexcept>

namespace quillhaven::host {
namespace {

// The indicator library is found at run time (Ayatana's, or the older one where that is what
// the desktop has), so its development headers are not needed: these few entry points are
// declared here.
using AppIndicatorNew = void* (*)(const char* id, const char* iconName, int category);
using AppIndicatorSetStatus = void (*)(void* indicator, int status);
using AppIndicatorSetMenu = void (*)(void* indicator, GtkMenu* menu);

constexpr int kCategoryApplicationStatus = 0;
constexpr int kStatusActive = 1;

struct IndicatorLibrary {
    AppIndicatorNew create = nullptr;
    AppIndicatorSetStatus setStatus = nullptr;
    AppIndicatorSetMenu setMenu = nullptr;
};

const IndicatorLibrary& indicatorLibrary() {
    static const IndicatorLibrary library = [] {
        // Never closed: the library registers GTypes, which cannot be unloaded.
        void* handle = nullptr;
        std::string errors;
        for (const char* name : {"libayatana-appindicator3.so.1", "libappindicator3.so.1"}) {
            handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (handle) break;
            const char* error = dlerror();
            errors += errors.empty() ? "" : "; ";
            errors += error ? error : name;
        }
        if (!handle) throw std::runtime_error("could not load the tray indicator library (" + errors + ")");

        auto resolve = [handle](const char* symbol) {
            void* address = dlsym(handle, symbol);
            if (!address) throw std::runtime_error(std::string("the tray indicator library lacks ") + symbol);
            return address;
        };
        IndicatorLibrary resolved;
        resolved.create = reinterpret_cast<AppIndicatorNew>(resolve("app_indicator_new"));
        resolved.setStatus = reinterpret_cast<AppIndicatorSetStatus>(resolve("app_indicator_set_status"));
        resolved.setMenu = reinterpret_cast<AppIndicatorSetMenu>(resolve("app_indicator_set_menu"));
        return resolved;
    }();
    return library;
}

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

struct TrayItem {
    const char* id;
    const char* label;
};
constexpr TrayItem kTrayItems[] = {
    {"open", "Open Quillhaven"},
    {"quit", "Quit Quillhaven"},
};

}  // namespace

std::unique_ptr<Tray> Tray::create(const std::string& appId, MenuHandler handler) {
    const IndicatorLibrary& library = indicatorLibrary();

    std::unique_ptr<Tray> tray(new Tray);
    tray->menu_ = std::make_unique<Gtk::Menu>();
    for (const auto& trayItem : kTrayItems) {
        auto* item = Gtk::make_managed<Gtk::MenuItem>(trayItem.label);
        item->signal_activate().connect([handler, id = std::string(trayItem.id)] { handler(id); });
        tray->menu_->append(*item);
    }
    // The indicator exports only visible items.
    tray->menu_->show_all();

    // The desktop shows the application icon for the entry; nothing else is set on it.
    tray->indicator_ = library.create(appId.c_str(), appId.c_str(), kCategoryApplicationStatus);
    if (!tray->indicator_) throw std::runtime_error("could not create the tray entry");
    library.setStatus(tray->indicator_, kStatusActive);
    library.setMenu(tray->indicator_, tray->menu_->gobj());
    return tray;
}

Tray::Tray() = default;

Tray::~Tray() {
    // The indicator holds a reference to the menu: release it before the menu goes.
    if (indicator_) g_object_unref(indicator_);
}

void handleTrayMenuEvent(Gtk::Application& app, const std::string& itemId) {
    if (itemId == "open") {
        for (Gtk::Window* window : app.get_windows()) {
            if (window->get_name() != "main" && window->get_role() != "main") continue;
            // Each step may fail on its own (e.g. the window is being destroyed); neither stops
            // the other, and the window is neither un-minimised nor moved.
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
    } else if (itemId == "quit") {
        app.quit();
    }
}

}  // namespace quillhaven::host
