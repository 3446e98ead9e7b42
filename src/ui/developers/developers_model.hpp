#pragma once
// The developer tools screen (/apps/developers?tab=…): API keys, webhooks, the sandbox and SMS
// alerts, one tab each, sharing one busy flag and one pair of message lines.
//
// Secrets shown once (a new API key, a sandbox SMTP password, a new sandbox credential's secret,
// an SMS notification key) and the secrets the user types (a webhook's signing secret, a Larkline
// key, a secret pasted to check a signature) live only here, in memory. They are never logged,
// and are wiped when their panel closes: on another tab, on leaving the screen, or when sent.

#include <sigc++/signal.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/app_context.hpp"
#include "ui/core/developer_records.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/messages.hpp"
#include "ui/core/records.hpp"
#include "ui/core/router.hpp"
#include "ui/core/task.hpp"
#include "ui/developers/signature_check.hpp"

namespace quillhaven {

class DevelopersModel {
public:
    static constexpr const char* kLoadFailedText = N_("Could not load developer tools.");
    static constexpr const char* kActionFailedText = N_("The request failed.");

    struct TabInfo {
        const char* id;
        const char* label;  // untranslated: shown through _()
        const char* icon;
    };
    static const std::vector<TabInfo>& tabs();
    // The tab a route names (its `tab` parameter), else "keys".
    static std::string tabOf(const Route& route);

    struct ExpiryChoice {
        const char* value;  // days, or "" for never
        const char* label;  // untranslated: shown through _()
    };
    static const std::vector<ExpiryChoice>& expiryChoices();
    // `now` plus `days` days as "YYYY-MM-DDTHH:MM:SS.mmmZ"; `nowMs` is Unix milliseconds.
    static std::string expiryTimestamp(std::int64_t nowMs, int days);

    explicit DevelopersModel(AppContext& context);
    ~DevelopersModel();
    DevelopersModel(const DevelopersModel&) = delete;
    DevelopersModel& operator=(const DevelopersModel&) = delete;

    // Selects the tab of the route and loads it.
    void open(const Route& route);
    const std::string& tab() const { return tab_; }
    // Selects a tab: secrets shown on screen go, and the tab loads. The same tab again does nothing.
    void selectTab(const std::string& id);

    bool busy() const noexcept { return busy_ > 0; }
    const std::string& errorText() const noexcept { return error_; }
    const std::string& successText() const noexcept { return success_; }
    sigc::signal<void()>& signalChanged() { return changed_; }
    // Raised with a secret just before it is dropped, so the view can take it off the clipboard
    // if it is still there.
    sigc::signal<void(const std::string&)>& signalSecretDropped() { return dropped_; }

    // --- API keys ---
    const std::vector<ApiKey>& apiKeys() const { return apiKeys_; }
    const std::string& keyName() const { return keyName_; }
    void setKeyName(std::string text);
    std::size_t expiryChoice() const { return expiry_; }
    void setExpiryChoice(std::size_t index);
    bool canCreateKey() const;
    void createKey();
    // The whole new key while its box is shown; empty otherwise.
    const std::string& newKey() const { return newKey_; }
    // "<prefix> · Created <date>[ · Expires <date>][ · Last used <date>]"
    static std::string keyDetails(const ApiKey& key);
    static std::string revokeKeyQuestion(const ApiKey& key);
    void revokeKey(const std::string& id);
    bool keysEmptyShown() const { return apiKeys_.empty() && !busy(); }

    // --- Sandbox ---
    const std::optional<SandboxSmtpCredentials>& smtp() const { return smtp_; }
    static std::string passwordStatus(const SandboxSmtpCredentials& smtp);
    static constexpr const char* kRegenerateQuestion =
        N_("Regenerating SMTP credentials will invalidate the current password. Continue?");
    void regenerateSmtp();
    const std::vector<SandboxCredential>& sandboxCredentials() const { return credentials_; }
    // "Scope <scopes or default> · Revoked|Active"
    static std::string credentialDetails(const SandboxCredential& credential);
    void createCredential();
    void revokeCredential(const std::string& id);
    // The whole secret of the credential created last, while its box is shown.
    const std::string& newCredentialSecret() const { return newCredentialSecret_; }
    const std::string& newCredentialId() const { return newCredentialClient_; }
    const std::vector<SandboxMessage>& sandboxMessages() const { return messages_; }
    static std::string sandboxMessageLine(const SandboxMessage& message);
    void clearInbox();
    // The sandbox message open in the reader, or null.
    const SandboxMessage* openMessage() const;
    void openSandboxMessage(const std::string& id);
    void closeSandboxMessage();

    // --- Receiving address (webhooks and SMS alerts) ---
    const std::vector<InboundAddress>& addresses() const { return addresses_; }
    const std::string& selectedAddress() const { return address_; }
    void selectAddress(const std::string& id);

    // --- Webhooks ---
    const std::vector<Webhook>& webhooks() const { return webhooks_; }
    const std::vector<InboundMessage>& recentMessages() const { return recent_; }
    const std::string& webhookUrl() const { return webhookUrl_; }
    void setWebhookUrl(std::string text);
    const std::string& webhookSecret() const { return webhookSecret_; }
    void setWebhookSecret(std::string text);
    // An absolute URL: a scheme, "://" and a host.
    static bool isAbsoluteUrl(const std::string& text);
    bool canAddWebhook() const;
    void addWebhook();
    void testWebhook(const std::string& id);
    void removeWebhook(const std::string& id);
    void viewDeliveries(const std::string& id);
    // The deliveries last fetched for a webhook, or null when none were.
    const std::vector<WebhookDelivery>* deliveries(const std::string& webhookId) const;
    // "<status> · HTTP <code or —> · attempt <n>[ · <last error>]"
    static std::string deliveryLine(const WebhookDelivery& delivery);
    bool canTrigger() const { return !busy() && !webhooks_.empty(); }
    void trigger(std::int64_t messageId);
    static std::string recentMessageLine(const InboundMessage& message);

    // "Verify signature": one delivery at a time.
    const std::string& verifyingDelivery() const { return verifying_; }
    void startVerify(const std::string& deliveryId);
    void closeVerify();
    const std::string& verifySecret() const { return verifySecret_; }
    void setVerifySecret(std::string text);
    // The outcome line for the pasted secret; empty while nothing is pasted.
    std::string verifyOutcome() const;
    std::optional<SignatureMatch> verifyMatch() const;

    // --- SMS alerts ---
    const std::vector<SmsNotification>& smsAlerts() const { return sms_; }
    const std::string& phoneNumber() const { return phone_; }
    void setPhoneNumber(std::string text);
    const std::string& larklineKey() const { return larkline_; }
    void setLarklineKey(std::string text);
    bool canEnableSms() const;
    void enableSms();
    // Whether the "Save this notification key now" box shows, and its key (may be empty).
    bool smsKeyShown() const { return smsKeyShown_; }
    const std::string& newSmsKey() const { return newSmsKey_; }
    void viewSmsDeliveries(const std::string& id);
    const std::vector<SmsDelivery>* smsDeliveries(const std::string& alertId) const;
    // "<status> · attempt <n>[ · <last error>]"
    static std::string smsDeliveryLine(const SmsDelivery& delivery);
    void revokeSms(const std::string& id);

private:
    Task<void> load(std::string tab);
    Task<void> loadAddressTab(std::string tab);
    Task<void> act(Task<void> action, std::string successText);
    Task<void> runCreateKey(std::string name, std::optional<std::string> expiresAt);
    Task<void> runRevokeKey(std::string id);
    Task<void> runRegenerate();
    Task<void> runCreateCredential();
    Task<void> runRevokeCredential(std::string id);
    Task<void> runClearInbox();
    Task<void> runAddWebhook(std::int64_t addressId, std::string url, std::string secret);
    Task<void> runTestWebhook(std::string id);
    Task<void> runRemoveWebhook(std::string id);
    Task<void> runViewDeliveries(std::string id);
    Task<void> runTrigger(std::int64_t messageId);
    Task<void> runEnableSms(std::int64_t addressId, std::string phone, std::string key);
    Task<void> runViewSmsDeliveries(std::string id);
    Task<void> runRevokeSms(std::string id);
    bool signedIn() const;
    std::optional<std::int64_t> addressId() const;
    void dropShownSecrets();
    void drop(std::string& secret);
    void changed() { changed_.emit(); }

    AppContext& context_;
    std::string tab_ = "keys";
    int busy_ = 0;
    std::string error_;
    std::string success_;

    std::vector<ApiKey> apiKeys_;
    std::string keyName_;
    std::size_t expiry_ = 0;
    std::string newKey_;

    std::optional<SandboxSmtpCredentials> smtp_;
    std::vector<SandboxCredential> credentials_;
    std::string newCredentialSecret_;
    std::string newCredentialClient_;
    std::vector<SandboxMessage> messages_;
    std::string openMessage_;

    std::vector<InboundAddress> addresses_;
    std::string address_;
    std::vector<Webhook> webhooks_;
    std::vector<InboundMessage> recent_;
    std::map<std::string, std::vector<WebhookDelivery>> deliveries_;
    std::string webhookUrl_;
    std::string webhookSecret_;
    std::string verifying_;
    std::string verifySecret_;

    std::vector<SmsNotification> sms_;
    std::map<std::string, std::vector<SmsDelivery>> smsDeliveries_;
    std::string phone_;
    std::string larkline_;
    std::string newSmsKey_;
    bool smsKeyShown_ = false;

    sigc::signal<void()> changed_;
    sigc::signal<void(const std::string&)> dropped_;
    TaskScope scope_;
};

}  // namespace quillhaven
