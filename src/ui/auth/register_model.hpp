#pragma once

#include <sigc++/signal.h>

#include <string>
#include <string_view>

#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

// Whether text is an e-mail address of the form an e-mail field accepts: local part of the
// permitted characters, "@", and dot-separated labels of letters, digits and inner hyphens.
bool isValidEmailAddress(std::string_view text);

// The registration screen (/pages/auth/register).
class RegisterModel {
public:
    static constexpr const char* kSignInRoute = routes::kLogin.data();
    static constexpr const char* kRegisteredRoute = routes::kLoginRegistered.data();
    static constexpr const char* kMismatchText = N_("Passwords do not match.");
    static constexpr const char* kFallbackText = N_("Could not create your account.");
    static constexpr const char* kInvalidEmailText = N_("Enter a valid email address, like name@example.com.");

    explicit RegisterModel(AppContext& context);

    const std::string& name() const noexcept { return name_; }
    const std::string& email() const noexcept { return email_; }
    const std::string& password() const noexcept { return password_; }
    const std::string& confirmPassword() const noexcept { return confirmPassword_; }
    void setName(std::string text);
    void setEmail(std::string text);
    void setPassword(std::string text);
    void setConfirmPassword(std::string text);

    // The two toggles only switch how their own field is shown.
    bool passwordVisible() const noexcept { return passwordVisible_; }
    bool confirmVisible() const noexcept { return confirmVisible_; }
    void togglePasswordVisible();
    void toggleConfirmVisible();
    static std::string toggleName(bool visible) { return visible ? _("Hide password") : _("Show password"); }
    static std::string toggleIcon(bool visible) { return visible ? "view-conceal-symbolic" : "view-reveal-symbolic"; }

    // The e-mail field holds text that is not an address (empty is only "not filled in").
    bool emailInvalid() const;
    const std::string& errorText() const noexcept { return error_; }
    bool busy() const noexcept { return busy_; }
    std::string submitLabel() const;
    // The required fields are filled in and the address is well formed; the passwords are the
    // service's business (they may even be empty).
    bool canSubmit() const;

    // Sends the form when it can be sent. An address that is not well formed is not sent: the
    // error line says what is wrong with it until it is corrected.
    void submit();
    void openSignIn();
    void openHome();

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    Task<void> create(std::string name, std::string email, std::string password);
    // An e-mail field drops surrounding white space from its value.
    std::string emailValue() const;
    void changed() { changed_.emit(); }

    AppContext& context_;
    std::string name_;
    std::string email_;
    std::string password_;
    std::string confirmPassword_;
    bool passwordVisible_ = false;
    bool confirmVisible_ = false;
    std::string error_;
    bool busy_ = false;
    sigc::signal<void()> changed_;
    TaskScope scope_;
};

}  // namespace quillhaven
