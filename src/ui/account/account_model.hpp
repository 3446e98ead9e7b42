#pragma once
// The Account settings screen (/apps/account): profile, e-mail address and its verification link,
// phone number and its one-time code, the colour preset, and the privacy card (compliance profile
// and the account audit export).

#include <nlohmann/json.hpp>
#include <sigc++/signal.h>

#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "ui/core/account_records.hpp"
#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/records.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

class AccountModel {
public:
    static constexpr const char* kLoadFailedText = N_("Could not load account details.");
    static constexpr const char* kUpdateFailedText = N_("Account update failed.");
    static constexpr const char* kPrivacySaveFailedText = N_("Could not save compliance settings.");
    static constexpr const char* kAuditFailedText = N_("Could not generate the account audit export.");
    static constexpr const char* kRetentionRuleText = N_("Enter a whole number of days from 1 to 3650.");
    static constexpr const char* kDateRuleText = N_("Enter the registration date as year-month-day, for example 2025-03-01.");
    static constexpr int kCodeLength = 6;

    explicit AccountModel(AppContext& context);
    AccountModel(const AccountModel&) = delete;
    AccountModel& operator=(const AccountModel&) = delete;

    // Loads the account and the compliance profile; without a stored token the screen is
    // replaced by the sign-in screen.
    void start();

    const std::optional<CurrentUser>& user() const noexcept { return user_; }

    // --- Fields ---
    const std::string& name() const noexcept { return name_; }
    const std::string& company() const noexcept { return company_; }
    const std::string& email() const noexcept { return email_; }
    const std::string& phone() const noexcept { return phone_; }
    const std::string& code() const noexcept { return code_; }
    void setName(std::string text);
    void setCompany(std::string text);
    void setEmail(std::string text);
    void setPhone(std::string text);
    // Spaces are dropped (codes are often read out or pasted as "123 456"); at most 6 characters.
    void setCode(std::string text);

    // --- Texts and states ---
    std::string emailDescription() const;
    std::string phoneDescription() const;
    std::string phoneButtonLabel() const;
    std::string saveProfileLabel() const { return busy_ ? _("Saving…") : _("Save profile"); }
    bool showResendEmail() const;
    // The code form and "Resend code": while the phone field holds text and the phone is not verified.
    bool showCodeForm() const;
    bool busy() const noexcept { return busy_; }
    bool canSaveProfile() const;
    bool canSaveEmail() const;
    bool canSendPhone() const;
    bool canVerifyPhone() const;
    const std::string& errorText() const noexcept { return error_; }
    const std::string& successText() const noexcept { return success_; }

    // --- Actions of the account cards ---
    void saveProfile();
    void saveEmail();
    void resendEmail();
    void sendPhone();
    void verifyPhone();
    void resendCode();

    // --- Colour preset ---
    const std::string& preset() const;
    void setPreset(const std::string& value);

    // --- Privacy card ---
    bool pdpcRegistered() const noexcept { return registered_; }
    const std::string& certificateNumber() const noexcept { return certificate_; }
    const std::string& registrationDate() const noexcept { return date_; }
    const std::string& retentionDays() const noexcept { return retention_; }
    void setPdpcRegistered(bool on);
    void setCertificateNumber(std::string text);
    void setRegistrationDate(std::string text);
    void setRetentionDays(std::string text);
    bool privacyBusy() const noexcept { return privacyBusy_; }
    bool canSavePrivacy() const { return !privacyBusy_ && !retention_.empty(); }
    bool canDownloadAudit() const { return !privacyBusy_; }
    std::string savePrivacyLabel() const { return privacyBusy_ ? _("Saving…") : _("Save privacy settings"); }
    // "Updated <local date and time>." once the profile has updated_at.
    std::optional<std::string> updatedLine() const;
    const std::string& privacyErrorText() const noexcept { return privacyError_; }
    const std::string& privacySuccessText() const noexcept { return privacySuccess_; }

    void savePrivacy();
    // Fetches the export; signalAuditReady() then asks where to save it.
    void downloadAudit();
    // Writes the fetched export to the chosen path.
    void saveAudit(std::string path);
    // The file name offered: quillhaven-audit-<UTC date>.json.
    std::string auditFileName() const;
    void setClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }

    static bool plausibleEmail(const std::string& text);

    sigc::signal<void()>& signalChanged() { return changed_; }
    // The export arrived: the view offers a save dialog with this file name.
    sigc::signal<void(std::string)>& signalAuditReady() { return auditReady_; }

private:
    enum class Action { SaveProfile, SaveEmail, ResendEmail, SendPhone, VerifyPhone, ResendCode };
    void run(Action action);
    Task<void> runAction(Action action, std::string first);
    // One action's requests; its success text.
    Task<std::string> perform(Action action, std::string first);
    Task<void> loadUser();
    Task<void> loadProfile();
    Task<void> runSavePrivacy(ComplianceUpdate update);
    Task<void> runDownload();
    Task<void> runSaveAudit(nlohmann::json data, std::string path);
    Task<void> goToSignIn();
    void fillFrom(const CurrentUser& user);
    void fillFrom(const ComplianceProfile& profile);
    bool signedIn() const;
    void changed() { changed_.emit(); }

    AppContext& context_;
    std::optional<CurrentUser> user_;
    std::string name_, company_, email_, phone_, code_;
    bool busy_ = false;
    std::string error_, success_;

    std::optional<ComplianceProfile> profile_;
    bool registered_ = false;
    std::string certificate_, date_, retention_ = "90";
    bool privacyBusy_ = false;
    std::string privacyError_, privacySuccess_;
    std::optional<nlohmann::json> audit_;
    std::function<std::time_t()> clock_;

    sigc::signal<void()> changed_;
    sigc::signal<void(std::string)> auditReady_;
    TaskScope scope_;
};

}  // namespace quillhaven
