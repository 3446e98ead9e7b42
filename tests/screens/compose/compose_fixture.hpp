#pragma once
// What the compose and templates tests share: one stand-in per binary, and a client wired as the
// host wires it, signed in as the demo account unless asked otherwise.

#include <gtest/gtest.h>

#include <string>

#include "fake_server.hpp"
#include "standin_process.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/app_context.hpp"
#include "ui/core/events.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/preferences.hpp"
#include "ui/core/router.hpp"

namespace quillhaven::test {

quillhaven::testing::StandinProcess& standin();

struct Client {
    explicit Client(const std::string& baseUrl = standin().baseUrl(), bool signedIn = true);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    std::string folder;
    KeyValueStore store;
    Router router;
    ApiClient api;
    EventBus events;
    Preferences preferences;
    AppContext context;
};

// The demo account's token, for checking what the service stored.
inline std::string demoToken() {
    static const std::string token = standin().signInDemo().token;
    return token;
}

}  // namespace quillhaven::test

#include <gtk/gtk.h>
#include <gtkmm/main.h>

extern "C" void quillhaven_register_resource(void);

namespace quillhaven::test {

// Widget tests need GTK on a display; without one they skip themselves.
inline bool displayReady() {
    static const bool ready = [] {
        if (!g_getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) return false;
        Gtk::Main::init_gtkmm_internals();
        quillhaven_register_resource();
        return true;
    }();
    return ready;
}

}  // namespace quillhaven::test
