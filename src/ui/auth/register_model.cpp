/*
 * Checks the registration form and sends it. Setters store the text as typed and signal the view;
 * submit() then tests for a running request, a malformed address, missing fields and differing
 * passwords, in that order, before create() sends the form. On success busy_ stays set while the
 * screen goes away; on failure error_ holds the text and the form opens again.
 */
#include "ui/auth/register_model.hpp"

#include "ui/auth/enter_session.hpp"
#include "ui/core/failure.hpp"
#include "ui/service/auth.hpp"
#include "ui/core/router.hpp"

namespace quillhaven {

namespace {

// Explicit ranges keep the result independent of the locale, and bytes of non-ASCII UTF-8 text
// simply fail them.
bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isLocalChar(char c) {
    static constexpr std::string_view kExtra = ".!#$%&'*+/=?^_`{|}~-";
    return isAsciiAlnum(c) || kExtra.find(c) != std::string_view::npos;
}

bool isDomainLabel(std::string_view label) {
    // 63 is the length limit of a DNS label. The empty test must come first because front() and
    // back() need a character; it also turns down "a..b" and a trailing dot.
    if (label.empty() || label.size() > 63) return false;
    if (!isAsciiAlnum(label.front()) || !isAsciiAlnum(label.back())) return false;
    for (char c : label)
        if (!isAsciiAlnum(c) && c != '-') return false;
    return true;
}

bool isFormWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

bool isValidEmailAddress(std::string_view text) {
    // Splits at the first "@". A second one, as in "a@b@c", lands in the domain and fails the
    // label check.
    const auto at = text.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    const std::string_view local = text.substr(0, at);
    std::string_view domain = text.substr(at + 1);
    for (char c : local)
        if (!isLocalChar(c)) return false;
    // Takes one label per pass: "mail.example.com" is checked as "mail", "example" and "com".
    // Without a dot left, substr(0, npos) is the whole rest, so a single label such as "localhost"
    // is enough.
    while (true) {
        const auto dot = domain.find('.');
        if (!isDomainLabel(domain.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        domain.remove_prefix(dot + 1);
    }
}

RegisterModel::RegisterModel(AppContext& context) : context_(context) {}

void RegisterModel::setName(std::string text) {
    if (text == name_) return;
    name_ = std::move(text);
    changed();
}

void RegisterModel::setEmail(std::string text) {
    if (text == email_) return;
    email_ = std::move(text);
    // Only the address error is lifted while typing, once the field is valid or blank; a mismatch
    // text stays until the next submit.
    if (error_ == _(kInvalidEmailText) && !emailInvalid()) error_.clear();
    changed();
}

void RegisterModel::setPassword(std::string text) {
    if (text == password_) return;
    password_ = std::move(text);
    changed();
}

void RegisterModel::setConfirmPassword(std::string text) {
    if (text == confirmPassword_) return;
    confirmPassword_ = std::move(text);
    changed();
}

void RegisterModel::togglePasswordVisible() {
    passwordVisible_ = !passwordVisible_;
    changed();
}

void RegisterModel::toggleConfirmVisible() {
    confirmVisible_ = !confirmVisible_;
    changed();
}

std::string RegisterModel::emailValue() const {
    // email_ keeps its white space, so the entry is not rewritten under the user's cursor.
    std::string_view v = email_;
    while (!v.empty() && isFormWhitespace(v.front())) v.remove_prefix(1);
    while (!v.empty() && isFormWhitespace(v.back())) v.remove_suffix(1);
    return std::string(v);
}

bool RegisterModel::emailInvalid() const {
    const std::string value = emailValue();
    return !value.empty() && !isValidEmailAddress(value);
}

std::string RegisterModel::submitLabel() const { return busy_ ? _("Creating account…") : _("Create account"); }

bool RegisterModel::canSubmit() const { return !busy_ && !name_.empty() && isValidEmailAddress(emailValue()); }

void RegisterModel::submit() {
    if (busy_) return;
    // Has to come before canSubmit(), which is false for a malformed address too and would end the
    // call without a text.
    if (emailInvalid()) {
        error_ = _(kInvalidEmailText);
        changed();
        return;
    }
    if (!canSubmit()) return;
    error_.clear();
    if (password_ != confirmPassword_) {
        error_ = _(kMismatchText);
        changed();
        return;
    }
    // create() takes its strings by value, so edits made during the request do not reach it.
    scope_.spawn(create(name_, emailValue(), password_));
}

Task<void> RegisterModel::create(std::string name, std::string email, std::string password) {
    busy_ = true;
    changed();
    Outcome<SessionTokens> session =
        co_await attempt(service::registerAccount(context_.api, name, email, password), _(kFallbackText));
    error_ = session ? enterSession(context_, *session, kRegisteredRoute, _(kFallbackText)) : session.error;
    if (error_.empty()) co_return;  // this screen is on its way out
    busy_ = false;
    changed();
}

void RegisterModel::openSignIn() { context_.router.navigate(kSignInRoute); }

void RegisterModel::openHome() { context_.router.navigate("/"); }

}  // namespace quillhaven
