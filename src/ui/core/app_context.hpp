#pragma once
// What every screen is given: the process-wide services it may use.

namespace quillhaven {

class ApiClient;
class KeyValueStore;
class Router;

struct AppContext {
    ApiClient& api;
    Router& router;
    KeyValueStore& store;
};

}  // namespace quillhaven
