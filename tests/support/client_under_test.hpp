#pragma once
// The client as the host wires it (store, router, API client, events, preferences, context), on a
// private temporary folder that goes away with it. Tests and benchmarks build their screens on
// `context`.

#include <nlohmann/json.hpp>

#include <string>

#include "ui/core/api_client.hpp"
#include "ui/core/app_context.hpp"
#include "ui/core/events.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/preferences.hpp"
#include "ui/core/router.hpp"

namespace quillhaven::testing {

struct ClientUnderTest {
    // `storeFile`: the state file's path inside `folder`.
    ClientUnderTest(const std::string& route, const std::string& baseUrl, const std::string& storeFile = "state.json");
    ~ClientUnderTest();
    ClientUnderTest(const ClientUnderTest&) = delete;
    ClientUnderTest& operator=(const ClientUnderTest&) = delete;

    // Stores a session as sign-in does: {"token", "refresh_token"}.
    void signIn(const std::string& token, const std::string& refreshToken = {});

    std::string folder;
    KeyValueStore store;
    Router router;
    ApiClient api;
    EventBus events;
    Preferences preferences;
    AppContext context;
};

}  // namespace quillhaven::testing
