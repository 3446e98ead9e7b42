/*
 * Keeps the state behind the account screen and turns edits and button presses into service
 * requests. Setters store typed text and emit changed(); actions check that they may run, then
 * spawn a coroutine that awaits the service, stores a result or an error text and emits changed()
 * again. The account cards share busy_, error_ and success_, the privacy card has its own three,
 * and within each group one user action runs at a time. The audit export takes two steps: a fetch
 * that is kept in audit_, then a save that uses it up.
 */
#include "ui/account/account_model.hpp"

#include <glib.h>

#include <chrono>

#include "ui/account/audit_file.hpp"
#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/preferences.hpp"
#include "ui/core/router.hpp"
#include "ui/mail/mail_text.hpp"
#include "ui/service/account.hpp"
#include "ui/service/auth.hpp"
#include "ui/service/call.hpp"

namespace quillhaven {

namespace {

// Strips blanks from both ends: in " ab " the first kept index is 1 and the last is 2, so the
// length is 2 - 1 + 1 = 2. Text made only of blanks gives an empty string.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Whole days from 1 to 3650, nothing else.
std::optional<long long> retentionValue(const std::string& text) {
    const std::string t = trim(text);
    // Four characters at most keep the sum far from overflow. Leading zeros count towards that, so
    // "0030" gives 30 while "00030" is refused.
    if (t.empty() || t.size() > 4) return std::nullopt;
    long long days = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        days = days * 10 + (c - '0');
    }
    if (days < 1 || days > 3650) return std::nullopt;
    return days;
}

// Takes exactly ten characters naming a real calendar day: 2024-02-29 passes, 2025-02-29 does not.
// The caller trims first, as a stray blank would fail the length test.
bool validDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return false;
    // The digit test has to come first, since std::stoi throws on text that does not start with a
    // number.
    const int year = std::stoi(text.substr(0, 4)), month = std::stoi(text.substr(5, 2)), day = std::stoi(text.substr(8, 2));
    // The month is checked before its cast to the enum; GLib then settles month lengths and leap
    // years.
    return month >= 1 && month <= 12 && day >= 1 && year >= 1 &&
           g_date_valid_dmy(static_cast<GDateDay>(day), static_cast<GDateMonth>(month), static_cast<GDateYear>(year));
}

}  // namespace

// The clock supplies the date in the audit file name and reads the system time until setClock()
// replaces it.
AccountModel::AccountModel(AppContext& context)
    : context_(context), clock_([] { return std::time(nullptr); }) {}

bool AccountModel::signedIn() const { return service::storedToken(context_.api).has_value(); }

void AccountModel::start() {
    if (!signedIn()) {
        scope_.spawn(goToSignIn());
        return;
    }
    // The two loads are independent: each fills its own fields and has its own error text, so one
    // can fail while the other succeeds.
    scope_.spawn(loadUser());
    scope_.spawn(loadProfile());
}

Task<void> AccountModel::goToSignIn() {
    // Waits first, if only for zero milliseconds, because start() is called in the view's
    // constructor and replacing the route there would drop a screen that is still being built.
    co_await sleepFor(std::chrono::milliseconds(0));
    context_.router.replace(routes::kLogin);
}

Task<void> AccountModel::loadUser() {
    Outcome<CurrentUser> got = co_await attempt(service::currentUser(context_.api), _(kLoadFailedText));
    if (got)
        fillFrom(*got);
    else
        error_ = got.error;
    changed();
}

// Replaces the record and the four text fields together, so unsaved typing gives way to the stored
// account. Missing values become empty text; code_ is left alone.
void AccountModel::fillFrom(const CurrentUser& user) {
    user_ = user;
    name_ = user.name.value_or("");
    company_ = user.company_name.value_or("");
    email_ = user.email.value_or("");
    phone_ = user.phone_number.value_or("");
}

Task<void> AccountModel::loadProfile() {
    Outcome<ComplianceProfile> got = co_await attempt(service::complianceProfile(context_.api), _(kPrivacySaveFailedText));
    if (got)
        fillFrom(*got);
    else
        privacyError_ = got.error;
    changed();
}

void AccountModel::fillFrom(const ComplianceProfile& profile) {
    profile_ = profile;
    registered_ = profile.pdpc_registered;
    certificate_ = profile.pdpc_certificate_number.value_or("");
    // A time stamp such as 2025-03-01T08:00:00Z is cut to 2025-03-01, the form validDate() accepts
    // on the next save.
    date_ = profile.pdpc_registered_at ? profile.pdpc_registered_at->substr(0, 10) : std::string();
    retention_ = std::to_string(profile.default_retention_days);
}

// An unchanged text returns without a signal. This ends the circle of signal, render, entry and
// setter when the view writes the stored text back.
#define QH_SETTER(method, member)            \
    void AccountModel::method(std::string text) { \
        if (text == member) return;          \
        member = std::move(text);            \
        changed();                           \
    }
QH_SETTER(setName, name_)
QH_SETTER(setCompany, company_)
QH_SETTER(setEmail, email_)
QH_SETTER(setPhone, phone_)
QH_SETTER(setCertificateNumber, certificate_)
QH_SETTER(setRegistrationDate, date_)
QH_SETTER(setRetentionDays, retention_)
#undef QH_SETTER

void AccountModel::setCode(std::string text) {
    // Counts characters, not bytes, and stops at the sixth one kept: "123 4567" becomes "123456".
    // Only white space is dropped, so letters stay. The text must be valid UTF-8, which these GLib
    // calls do not check.
    std::string kept;
    int characters = 0;
    for (const char* at = text.c_str(); *at && characters < kCodeLength; at = g_utf8_next_char(at)) {
        const gunichar c = g_utf8_get_char(at);
        if (g_unichar_isspace(c)) continue;
        kept.append(at, static_cast<size_t>(g_utf8_next_char(at) - at));
        ++characters;
    }
    if (kept == code_) {
        // The field may still show the spaces it was given: tell it what is kept.
        if (kept != text) changed();
        return;
    }
    code_ = std::move(kept);
    changed();
}

void AccountModel::setPdpcRegistered(bool on) {
    if (on == registered_) return;
    registered_ = on;
    changed();
}

// Describes the account as last received, not the text being typed; phoneDescription() and
// phoneButtonLabel() do the same.
std::string AccountModel::emailDescription() const {
    if (!user_ || !user_->email || user_->email->empty()) return _("Add an email address to your account.");
    // TRANSLATORS: the state of the account's e-mail address, shown after it.
    return *user_->email + " · " + (user_->emailVerified() ? _("Verified") : _("Verification pending"));
}

std::string AccountModel::phoneDescription() const {
    if (user_ && user_->phoneVerified() && user_->phone_number)
        return *user_->phone_number + " · " + _("Verified");
    return _("Add a phone number and verify the one-time code to enable mobile money top-ups.");
}

std::string AccountModel::phoneButtonLabel() const {
    return user_ && user_->phone_number && !user_->phone_number->empty() ? _("Update phone") : _("Send verification code");
}

bool AccountModel::showResendEmail() const {
    return user_ && user_->email && !user_->email->empty() && !user_->emailVerified();
}

// Combines the typed number with the received account: before the account has loaded, text in the
// field is enough to show the form.
bool AccountModel::showCodeForm() const { return !phone_.empty() && !(user_ && user_->phoneVerified()); }

bool AccountModel::plausibleEmail(const std::string& text) {
    const auto at = text.find('@');
    if (at == std::string::npos || at == 0 || text.find('@', at + 1) != std::string::npos) return false;
    if (text.find_first_of(" \t\r\n<>(),;:\"[]\\") != std::string::npos) return false;
    const std::string domain = text.substr(at + 1);
    const auto dot = domain.find('.');
    // The dot test also guards domain.back(), which must not be called on the empty domain of
    // "a@".
    return dot != std::string::npos && dot > 0 && domain.back() != '.';
}

bool AccountModel::canSaveProfile() const { return !busy_ && !trim(name_).empty(); }
bool AccountModel::canSaveEmail() const { return !busy_ && plausibleEmail(trim(email_)); }
bool AccountModel::canSendPhone() const { return !busy_ && !trim(phone_).empty(); }
bool AccountModel::canVerifyPhone() const {
    return !busy_ && g_utf8_strlen(code_.c_str(), -1) == kCodeLength;
}

// The view calls some of these actions from the Enter key too, so the condition is tested here and
// not left to a disabled button.
void AccountModel::saveProfile() {
    if (canSaveProfile()) run(Action::SaveProfile);
}
void AccountModel::saveEmail() {
    if (canSaveEmail()) run(Action::SaveEmail);
}
void AccountModel::resendEmail() {
    if (!busy_) run(Action::ResendEmail);
}
void AccountModel::sendPhone() {
    if (canSendPhone()) run(Action::SendPhone);
}
void AccountModel::verifyPhone() {
    if (canVerifyPhone()) run(Action::VerifyPhone);
}
void AccountModel::resendCode() {
    if (!busy_) run(Action::ResendCode);
}

void AccountModel::run(Action action) {
    if (!signedIn()) return;
    // Raised before the task is spawned, so a second click is turned away; runAction() lowers it.
    busy_ = true;
    error_.clear();
    success_.clear();
    changed();
    // The address, number or code is copied now, because the setters still work while the request
    // runs. SaveProfile passes nothing here: perform() reads its two fields itself.
    std::string first;
    switch (action) {
        case Action::SaveEmail: first = trim(email_); break;
        case Action::SendPhone: first = phone_; break;
        case Action::VerifyPhone: first = code_; break;
        default: break;
    }
    scope_.spawn(runAction(action, std::move(first)));
}

Task<std::string> AccountModel::perform(Action action, std::string first) {
    switch (action) {
        case Action::SaveProfile: {
            CurrentUser updated = co_await service::updateProfile(context_.api, name_, company_);
            // Only the record is replaced; the name and company fields keep what was typed.
            user_ = updated;
            co_return _("Profile saved.");
        }
        case Action::SaveEmail:
            co_await service::changeEmail(context_.api, first);
            // The account is read again so that the address and its verification state on screen
            // are the server's.
            fillFrom(co_await service::currentUser(context_.api));
            co_return _("Verification email sent.");
        case Action::ResendEmail:
            co_await service::resendVerification(context_.api);
            co_return _("Verification email sent again.");
        case Action::SendPhone:
            co_await service::changePhone(context_.api, first);
            fillFrom(co_await service::currentUser(context_.api));
            co_return _("Verification code sent to your phone.");
        case Action::VerifyPhone:
            co_await service::verifyPhone(context_.api, first);
            // Cleared only after the call returns; if it throws, the code stays in the field to be
            // corrected.
            code_.clear();
            fillFrom(co_await service::currentUser(context_.api));
            co_return _("Phone verified.");
        case Action::ResendCode:
            co_await service::resendPhoneCode(context_.api);
            co_return _("A new verification code was sent.");
    }
    // Every Action returns above. Running off the end of a coroutine that owes a result would be
    // undefined behaviour.
    co_return std::string();
}

Task<void> AccountModel::runAction(Action action, std::string first) {
    Outcome<std::string> done = co_await attempt(perform(action, std::move(first)), _(kUpdateFailedText));
    if (done)
        success_ = *done;
    else
        error_ = done.error;
    // Lowered on success and failure alike, and before changed(), so the same render enables the
    // buttons again.
    busy_ = false;
    changed();
}

const std::string& AccountModel::preset() const { return context_.preferences.preset(); }

void AccountModel::setPreset(const std::string& value) {
    if (value == preset()) return;
    context_.preferences.setPreset(value);
    changed();
}

std::optional<std::string> AccountModel::updatedLine() const {
    if (!profile_ || !profile_->updated_at) return std::nullopt;
    return fill(_("Updated %1."), {mail::localDateTime(*profile_->updated_at)});
}

void AccountModel::savePrivacy() {
    if (!signedIn() || !canSavePrivacy()) return;
    privacyError_.clear();
    privacySuccess_.clear();
    // The field rules hold before anything is sent.
    const auto days = retentionValue(retention_);
    const std::string date = trim(date_);
    // Retention is judged first, so its text is the one shown when both fields are wrong. An empty
    // date is allowed.
    if (!days) privacyError_ = _(kRetentionRuleText);
    else if (!date.empty() && !validDate(date)) privacyError_ = _(kDateRuleText);
    // privacyBusy_ is not raised yet, so the card stays usable after a broken rule.
    if (!privacyError_.empty()) {
        changed();
        return;
    }
    ComplianceUpdate update;
    update.pdpc_registered = registered_;
    update.pdpc_certificate_number = trim(certificate_);
    update.pdpc_registered_at = date;
    update.default_retention_days = *days;
    privacyBusy_ = true;
    changed();
    scope_.spawn(runSavePrivacy(std::move(update)));
}

Task<void> AccountModel::runSavePrivacy(ComplianceUpdate update) {
    Outcome<ComplianceProfile> got =
        co_await attempt(service::updateComplianceProfile(context_.api, std::move(update)), _(kPrivacySaveFailedText));
    if (got) {
        // The fields take the values the service answered with; after a failure the typed ones
        // stay.
        fillFrom(*got);
        privacySuccess_ = _("Privacy and retention settings saved.");
    } else {
        privacyError_ = got.error;
    }
    privacyBusy_ = false;
    changed();
}

std::string AccountModel::auditFileName() const { return account::auditFileName(clock_()); }

void AccountModel::downloadAudit() {
    if (!signedIn() || !canDownloadAudit()) return;
    // Shares its flag with savePrivacy(), so an export and a save exclude each other.
    privacyBusy_ = true;
    privacyError_.clear();
    privacySuccess_.clear();
    changed();
    scope_.spawn(runDownload());
}

Task<void> AccountModel::runDownload() {
    Outcome<nlohmann::json> got = co_await attempt(service::auditExport(context_.api), _(kAuditFailedText));
    // Must be lowered before the signal below, because saveAudit() returns at once while it is
    // set.
    privacyBusy_ = false;
    if (got) audit_ = std::move(*got);
    else privacyError_ = got.error;
    changed();
    if (got) auditReady_.emit(auditFileName());
}

void AccountModel::saveAudit(std::string path) {
    if (!audit_ || privacyBusy_) return;
    privacyBusy_ = true;
    privacyError_.clear();
    changed();
    nlohmann::json data = std::move(*audit_);
    // Moving the value out leaves the optional engaged. The reset makes a further saveAudit()
    // return until a new export is fetched, even when this write fails.
    audit_.reset();
    scope_.spawn(runSaveAudit(std::move(data), std::move(path)));
}

Task<void> AccountModel::runSaveAudit(nlohmann::json data, std::string path) {
    Outcome<void> saved = co_await attempt(account::saveAuditFile(std::move(data), path), _(kAuditFailedText));
    if (saved) {
        // GLib allocates this string, hence the g_free() below. For /tmp/audit.json the message
        // names audit.json.
        gchar* base = g_path_get_basename(path.c_str());
        privacySuccess_ = fill(_("Account audit saved as %1."), {base});
        g_free(base);
    } else {
        privacyError_ = saved.error;
    }
    privacyBusy_ = false;
    changed();
}

}  // namespace quillhaven
