#include "ui/auth/login_model.hpp"

#include "quillhaven/settings.hpp"
#include "ui/auth/sso_listener.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/json_read.hpp"
#include "ui/core/router.hpp"

namespace quillhaven {

LoginModel::LoginModel(AppContext& context) : LoginModel(context, settings::kGoogleClientId) {}

LoginModel::LoginModel(AppContext& context, std::string googleClientId)
    : context_(context), googleClientId_(std::move(googleClientId)) {
    const Route& route = context_.router.current();
    providerFailed_ = route.has("error");
    registered_ = route.has("registered");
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
    scope_.spawn(signIn("/api/auth/login", {{"identifier", identifier_}, {"password", password_}}, "Sign in failed"));
}

void LoginModel::signInWithGoogle(std::string credential) {
    if (busy_) return;
    scope_.spawn(signIn("/api/auth/google", {{"id_token", std::move(credential)}}, "Google sign in failed"));
}

Task<void> LoginModel::signIn(std::string path, nlohmann::json body, std::string fallback) {
    error_.clear();
    busy_ = true;
    changed();
    try {
        // Without a token: a refused password is an answer for this screen, not an expired session.
        const nlohmann::json envelope = co_await context_.api.request(path, RequestOptions::json("POST", body));
        const nlohmann::json* data = json::field(envelope, "data");
        context_.api.storeSession(data ? *data : nlohmann::json::object());
        context_.router.replace(kInboxRoute);
        co_return;  // this screen is on its way out
    } catch (const ApiError& e) {
        error_ = e.what();
    } catch (const std::exception&) {
        error_ = fallback;
    }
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
