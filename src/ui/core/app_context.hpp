#pragma once
// What every screen is given: the process-wide services it may use.

namespace quillhaven {

class ApiClient;
class DesktopNotifier;
class EventBus;
class HeronSignOn;
class KeyValueStore;
class LoginAutostart;
class Preferences;
class Router;

struct AppContext {
    ApiClient& api;
    Router& router;
    KeyValueStore& store;
    EventBus& events;
    Preferences& preferences;
    // Null where the desktop offers no notifications (and in most tests).
    DesktopNotifier* notifier = nullptr;
    // The single sign-on listener outlives the sign-in screen that starts it (the flow ends on the
    // callback route), so the host owns it. Null where no sign-on is offered.
    HeronSignOn* heronSignOn = nullptr;
    // The login autostart entry the account menu switches. Null where it is not offered.
    LoginAutostart* autostart = nullptr;
};

}  // namespace quillhaven
