#pragma once
// "Sign in with Google" for a desktop program: the installed-app flow of RFC 8252 with PKCE
// (RFC 7636). The consent runs in the user's browser, which comes back to a one-shot listener on
// 127.0.0.1 with a random port; the authorization code it brings is exchanged at the provider's
// token endpoint, with the code verifier that only this process knows, for an ID token. The
// sign-in screen posts that ID token to the service.
//
// Each attempt gets a fresh listener, a fresh random `state` and a fresh code verifier. The
// listener takes exactly one GET of its callback path: a wrong state, a refused consent or a
// missing code ends the attempt as a failure. Nothing waits longer than five minutes.

#include <glib.h>
#include <libsoup/soup.h>
#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/core/gobject_ptr.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

// The identity provider as the build configures it.
struct GoogleProvider {
    GoogleProvider() {}
    GoogleProvider(std::string id, std::string authorization, std::string token)
        : clientId(std::move(id)), authorizationUrl(std::move(authorization)), tokenUrl(std::move(token)) {}
    std::string clientId;          // empty: no Google sign-in
    std::string authorizationUrl;  // where the browser asks for consent
    std::string tokenUrl;          // where the code becomes an ID token

    static GoogleProvider fromSettings();
};

class GoogleSignIn {
public:
    using Launcher = std::function<void(const std::string& address)>;

    static constexpr const char* kCallbackPath = "/oauth2/callback";
    static constexpr std::chrono::milliseconds kDefaultLifetime = std::chrono::minutes(5);
    static constexpr const char* kSignedInPage = N_("You can close this tab and return to Quillhaven.");
    static constexpr const char* kFailedPage = N_("Google sign in failed. Return to Quillhaven and try again.");

    // What the browser brought back: an authorization code, or nothing (the attempt failed).
    using Returned = sigc::signal<void(std::optional<std::string> code)>;

    // `launcher` defaults to the desktop's default browser.
    GoogleSignIn(GoogleProvider provider, Launcher launcher = {},
                 std::chrono::milliseconds lifetime = kDefaultLifetime);
    ~GoogleSignIn();
    GoogleSignIn(const GoogleSignIn&) = delete;
    GoogleSignIn& operator=(const GoogleSignIn&) = delete;

    // Starts an attempt: a fresh listener (replacing one still waiting) and the consent page in the
    // browser. Throws std::runtime_error when either fails; nothing is left listening then.
    void begin();
    bool listening() const noexcept { return listener_ != nullptr; }
    unsigned port() const noexcept;

    // Raised once per attempt, from the main loop, when the browser came back or the wait ran out.
    Returned& signalReturned() { return returned_; }

    // Exchanges the code of the last attempt for an ID token. Throws std::runtime_error when the
    // provider refuses (a used or unknown code) or cannot be reached.
    Task<std::string> exchange(std::string code);

    // The consent page's address for one attempt.
    std::string authorizationAddress(const std::string& redirectUri, const std::string& state,
                                     const std::string& challenge) const;
    // A code verifier: 32 random bytes as base64url (43 characters).
    static std::string newVerifier();
    // The S256 challenge of a verifier: base64url(SHA-256(verifier)), without padding.
    static std::string challengeOf(const std::string& verifier);

private:
    struct Listener;
    void finish(std::optional<std::string> code);
    static gboolean deliverNow(gpointer self);
    static gboolean closeNow(gpointer self);

    GoogleProvider provider_;
    Launcher launcher_;
    std::chrono::milliseconds lifetime_;
    std::unique_ptr<Listener> listener_;
    std::string verifier_;     // of the last attempt, until its code is exchanged; never logged
    std::string redirectUri_;  // the token endpoint checks it against the consent's
    std::optional<std::string> pendingCode_;
    bool pending_ = false;
    guint deliverSource_ = 0;
    guint closeSource_ = 0;
    GObjectPtr<SoupSession> session_;
    Returned returned_;
};

}  // namespace quillhaven
