/*
 * Holds the state of the developer tools and runs their service calls as coroutines. Setters store
 * input and call changed(); commands check their conditions and spawn a task in scope_. Actions
 * that change something at the service run inside act(), which reports success or failure, while
 * load() fetches the data of one tab. Both raise busy_ while they run, and many commands refuse to
 * start when busy() holds. Secrets issued by the service leave through drop(), which announces
 * them first, and typed secrets are wiped without a signal.
 */
#include "ui/developers/developers_model.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdio>

#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/money.hpp"
#include "ui/core/router.hpp"
#include "ui/service/call.hpp"
#include "ui/service/developer.hpp"
#include "ui/service/inbound.hpp"

namespace quillhaven {

namespace {

constexpr const char* kDot = " · ";
constexpr std::int64_t kDayMs = 86'400'000;

// Text of whitespace alone gives an empty string. For "  ci \n" the first kept index is 2 and the
// last is 3, so two characters, "ci", are returned.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Overwrites the characters before clearing, because clear() by itself resets the length and
// leaves the old text in the buffer.
void wipe(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

// Turns a task with a result into a Task<void>, so that requests of different types fit in one
// vector for whenAll(). The target of the pointer must outlive the task.
template <typename T>
Task<void> storeInto(Task<T> task, T* out) {
    *out = co_await task;
}

}  // namespace

const std::vector<DevelopersModel::TabInfo>& DevelopersModel::tabs() {
    // N_ marks the labels for translation without translating them, so the static list does not
    // depend on the language; _() is applied where a label is displayed.
    static const std::vector<TabInfo> list = {
        {"keys", N_("API keys"), "dialog-password-symbolic"},
        {"webhooks", N_("Webhooks"), "network-transmit-symbolic"},
        {"sandbox", N_("Sandbox"), "applications-engineering-symbolic"},
        {"sms", N_("SMS alerts"), "phone-symbolic"},
    };
    return list;
}

// A missing or unknown "tab" parameter falls back to "keys", so the result is an id from tabs() in
// every case.
std::string DevelopersModel::tabOf(const Route& route) {
    const auto value = route.param("tab");
    if (value)
        for (const auto& t : tabs())
            if (*value == t.id) return t.id;
    return "keys";
}

// The value is a number of days, and the empty value stands for no expiry. Callers refer to a
// choice by its position in this list.
const std::vector<DevelopersModel::ExpiryChoice>& DevelopersModel::expiryChoices() {
    static const std::vector<ExpiryChoice> list = {
        {"30", N_("Expires in 30 days")},
        {"90", N_("Expires in 90 days")},
        {"365", N_("Expires in 1 year")},
        {"", N_("Never expires")},
    };
    return list;
}

// Gives a UTC time with milliseconds. With nowMs 5 and 30 days, the sum is 2,592,000,005: the
// first 2,592,000 seconds go through GLib and the remainder 5 is appended as ".005Z". The day
// count is widened to 64 bits before multiplying, as 30 days in milliseconds already exceed a
// 32-bit int.
std::string DevelopersModel::expiryTimestamp(std::int64_t nowMs, int days) {
    const std::int64_t at = nowMs + static_cast<std::int64_t>(days) * kDayMs;
    GDateTime* time = g_date_time_new_from_unix_utc(at / 1000);
    gchar* base = g_date_time_format(time, "%Y-%m-%dT%H:%M:%S");
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(at % 1000));
    std::string out = std::string(base) + millis;
    g_free(base);
    g_date_time_unref(time);
    return out;
}

DevelopersModel::DevelopersModel(AppContext& context) : context_(context) {}

DevelopersModel::~DevelopersModel() {
    // Tasks write to the members cleared below, so they are cancelled first.
    scope_.cancelAll();
    dropShownSecrets();
    wipe(webhookSecret_);
    wipe(larkline_);
}

bool DevelopersModel::signedIn() const { return service::storedToken(context_.api).has_value(); }

// The signal goes out before the wipe, because listeners need the text, for instance to compare it
// with the clipboard. An empty secret is not announced.
void DevelopersModel::drop(std::string& secret) {
    if (secret.empty()) return;
    dropped_.emit(secret);
    wipe(secret);
}

void DevelopersModel::dropShownSecrets() {
    drop(newKey_);
    drop(newSmsKey_);
    smsKeyShown_ = false;
    drop(newCredentialSecret_);
    newCredentialClient_.clear();
    if (smtp_ && smtp_->password) {
        drop(*smtp_->password);
        // Resetting the optional leaves no password at all, rather than an empty one that would
        // look like a value.
        smtp_->password.reset();
    }
    // This secret was typed by the user and not issued by the service, so it is wiped without a
    // signal.
    wipe(verifySecret_);
    verifying_.clear();
}

void DevelopersModel::open(const Route& route) {
    tab_ = tabOf(route);
    // Announced before loading, so the view can switch tabs without waiting for the service.
    changed();
    scope_.spawn(load(tab_));
}

// The current tab and unknown ids are ignored. Moving to another tab discards the secrets shown
// once, so they are gone when the user comes back.
void DevelopersModel::selectTab(const std::string& id) {
    if (id == tab_) return;
    bool known = false;
    for (const auto& t : tabs()) known = known || id == t.id;
    if (!known) return;
    tab_ = id;
    dropShownSecrets();
    changed();
    scope_.spawn(load(tab_));
}

// Takes the tab by value, so the coroutine keeps its own copy when the user switches during a
// request. Being signed out returns before busy_ is raised, which keeps the count balanced.
Task<void> DevelopersModel::load(std::string tab) {
    if (!signedIn()) co_return;
    // A counter and not a flag, since loads and actions can overlap and the first to finish must
    // not end the busy state of the others.
    ++busy_;
    error_.clear();
    changed();
    std::string failure;
    try {
        if (tab == "keys") {
            apiKeys_ = co_await service::apiKeys(context_.api);
        } else if (tab == "sandbox") {
            // All three, or nothing replaced.
            SandboxSmtpCredentials smtp;
            std::vector<SandboxMessage> messages;
            std::vector<SandboxCredential> credentials;
            std::vector<Task<void>> all;
            all.push_back(storeInto(service::sandboxSmtp(context_.api), &smtp));
            all.push_back(storeInto(service::sandboxMessages(context_.api), &messages));
            all.push_back(storeInto(service::sandboxCredentials(context_.api), &credentials));
            // The results land in locals of this coroutine. If a request fails, the exception
            // skips the assignments below and the old data stays as it was.
            co_await whenAll(std::move(all));
            // The old password must be announced and wiped before the assignment replaces it.
            if (smtp_ && smtp_->password) drop(*smtp_->password);
            smtp_ = std::move(smtp);
            messages_ = std::move(messages);
            credentials_ = std::move(credentials);
            // The open message may be absent from the new list; its id is then forgotten and the
            // detail closes.
            if (!openMessage()) openMessage_.clear();
        } else {
            co_await loadAddressTab(tab);
        }
    } catch (const std::exception& e) {
        failure = failureText(e, _(kLoadFailedText));
    }
    if (!failure.empty()) error_ = failure;
    --busy_;
    changed();
}

// Refreshes the addresses, then the data that the given tab shows for the chosen one. It throws on
// failure and leaves reporting to load() or act(). For a tab other than "webhooks" or "sms" it
// stops after the addresses.
Task<void> DevelopersModel::loadAddressTab(std::string tab) {
    addresses_ = co_await service::inboundAddresses(context_.api);
    std::string chosen = address_;
    // An existing choice is kept. With none, the first address is taken, so a front id of 42
    // selects "42".
    if (chosen.empty() && !addresses_.empty()) chosen = std::to_string(addresses_.front().id);
    address_ = chosen;
    changed();
    const auto id = addressId();
    // Without a usable address, lists from an earlier one must not stay on screen.
    if (!id) {
        webhooks_.clear();
        recent_.clear();
        sms_.clear();
        co_return;
    }
    if (tab == "webhooks") {
        std::vector<Webhook> hooks;
        std::vector<InboundMessage> recent;
        std::vector<Task<void>> both;
        both.push_back(storeInto(service::webhooks(context_.api, *id), &hooks));
        both.push_back(storeInto(service::recentMessages(context_.api, *id), &recent));
        // Both lists are replaced together, after both requests have succeeded.
        co_await whenAll(std::move(both));
        webhooks_ = std::move(hooks);
        recent_ = std::move(recent);
    } else if (tab == "sms") {
        sms_ = co_await service::smsNotifications(context_.api, *id);
    }
}

// Runs an action between raising and lowering busy_. Messages of the previous action are cleared
// first, and attempt() turns a failure into an Outcome, so the lines that lower busy_ and announce
// the result are reached either way.
Task<void> DevelopersModel::act(Task<void> action, std::string successText) {
    ++busy_;
    error_.clear();
    success_.clear();
    changed();
    Outcome<void> done = co_await attempt(std::move(action), _(kActionFailedText));
    if (done)
        success_ = std::move(successText);
    else
        error_ = done.error;
    --busy_;
    changed();
}

// The whole text must be a number: "42" gives 42, while "42x" stops after two of three characters
// and gives nothing. Text that is not numeric or is out of range makes stoll throw, which also
// ends in nullopt.
std::optional<std::int64_t> DevelopersModel::addressId() const {
    if (address_.empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        const long long id = std::stoll(address_, &used);
        if (used == address_.size()) return id;
    } catch (...) {
    }
    return std::nullopt;
}

// --- API keys ---

void DevelopersModel::setKeyName(std::string text) {
    if (text == keyName_) return;
    keyName_ = std::move(text);
    changed();
}

void DevelopersModel::setExpiryChoice(std::size_t index) {
    // createKey() indexes the list with expiry_ unchecked, so an index out of range is refused
    // here.
    if (index >= expiryChoices().size() || index == expiry_) return;
    expiry_ = index;
    changed();
}

bool DevelopersModel::canCreateKey() const { return !busy() && !trimmed(keyName_).empty(); }

void DevelopersModel::createKey() {
    if (!canCreateKey() || !signedIn()) return;
    // Stays empty for the choice without an expiry, which has no day count for stoi to parse.
    std::optional<std::string> expiresAt;
    const std::string days = expiryChoices()[expiry_].value;
    // g_get_real_time() counts microseconds, hence the division to get milliseconds.
    if (!days.empty()) expiresAt = expiryTimestamp(g_get_real_time() / 1000, std::stoi(days));
    scope_.spawn(act(runCreateKey(trimmed(keyName_), expiresAt), _("API key created.")));
}

Task<void> DevelopersModel::runCreateKey(std::string name, std::optional<std::string> expiresAt) {
    std::string key = co_await service::createApiKey(context_.api, std::move(name), std::move(expiresAt));
    // An earlier key still on display is dropped before the new one takes its place.
    drop(newKey_);
    newKey_ = std::move(key);
    keyName_.clear();
    // The new key is announced before the list is fetched, so it is visible even if that second
    // request fails.
    changed();
    apiKeys_ = co_await service::apiKeys(context_.api);
}

// The creation date is given for each key; expiry and last use are added when the service supplied
// them.
std::string DevelopersModel::keyDetails(const ApiKey& key) {
    std::string out = key.key_prefix + kDot + fill(_("Created %1"), {localDate(key.created_at)});
    if (key.expires_at) out += kDot + fill(_("Expires %1"), {localDate(*key.expires_at)});
    if (key.last_used_at) out += kDot + fill(_("Last used %1"), {localDate(*key.last_used_at)});
    return out;
}

std::string DevelopersModel::revokeKeyQuestion(const ApiKey& key) {
    return fill(_("Revoke the API key “%1”? This cannot be undone."), {key.name});
}

void DevelopersModel::revokeKey(const std::string& id) {
    if (busy() || !signedIn()) return;
    scope_.spawn(act(runRevokeKey(id), _("API key revoked.")));
}

Task<void> DevelopersModel::runRevokeKey(std::string id) {
    co_await service::revokeApiKey(context_.api, id);
    // Removes the entry locally instead of fetching the list again. A failed request throws before
    // this line and leaves the list unchanged.
    std::erase_if(apiKeys_, [&id](const ApiKey& k) { return k.id == id; });
}

// --- Sandbox ---

std::string DevelopersModel::passwordStatus(const SandboxSmtpCredentials& smtp) {
    // TRANSLATORS: the state of the sandbox SMTP password.
    return smtp.password_set ? _("Configured") : _("Not configured");
}

void DevelopersModel::regenerateSmtp() {
    if (busy()) return;
    scope_.spawn(act(runRegenerate(), _("Sandbox SMTP credentials regenerated.")));
}

Task<void> DevelopersModel::runRegenerate() {
    // The new credentials are fetched before the old password is dropped, so a failure keeps the
    // current ones.
    SandboxSmtpCredentials fresh = co_await service::regenerateSandboxSmtp(context_.api);
    if (smtp_ && smtp_->password) drop(*smtp_->password);
    smtp_ = std::move(fresh);
}

std::string DevelopersModel::credentialDetails(const SandboxCredential& credential) {
    // TRANSLATORS: %1 is the credential's scopes as the service names them (e.g. email:send), or "default".
    return fill(_("Scope %1"),
                {credential.scopes.empty() ? std::string(C_("credential scope", "default")) : credential.scopes}) +
           kDot + (credential.revoked ? _("Revoked") : _("Active"));
}

void DevelopersModel::createCredential() {
    if (busy()) return;
    scope_.spawn(act(runCreateCredential(), _("Sandbox credential created.")));
}

Task<void> DevelopersModel::runCreateCredential() {
    SandboxCredential created = co_await service::createSandboxCredential(context_.api, "email:send");
    // Follows the order of runCreateKey(): the old secret is dropped, the new one is stored and
    // announced, and then the list is fetched. The client id is kept beside the secret because the
    // two are cleared together.
    drop(newCredentialSecret_);
    newCredentialSecret_ = std::move(created.client_secret);
    newCredentialClient_ = created.client_id;
    changed();
    credentials_ = co_await service::sandboxCredentials(context_.api);
}

void DevelopersModel::revokeCredential(const std::string& id) {
    if (busy()) return;
    scope_.spawn(act(runRevokeCredential(id), _("Sandbox credential revoked.")));
}

Task<void> DevelopersModel::runRevokeCredential(std::string id) {
    co_await service::revokeSandboxCredential(context_.api, id);
    // The list is fetched again, so the revoked state displayed is the one the service reports.
    credentials_ = co_await service::sandboxCredentials(context_.api);
}

std::string DevelopersModel::sandboxMessageLine(const SandboxMessage& message) {
    return fill(_("From %1 to %2"), {message.from_addr, message.to_addr}) + kDot +
           developerDateTime(message.received_at);
}

void DevelopersModel::clearInbox() {
    if (busy()) return;
    scope_.spawn(act(runClearInbox(), _("Sandbox inbox cleared.")));
}

Task<void> DevelopersModel::runClearInbox() {
    co_await service::clearSandboxMessages(context_.api);
    messages_.clear();
    // The messages are gone, so an id kept here would refer to nothing.
    openMessage_.clear();
}

// Looks up the stored id on each call. The pointer leads into messages_ and is valid until that
// list is replaced or cleared; no open message or an unknown id gives nullptr.
const SandboxMessage* DevelopersModel::openMessage() const {
    if (openMessage_.empty()) return nullptr;
    for (const auto& m : messages_)
        if (m.id == openMessage_) return &m;
    return nullptr;
}

void DevelopersModel::openSandboxMessage(const std::string& id) {
    if (id == openMessage_) return;
    openMessage_ = id;
    changed();
}

void DevelopersModel::closeSandboxMessage() {
    if (openMessage_.empty()) return;
    openMessage_.clear();
    changed();
}

// --- Receiving address ---

void DevelopersModel::selectAddress(const std::string& id) {
    if (id == address_) return;
    address_ = id;
    changed();
    // Webhooks, recent messages and alerts belong to one address, so the current tab is loaded
    // again for the new one.
    scope_.spawn(load(tab_));
}

// --- Webhooks ---

void DevelopersModel::setWebhookUrl(std::string text) {
    if (text == webhookUrl_) return;
    webhookUrl_ = std::move(text);
    changed();
}

void DevelopersModel::setWebhookSecret(std::string text) {
    if (text == webhookSecret_) return;
    // The old text is overwritten first, since the move assignment may release its buffer with the
    // characters still in it.
    wipe(webhookSecret_);
    webhookSecret_ = std::move(text);
    changed();
}

bool DevelopersModel::isAbsoluteUrl(const std::string& text) {
    return g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr) && text.find("://") != std::string::npos && [&text] {
        GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
        const bool host = uri && g_uri_get_host(uri) && *g_uri_get_host(uri);
        if (uri) g_uri_unref(uri);
        return host;
    }();
}

bool DevelopersModel::canAddWebhook() const {
    return !busy() && addressId().has_value() && isAbsoluteUrl(webhookUrl_) && !webhookSecret_.empty();
}

void DevelopersModel::addWebhook() {
    if (!canAddWebhook() || !signedIn()) return;
    // Dereferencing addressId() relies on canAddWebhook() having found a value just above.
    scope_.spawn(act(runAddWebhook(*addressId(), webhookUrl_, webhookSecret_), _("Webhook added.")));
}

Task<void> DevelopersModel::runAddWebhook(std::int64_t addressId, std::string url, std::string secret) {
    // attempt() holds a failure back so that this coroutine's copy of the secret is wiped on both
    // outcomes. The failure is then thrown as ShownError, for act() to report.
    Outcome<void> sent =
        co_await attempt(service::addWebhook(context_.api, addressId, url, secret), _(kActionFailedText));
    wipe(secret);
    if (!sent) throw ShownError(sent.error);
    // The form is emptied after success alone, so a failed attempt can be repeated without typing
    // again.
    webhookUrl_.clear();
    wipe(webhookSecret_);
    changed();
    // Reads tab_ at this point, so after a switch during the request the tab now open is the one
    // refreshed.
    co_await loadAddressTab(tab_);
}

void DevelopersModel::testWebhook(const std::string& id) {
    if (busy()) return;
    scope_.spawn(act(runTestWebhook(id), _("Webhook test sent.")));
}

Task<void> DevelopersModel::runTestWebhook(std::string id) {
    co_await service::testWebhook(context_.api, id);
    // Fetched after the test call, replacing the list held for this webhook.
    deliveries_[id] = co_await service::webhookDeliveries(context_.api, id);
}

void DevelopersModel::removeWebhook(const std::string& id) {
    if (busy()) return;
    scope_.spawn(act(runRemoveWebhook(id), _("Webhook removed.")));
}

Task<void> DevelopersModel::runRemoveWebhook(std::string id) {
    co_await service::removeWebhook(context_.api, id);
    co_await loadAddressTab(tab_);
}

// Viewing runs outside act(): it leaves busy_ and the success text alone, and it can start while
// another action is running.
void DevelopersModel::viewDeliveries(const std::string& id) { scope_.spawn(runViewDeliveries(id)); }

Task<void> DevelopersModel::runViewDeliveries(std::string id) {
    auto got = co_await attempt(service::webhookDeliveries(context_.api, id), _(kActionFailedText));
    if (got)
        deliveries_[id] = std::move(*got);
    else
        error_ = got.error;
    changed();
}

// nullptr means that no deliveries have been fetched for this webhook, while an empty list means
// that the service returned none.
const std::vector<WebhookDelivery>* DevelopersModel::deliveries(const std::string& webhookId) const {
    const auto it = deliveries_.find(webhookId);
    return it == deliveries_.end() ? nullptr : &it->second;
}

// A status of "failed" with code 500 on attempt 2 reads "failed · HTTP 500 · attempt 2" in
// English. A dash replaces a missing code, and an error text is added when there is one.
std::string DevelopersModel::deliveryLine(const WebhookDelivery& delivery) {
    std::string out = delivery.status + kDot + "HTTP " +
                      (delivery.status_code ? std::to_string(*delivery.status_code) : std::string("—")) + kDot +
                      fill(_("attempt %1"), {std::to_string(delivery.attempt)});
    if (delivery.last_error && !delivery.last_error->empty()) out += kDot + *delivery.last_error;
    return out;
}

void DevelopersModel::trigger(std::int64_t messageId) {
    if (!canTrigger()) return;
    scope_.spawn(act(runTrigger(messageId), _("Webhook delivery queued.")));
}

Task<void> DevelopersModel::runTrigger(std::int64_t messageId) {
    co_await service::triggerWebhooks(context_.api, messageId);
}

std::string DevelopersModel::recentMessageLine(const InboundMessage& message) {
    return fill(_("From %1"), {message.from_addr}) + kDot + developerDateTime(message.received_at);
}

void DevelopersModel::startVerify(const std::string& deliveryId) {
    // Choosing the same delivery again keeps the secret already typed; another delivery starts
    // with an empty field.
    if (deliveryId == verifying_) return;
    wipe(verifySecret_);
    verifying_ = deliveryId;
    changed();
}

void DevelopersModel::closeVerify() {
    if (verifying_.empty()) return;
    wipe(verifySecret_);
    verifying_.clear();
    changed();
}

void DevelopersModel::setVerifySecret(std::string text) {
    if (text == verifySecret_) return;
    wipe(verifySecret_);
    verifySecret_ = std::move(text);
    changed();
}

// Computes the result anew from the typed secret, so there is no stored outcome to go stale. The
// delivery is searched for across all fetched webhooks, and nullopt means that there is nothing to
// check yet.
std::optional<SignatureMatch> DevelopersModel::verifyMatch() const {
    if (verifying_.empty() || verifySecret_.empty()) return std::nullopt;
    for (const auto& [webhook, list] : deliveries_)
        for (const auto& d : list)
            if (d.id == verifying_) return checkSignature(verifySecret_, d.payload, d.signature);
    return std::nullopt;
}

std::string DevelopersModel::verifyOutcome() const {
    const auto match = verifyMatch();
    if (!match) return {};
    switch (*match) {
        case SignatureMatch::Matches:
            return _("The signature matches this secret.");
        case SignatureMatch::DoesNotMatch:
            return _("The signature does not match this secret.");
        // Leaves the switch for the text after it, and without a default case a compiler can warn
        // about an enumerator that is not handled.
        case SignatureMatch::Unreadable:
            break;
    }
    return _("This delivery carries no signature that can be checked.");
}

// --- SMS alerts ---

void DevelopersModel::setPhoneNumber(std::string text) {
    if (text == phone_) return;
    phone_ = std::move(text);
    changed();
}

void DevelopersModel::setLarklineKey(std::string text) {
    if (text == larkline_) return;
    wipe(larkline_);
    larkline_ = std::move(text);
    changed();
}

bool DevelopersModel::canEnableSms() const {
    // A phone number of blanks alone does not count as entered.
    return !busy() && addressId().has_value() && !trimmed(phone_).empty() && !larkline_.empty();
}

void DevelopersModel::enableSms() {
    if (!canEnableSms() || !signedIn()) return;
    scope_.spawn(act(runEnableSms(*addressId(), phone_, larkline_), _("SMS alert enabled.")));
}

Task<void> DevelopersModel::runEnableSms(std::int64_t addressId, std::string phone, std::string key) {
    auto created =
        co_await attempt(service::createSmsNotification(context_.api, addressId, phone, key), _(kActionFailedText));
    // As in runAddWebhook(), the local copy of the key is wiped before a failure is thrown on.
    wipe(key);
    if (!created) throw ShownError(created.error);
    drop(newSmsKey_);
    newSmsKey_ = std::move(*created);
    // Kept apart from the key's text and reset together with it in dropShownSecrets().
    smsKeyShown_ = true;
    phone_.clear();
    wipe(larkline_);
    changed();
    co_await loadAddressTab(tab_);
}

void DevelopersModel::viewSmsDeliveries(const std::string& id) { scope_.spawn(runViewSmsDeliveries(id)); }

// A failure sets the error text and leaves deliveries fetched earlier in place.
Task<void> DevelopersModel::runViewSmsDeliveries(std::string id) {
    auto got = co_await attempt(service::smsDeliveries(context_.api, id), _(kActionFailedText));
    if (got)
        smsDeliveries_[id] = std::move(*got);
    else
        error_ = got.error;
    changed();
}

const std::vector<SmsDelivery>* DevelopersModel::smsDeliveries(const std::string& alertId) const {
    const auto it = smsDeliveries_.find(alertId);
    return it == smsDeliveries_.end() ? nullptr : &it->second;
}

// Like deliveryLine() but without an HTTP code: "sent" on attempt 1 reads "sent · attempt 1" in
// English.
std::string DevelopersModel::smsDeliveryLine(const SmsDelivery& delivery) {
    std::string out = delivery.status + kDot + fill(_("attempt %1"), {std::to_string(delivery.attempt)});
    if (delivery.last_error && !delivery.last_error->empty()) out += kDot + *delivery.last_error;
    return out;
}

void DevelopersModel::revokeSms(const std::string& id) {
    if (busy()) return;
    scope_.spawn(act(runRevokeSms(id), _("SMS alert revoked.")));
}

Task<void> DevelopersModel::runRevokeSms(std::string id) {
    co_await service::revokeSmsNotification(context_.api, id);
    // The alerts come from the service again, so the list reflects the revocation as recorded
    // there.
    co_await loadAddressTab(tab_);
}

}  // namespace quillhaven
