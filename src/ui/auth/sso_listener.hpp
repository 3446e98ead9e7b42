#pragma once
// "Continue with Heron Accounts" for a desktop program: the sign-on runs in the user's browser and
// comes back to a one-shot HTTP listener on a loopback port (the loopback redirect of RFC 8252).
//
// Each sign-on gets a fresh listener on 127.0.0.1 with a random port and a random `state` value
// that only this process knows. The listener accepts exactly one GET /auth/callback carrying that
// state, answers the browser with a short page that never repeats the tokens, hands the tokens to
// the window as the sign-in callback route and closes. Anything else is refused and the listener
// keeps waiting, for at most five minutes.

#include <glib.h>
#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"

namespace quillhaven {

class Router;

class HeronSignOn {
public:
    // Opens an address in the user's browser; throws std::runtime_error when it cannot.
    using Launcher = std::function<void(const std::string& address)>;

    static constexpr std::chrono::milliseconds kDefaultLifetime = std::chrono::minutes(5);
    static constexpr const char* kCallbackPath = routes::kAuthCallback.data();
    static constexpr const char* kBrowserPage =
        N_("You are signed in to Quillhaven. You can close this tab and return to the app.");

    // `launcher` defaults to the desktop's default browser.
    HeronSignOn(std::string apiBaseUrl, Router& router, Launcher launcher = {},
                std::chrono::milliseconds lifetime = kDefaultLifetime);
    ~HeronSignOn();
    HeronSignOn(const HeronSignOn&) = delete;
    HeronSignOn& operator=(const HeronSignOn&) = delete;

    // Starts a sign-on: replaces any listener still waiting with a fresh one and opens the service's
    // sign-on address in the browser. Throws std::runtime_error when either fails; nothing is left
    // listening then.
    void begin();

    bool listening() const noexcept { return listener_ != nullptr; }
    // The loopback port of the waiting listener, 0 when none waits.
    unsigned port() const noexcept;

    // Raised after the tokens have been handed to the window, so the host can bring it forward.
    sigc::signal<void()>& signalReturned() { return returned_; }

    // The service's sign-on address that returns to `returnAddress`.
    static std::string signOnAddress(const std::string& apiBaseUrl, const std::string& returnAddress);
    // 32 bytes from the kernel's random source, as 64 hexadecimal digits.
    static std::string newState();
    static void openInBrowser(const std::string& address);

private:
    struct Listener;
    friend struct Listener;
    void accepted(std::string route);
    void close();
    static gboolean deliverNow(gpointer self);
    static gboolean closeNow(gpointer self);

    std::string apiBaseUrl_;
    Router& router_;
    Launcher launcher_;
    std::chrono::milliseconds lifetime_;
    std::unique_ptr<Listener> listener_;
    std::string pendingRoute_;  // holds tokens between acceptance and delivery; never logged
    guint deliverSource_ = 0;
    guint closeSource_ = 0;
    sigc::signal<void()> returned_;
};

}  // namespace quillhaven
