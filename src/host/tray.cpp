#include "host/tray.hpp"

#include "ui/core/i18n.hpp"

#include <dlfcn.h>
#include <glib-object.h>
#include <gtkmm.h>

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

struct TrayItem {
    const char* id;
    const char* label;
};
constexpr TrayItem kTrayItems[] = {
    {"open", N_("Open Quillhaven")},
    {"quit", N_("Quit Quillhaven")},
};

}  // namespace

std::unique_ptr<Tray> Tray::create(const std::string& appId, MenuHandler handler) {
    const IndicatorLibrary& library = indicatorLibrary();

    std::unique_ptr<Tray> tray(new Tray);
    tray->menu_ = std::make_unique<Gtk::Menu>();
    for (const auto& trayItem : kTrayItems) {
        auto* item = Gtk::make_managed<Gtk::MenuItem>(_(trayItem.label));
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
    // Each item is the application's command of the same name.
    for (const auto& trayItem : kTrayItems)
        if (itemId == trayItem.id && app.has_action(itemId)) app.activate_action(itemId);
}

}  // namespace quillhaven::host
