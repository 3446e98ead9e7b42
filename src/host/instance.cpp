#include "host/instance.hpp"

#include <gio/gio.h>
#include <glibmm/error.h>
#include <gtkmm/application.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "ui/core/gobject_ptr.hpp"

namespace quillhaven::host {

namespace {

// How long a start waits for the bus name of an ending instance to go.
constexpr std::chrono::milliseconds kNameReleaseWait{3000};

// Registered instances this process gave up. They stay until the process ends: destroyed while
// registered, GApplication warns that it was not unregistered, and there is nothing to
// unregister it with but running it.
void keepUntilExit(Glib::RefPtr<Gtk::Application> app) {
    static auto* kept = new std::vector<Glib::RefPtr<Gtk::Application>>;  // never destroyed, on purpose
    kept->push_back(std::move(app));
}

void say(const std::string& text) {
    std::fprintf(stderr, "quillhaven: %s\n", text.c_str());
    std::fflush(stderr);
}

class BusFailure : public std::runtime_error {
public:
    explicit BusFailure(GError* error) : std::runtime_error(error ? error->message : "unknown error") {
        g_clear_error(&error);
    }
};

GObjectPtr<GDBusConnection> sessionBus() {
    GError* error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) throw BusFailure(error);
    return bus;
}

bool nameHasOwner(GDBusConnection* bus, const std::string& name) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// Waits (briefly, at start only) until nobody owns `name`.
void waitForNameRelease(const std::string& name) {
    try {
        const auto bus = sessionBus();
        const gint64 until = g_get_monotonic_time() + kNameReleaseWait.count() * 1000;
        while (nameHasOwner(bus.get(), name) && g_get_monotonic_time() < until) g_usleep(50 * 1000);
    } catch (const BusFailure&) {
        // Without a bus there is no name to wait for.
    }
}

// Activates the running instance and waits for its answer, so that a start handed to an
// instance that is ending is noticed (GApplication's own hand-over does not wait for one).
void activateRunning(const std::string& appId, std::chrono::milliseconds timeout) {
    const auto bus = sessionBus();
    GVariantBuilder platformData;
    g_variant_builder_init(&platformData, G_VARIANT_TYPE_VARDICT);
    // What lets the running window take the focus from whatever launched this start.
    if (const char* id = g_getenv("DESKTOP_STARTUP_ID"))
        g_variant_builder_add(&platformData, "{sv}", "desktop-startup-id", g_variant_new_string(id));
    if (const char* token = g_getenv("XDG_ACTIVATION_TOKEN"))
        g_variant_builder_add(&platformData, "{sv}", "activation-token", g_variant_new_string(token));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), appId.c_str(), applicationObjectPath(appId).c_str(), "org.freedesktop.Application", "Activate",
        g_variant_new("(a{sv})", &platformData), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        static_cast<gint>(timeout.count()), nullptr, &error);
    if (!reply) throw BusFailure(error);
    g_variant_unref(reply);
}

}  // namespace

std::string applicationObjectPath(const std::string& appId) {
    std::string path = "/" + appId;
    for (char& c : path) {
        if (c == '.') c = '/';
        if (c == '-') c = '_';
    }
    return path;
}

Glib::RefPtr<Gtk::Application> startInstance(const std::string& appId, const InstanceOptions& options) {
    for (int attempt = 1; attempt <= options.attempts; ++attempt) {
        auto app = Gtk::Application::create(appId);
        try {
            app->register_application();
        } catch (const Glib::Error& e) {
            say("could not register " + appId + " on the session bus (" + std::string(e.what()) + ")" +
                (attempt < options.attempts ? "; trying again" : ""));
            app.reset();
            waitForNameRelease(appId);
            continue;
        }
        if (!app->is_remote()) {
            g_application_set_default(G_APPLICATION(app->gobj()));
            return app;
        }
        // Another instance has the name.
        keepUntilExit(app);
        if (options.hidden) return {};  // it already has its tray entry
        try {
            activateRunning(appId, options.answerTimeout);
            return {};
        } catch (const BusFailure& e) {
            say("the running instance did not answer (" + std::string(e.what()) + "); starting anew");
        }
        app.reset();
        waitForNameRelease(appId);
    }
    // Better a second window than none: run without the name, so nothing on the bus can stop it.
    say("starting without the single-instance check");
    auto app = Gtk::Application::create(appId, Gio::APPLICATION_NON_UNIQUE);
    g_application_set_default(G_APPLICATION(app->gobj()));
    try {
        app->register_application();
    } catch (const Glib::Error& e) {
        say("could not register on the session bus (" + std::string(e.what()) + ")");
    }
    return app;
}

}  // namespace quillhaven::host
