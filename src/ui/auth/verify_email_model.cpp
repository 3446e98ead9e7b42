#include "ui/auth/verify_email_model.hpp"

#include <nlohmann/json.hpp>

#include "ui/core/api_client.hpp"
#include "ui/core/json_read.hpp"
#include "ui/core/router.hpp"

namespace quillhaven {

VerifyEmailModel::VerifyEmailModel(AppContext& context) : context_(context) {
    const std::string token = context_.router.current().param("token").value_or("");
    if (token.empty()) {
        phase_ = Phase::Failed;
        error_ = kMissingTokenText;
        return;
    }
    scope_.spawn(verify(token));
}

Task<void> VerifyEmailModel::verify(std::string token) {
    try {
        // (The body is built first: GCC 12 cannot keep a braced list in a coroutine's await.)
        const nlohmann::json body{{"token", token}};
        co_await context_.api.request("/api/auth/email/verify", RequestOptions::json("POST", body));
        phase_ = Phase::Verified;
    } catch (const ApiError& e) {
        phase_ = Phase::Failed;
        error_ = e.what();
    } catch (const std::exception&) {
        phase_ = Phase::Failed;
        error_ = "Email verification failed.";
    }
    changed();
}

std::string VerifyEmailModel::title() const {
    return phase_ == Phase::Verified ? "Email verified" : "Verification needed";
}

std::string VerifyEmailModel::description() const {
    return phase_ == Phase::Verified ? "Your Quillhaven account email is verified."
                                     : "We could not verify this email address.";
}

bool VerifyEmailModel::offersResend() const {
    const auto token = context_.api.getToken();
    return token && !token->empty();
}

std::string VerifyEmailModel::buttonLabel() const {
    if (phase_ == Phase::Verified) return "Continue to Quillhaven";
    if (!offersResend()) return "Go to sign in";
    return sending_ ? "Sending…" : "Send a new verification link";
}

bool VerifyEmailModel::buttonSensitive() const { return phase_ != Phase::Checking && !sending_; }

void VerifyEmailModel::activateButton() {
    if (!buttonSensitive()) return;
    if (phase_ == Phase::Verified) {
        context_.router.navigate("/apps/dashboard");
        return;
    }
    const auto token = context_.api.getToken();
    if (!token || token->empty()) {
        context_.router.navigate("/pages/auth/login");
        return;
    }
    scope_.spawn(resend(*token));
}

Task<void> VerifyEmailModel::resend(std::string token) {
    sending_ = true;
    error_.clear();
    status_.clear();
    changed();
    try {
        RequestOptions options;
        options.method = "POST";
        const nlohmann::json envelope = co_await context_.api.request("/api/auth/email/resend", options, token);
        status_ = json::str(envelope, "message");
        if (status_.empty()) status_ = "Verification email sent.";
    } catch (const ApiError& e) {
        error_ = e.what();
    } catch (const std::exception&) {
        error_ = "Could not resend the verification email.";
    }
    sending_ = false;
    changed();
}

void VerifyEmailModel::openHome() { context_.router.navigate("/"); }

}  // namespace quillhaven
