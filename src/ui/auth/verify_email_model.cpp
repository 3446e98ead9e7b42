/*
 * Settles the state of the verification screen from the token in the current route. The
 * constructor either fails at once or starts verify, which moves phase_ out of Checking when the
 * service answers. Title, description and button text are derived from phase_, sending_ and the
 * stored access token, and activateButton tests the same state, so the action matches the label.
 */
#include "ui/auth/verify_email_model.hpp"

#include "ui/core/api_client.hpp"
#include "ui/core/failure.hpp"
#include "ui/core/router.hpp"
#include "ui/service/auth.hpp"

namespace quillhaven {

VerifyEmailModel::VerifyEmailModel(AppContext& context) : context_(context) {
    const std::string token = context_.router.current().param("token").value_or("");
    // With no token there is no request. changed() is not called, since nothing can be connected
    // to the signal during construction.
    if (token.empty()) {
        phase_ = Phase::Failed;
        error_ = _(kMissingTokenText);
        return;
    }
    scope_.spawn(verify(token));
}

// The token is taken by value, so the coroutine keeps its own copy after the constructor's local
// is gone.
Task<void> VerifyEmailModel::verify(std::string token) {
    Outcome<void> verified = co_await attempt(service::verifyEmail(context_.api, token), _("Email verification failed."));
    phase_ = verified ? Phase::Verified : Phase::Failed;
    error_ = verified.error;
    changed();
}

std::string VerifyEmailModel::title() const {
    return phase_ == Phase::Verified ? _("Email verified") : _("Verification needed");
}

std::string VerifyEmailModel::description() const {
    return phase_ == Phase::Verified ? _("Your Quillhaven account email is verified.")
                                     : _("We could not verify this email address.");
}

bool VerifyEmailModel::offersResend() const {
    const auto token = context_.api.getToken();
    return token && !token->empty();
}

std::string VerifyEmailModel::buttonLabel() const {
    if (phase_ == Phase::Verified) return _("Continue to Quillhaven");
    if (!offersResend()) return _("Go to sign in");
    return sending_ ? _("Sending…") : _("Send a new verification link");
}

bool VerifyEmailModel::buttonSensitive() const { return phase_ != Phase::Checking && !sending_; }

void VerifyEmailModel::activateButton() {
    // Refuses a click while the check or a resend is running, so two resends cannot overlap.
    if (!buttonSensitive()) return;
    if (phase_ == Phase::Verified) {
        context_.router.navigate(routes::kDashboard);
        return;
    }
    const auto token = context_.api.getToken();
    if (!token || token->empty()) {
        context_.router.navigate(routes::kLogin);
        return;
    }
    scope_.spawn(resend());
}

Task<void> VerifyEmailModel::resend() {
    // Set before the first suspension, and announced, so the button is disabled while the request
    // runs.
    sending_ = true;
    error_.clear();
    status_.clear();
    changed();
    Outcome<std::string> sent =
        co_await attempt(service::resendVerification(context_.api), _("Could not resend the verification email."));
    // A message from the service is shown as it came; an empty one is replaced by the built-in
    // text.
    if (sent)
        status_ = sent->empty() ? std::string(_("Verification email sent.")) : *sent;
    else
        error_ = sent.error;
    sending_ = false;
    changed();
}

void VerifyEmailModel::openHome() { context_.router.navigate("/"); }

}  // namespace quillhaven
