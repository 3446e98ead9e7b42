/*
 * Password and Google sign-ins both become a token request run by one coroutine, signIn(), which
 * raises busy_, waits for the answer and then either enters the session or leaves a text in
 * error_. The Heron Accounts sign-on is merely started here, through an object the context holds.
 * State changes are announced through changed(), after which the view reads the model again. busy_
 * keeps a second request from starting while one runs.
 */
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

namespace {
GoogleProvider withClientId(std::string clientId) {
    GoogleProvider provider = GoogleProvider::fromSettings();
    provider.clientId = std::move(clientId);
    return provider;
}

// The browser's code becomes an ID token at the provider, and the ID token a session at the service.
Task<SessionTokens> googleSession(GoogleSignIn* google, ApiClient* api, std::string code) {
    // The service needs the ID token, so the two awaits run one after the other, and an exception
    // from the exchange ends the coroutine before the service is asked. Both pointers have to stay
    // valid until then.
    std::string idToken = co_await google->exchange(std::move(code));
    co_return co_await service::signInWithGoogle(*api, std::move(idToken));
}
}  // namespace

LoginModel::LoginModel(AppContext& context) : LoginModel(context, GoogleProvider::fromSettings(), {}) {}

LoginModel::LoginModel(AppContext& context, std::string googleClientId)
    : LoginModel(context, withClientId(std::move(googleClientId)), {}) {}

LoginModel::LoginModel(AppContext& context, GoogleProvider google, GoogleSignIn::Launcher launcher)
    : context_(context), google_(std::move(google)) {
    // Without a client id googleSignIn_ stays null, which continueWithGoogle() and googlePort()
    // test for.
    if (!google_.clientId.empty()) {
        googleSignIn_ = std::make_unique<GoogleSignIn>(google_, std::move(launcher));
        googleSignIn_->signalReturned().connect(sigc::mem_fun(*this, &LoginModel::googleReturned));
    }
    const Route& route = context_.router.current();
    providerFailed_ = route.has("error");
    registered_ = route.has("registered");
    // The keyring stayed locked: say why the user has to sign in again.
    if (auto refusal = context_.api.sessions().takeRefusal()) error_ = std::move(*refusal);
}

void LoginModel::setIdentifier(std::string text) {
    // Unchanged text raises no signal. This stops a loop in which changed() refreshes the view and
    // the entry reports the same text back.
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

std::string LoginModel::passwordToggleName() const { return passwordVisible_ ? _("Hide password") : _("Show password"); }

std::string LoginModel::passwordToggleIcon() const {
    return passwordVisible_ ? "view-conceal-symbolic" : "view-reveal-symbolic";
}

std::string LoginModel::submitLabel() const { return busy_ ? _("Signing in…") : _("Sign in"); }

bool LoginModel::canSubmit() const { return !busy_ && !identifier_.empty() && !password_.empty(); }

void LoginModel::submit() {
    if (!canSubmit()) return;
    scope_.spawn(signIn(service::login(context_.api, identifier_, password_), _("Sign in failed")));
}

LoginModel::~LoginModel() = default;

void LoginModel::signInWithGoogle(std::string credential) {
    if (busy_) return;
    scope_.spawn(signIn(service::signInWithGoogle(context_.api, std::move(credential)), _(kGoogleFailedText)));
}

void LoginModel::continueWithGoogle() {
    if (!googleSignIn_ || busy_) return;
    try {
        // busy_ stays false while the browser is open, so the password form remains usable and
        // another press starts the attempt over.
        googleSignIn_->begin();
    } catch (const std::exception&) {
        error_ = _(kGoogleFailedText);
        changed();
    }
}

// A wrong state, a refused consent or a missing code arrive as no code at all.
void LoginModel::googleReturned(std::optional<std::string> code) {
    // A password sign-in may have started while the browser was open; it keeps the screen and the
    // code is dropped.
    if (busy_) return;
    if (!code) {
        error_ = _(kGoogleFailedText);
        changed();
        return;
    }
    scope_.spawn(signIn(googleSession(googleSignIn_.get(), &context_.api, std::move(*code)), _(kGoogleFailedText)));
}

// Sent without a token: a refused password is an answer for this screen, not an expired session.
Task<void> LoginModel::signIn(Task<SessionTokens> request, std::string fallback) {
    // The previous failure goes before the first signal, so it does not stand beside the "Signing
    // in…" label.
    error_.clear();
    busy_ = true;
    changed();
    Outcome<SessionTokens> session = co_await attempt(std::move(request), fallback);
    // An empty text from enterSession() counts as success. busy_ then stays true, which keeps the
    // form disabled until the screen is gone.
    error_ = session ? enterSession(context_, *session, kInboxRoute, fallback) : session.error;
    if (error_.empty()) co_return;  // this screen is on its way out
    busy_ = false;
    changed();
}

void LoginModel::continueWithHeronAccounts() {
    // A context without a sign-on object makes the button do nothing.
    if (!context_.heronSignOn) return;
    try {
        context_.heronSignOn->begin();
    } catch (const std::exception&) {
        error_ = _(kProviderFailedText);
        changed();
    }
}

void LoginModel::openHome() { context_.router.navigate("/"); }

}  // namespace quillhaven
