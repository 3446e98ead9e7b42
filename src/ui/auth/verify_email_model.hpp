#pragma once

#include <sigc++/signal.h>

#include <string>

#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

// The e-mail verification screen (/verify-email?token=...), opened from the link in the
// service's verification e-mail. Checks the token once; on failure a signed-in user may ask for
// a new link.
class VerifyEmailModel {
public:
    enum class Phase { Checking, Verified, Failed };

    static constexpr const char* kMissingTokenText =
        N_("This verification link is missing its token. Request a new email verification link from Account "
           "settings.");
    static constexpr const char* kLoadingName = N_("Verifying email");

    explicit VerifyEmailModel(AppContext& context);

    Phase phase() const noexcept { return phase_; }
    std::string title() const;
    std::string description() const;

    // The card's one button: continue, ask for a new link, or go to sign-in.
    std::string buttonLabel() const;
    bool buttonSensitive() const;
    void activateButton();
    // A new link can be asked for only with a stored access token.
    bool offersResend() const;

    const std::string& errorText() const noexcept { return error_; }
    const std::string& statusText() const noexcept { return status_; }
    bool sending() const noexcept { return sending_; }

    void openHome();

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    Task<void> verify(std::string token);
    Task<void> resend();
    void changed() { changed_.emit(); }

    AppContext& context_;
    Phase phase_ = Phase::Checking;
    std::string error_;
    std::string status_;
    bool sending_ = false;
    sigc::signal<void()> changed_;
    TaskScope scope_;
};

}  // namespace quillhaven
