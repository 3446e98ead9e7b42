#pragma once

#include <sigc++/signal.h>

#include <string>

#include "ui/auth/google_sign_in.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

// The sign-in screen (/pages/auth/login): password sign-in, Google sign-in when the build has a
// client id, and the start of the Heron Accounts sign-on.
class LoginModel {
public:
    static constexpr const char* kInboxRoute = routes::kMail.data();
    static constexpr const char* kProviderFailedText =
        N_("Heron Accounts sign in could not be completed. Please try again.");
    static constexpr const char* kRegisteredText =
        N_("Account created. Check your email for the verification link, then sign in.");

    static constexpr const char* kGoogleFailedText = N_("Google sign in failed");

    // The Google provider defaults to the build settings; an empty client id means no Google
    // sign-in at all. `launcher` opens the consent page (the desktop's browser by default).
    explicit LoginModel(AppContext& context);
    LoginModel(AppContext& context, std::string googleClientId);
    LoginModel(AppContext& context, GoogleProvider google, GoogleSignIn::Launcher launcher);
    ~LoginModel();

    const std::string& identifier() const noexcept { return identifier_; }
    const std::string& password() const noexcept { return password_; }
    void setIdentifier(std::string text);
    void setPassword(std::string text);

    bool passwordVisible() const noexcept { return passwordVisible_; }
    void togglePasswordVisible();
    std::string passwordToggleName() const;
    std::string passwordToggleIcon() const;

    // Read from the address once, when the screen is first shown.
    bool providerFailed() const noexcept { return providerFailed_; }
    bool registered() const noexcept { return registered_; }

    const std::string& errorText() const noexcept { return error_; }
    bool busy() const noexcept { return busy_; }
    std::string submitLabel() const;
    // Both fields filled in and no sign-in running.
    bool canSubmit() const;

    // Password sign-in; does nothing unless canSubmit().
    void submit();
    // "Sign in with Google": opens the provider's consent page in the browser; when the browser
    // comes back with a code, the code becomes an ID token and the ID token a session.
    void continueWithGoogle();
    // Google hands over an ID token for the configured client id.
    void signInWithGoogle(std::string credential);
    bool googleEnabled() const noexcept { return !google_.clientId.empty(); }
    // The loopback port the Google attempt waits on (0: none waits).
    unsigned googlePort() const noexcept { return googleSignIn_ ? googleSignIn_->port() : 0; }
    // Opens the Heron Accounts sign-on in the browser. Never sets busy.
    void continueWithHeronAccounts();
    // The logo link to the entry page.
    void openHome();

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    Task<void> signIn(Task<SessionTokens> request, std::string fallback);
    void googleReturned(std::optional<std::string> code);
    void changed() { changed_.emit(); }

    AppContext& context_;
    GoogleProvider google_;
    std::unique_ptr<GoogleSignIn> googleSignIn_;
    std::string identifier_;
    std::string password_;
    bool passwordVisible_ = false;
    bool providerFailed_ = false;
    bool registered_ = false;
    std::string error_;
    bool busy_ = false;
    sigc::signal<void()> changed_;
    TaskScope scope_;
};

}  // namespace quillhaven
