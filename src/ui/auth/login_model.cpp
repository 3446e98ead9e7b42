#include "ui/auth/login_model.hpp"

#include "quillhaven/settings.hpp"
#include "ui/auth/enter_session.hpp"
#include "ui/auth/sso_listener.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/failure.hpp"
#include "ui/core/router.hpp"
#include "ui/core/session_store.hpp"
#include "ui/service/auth.hpp"

namespace quillhaven {

LoginModel::LoginModel(AppContext& context) : LoginModel(context, settings::kGoogleClientId) {}

LoginModel::LoginModel(AppContext& context, std::string googleClientId)
    : context_(context), googleClientId_(std::move(googleClientId)) {
    const Route& route = context_.router.current();
    providerFailed_ = route.has("error");
    registered_ = route.has("registered");
    // The keyring stayed locked: say why the user has to sign in again.
    if (auto refusal = context_.api.sessions().takeRefusal()) error_ = std::move(*refusal);
}

void LoginModel::setIdentifier(std::string text) {
    if (text == identifier_) return;
    identifier_ = std::move(text);
    changed();
}

void LoginModel::setPassword(std::string text) {
    if (text == password_) return;
    password_ = std::move(text);
    changed();
}

void LoginModel::togglePasswordVisible() {
    passwordVisible_ = !passwordVisible_;
    changed();
}

std::string LoginModel::passwordToggleName() const { return passwordVisible_ ? "Hide password" : "Show password"; }

std::string LoginModel::passwordToggleIcon() const {
    return passwordVisible_ ? "view-conceal-symbolic" : "view-reveal-symbolic";
}

std::string LoginModel::submitLabel() const { return busy_ ? "Signing in…" : "Sign in"; }

bool LoginModel::canSubmit() const { return !busy_ && !identifier_.empty() && !password_.empty(); }

void LoginModel::submit() {
    if (!canSubmit()) return;
    scope_.spawn(signIn(service::login(context_.api, identifier_, password_), "Sign in failed"));
}

void LoginModel::signInWithGoogle(std::string credential) {
    if (busy_) return;
    scope_.spawn(signIn(service::signInWithGoogle(context_.api, std::move(credential)), "Google sign in failed"));
}

// Sent without a token: a refused password is an answer for this screen, not an expired session.
Task<void> LoginModel::signIn(Task<SessionTokens> request, std::string fallback) {
    error_.clear();
    busy_ = true;
    changed();
    Outcome<SessionTokens> session = co_await attempt(std::move(request), fallback);
    error_ = session ? enterSession(context_, *session, kInboxRoute, fallback) : session.error;
    if (error_.empty()) co_return;  // this screen is on its way out
    busy_ = false;
    changed();
}


void LoginModel::continueWithHeronAccounts() {
    if (!context_.heronSignOn) return;
    try {
        context_.heronSignOn->begin();
    } catch (const std::exception&) {
        error_ = kProviderFailedText;
        changed();
    }
}

void LoginModel::openHome() { context_.router.navigate("/"); }

}  // namespace quillhaven
