#pragma once
// Records of the developer tools: API keys, the sandbox's SMTP login, credentials and caught
// messages, webhooks with their deliveries, and SMS alerts with theirs.
// Each struct has a user-provided constructor (GCC 12 coroutine temporaries, see records.hpp).
// Identifiers come as numbers or as text; they are kept as text.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quillhaven {

struct ApiKey {
    ApiKey() {}
    std::string id;
    std::string name;
    std::string key_prefix;
    std::string created_at;
    std::optional<std::string> expires_at;
    std::optional<std::string> last_used_at;
    std::optional<std::string> revoked_at;

    bool revoked() const { return revoked_at.has_value(); }
    static ApiKey fromJson(const nlohmann::json& j);
};

struct SandboxSmtpCredentials {
    SandboxSmtpCredentials() {}
    std::string host;
    long long port = 0;
    std::string username;
    bool password_set = false;
    std::optional<std::string> password;  // only in the answer that issued it

    static SandboxSmtpCredentials fromJson(const nlohmann::json& j);
};

struct SandboxCredential {
    SandboxCredential() {}
    std::string id;
    std::string client_id;
    std::string client_secret;
    std::string scopes;
    bool revoked = false;

    static SandboxCredential fromJson(const nlohmann::json& j);
};

struct SandboxAttachment {
    SandboxAttachment() {}
    std::string filename;
    std::string content_type;
    long long size = 0;

    static SandboxAttachment fromJson(const nlohmann::json& j);
};

struct SandboxMessage {
    SandboxMessage() {}
    std::string id;
    std::string subject;
    std::string from_addr;
    std::string to_addr;
    std::string received_at;
    std::string text_body;
    bool has_html = false;
    std::vector<SandboxAttachment> attachments;

    static SandboxMessage fromJson(const nlohmann::json& j);
};

struct Webhook {
    Webhook() {}
    std::string id;
    std::string url;

    static Webhook fromJson(const nlohmann::json& j);
};

struct WebhookDelivery {
    WebhookDelivery() {}
    std::string id;
    std::string status;
    std::optional<long long> status_code;
    long long attempt = 0;
    std::optional<std::string> last_error;
    // What the endpoint was sent: the signature header's name and value, and the signed body.
    std::string signature_header;
    std::string signature;
    std::string payload;
    std::string attempted_at;

    static WebhookDelivery fromJson(const nlohmann::json& j);
};

struct SmsNotification {
    SmsNotification() {}
    std::string id;
    std::string phone_number;
    bool is_active = false;

    static SmsNotification fromJson(const nlohmann::json& j);
};

struct SmsDelivery {
    SmsDelivery() {}
    std::string id;
    std::string status;
    long long attempt = 0;
    std::optional<std::string> last_error;
    std::string text;

    static SmsDelivery fromJson(const nlohmann::json& j);
};

// The local date and time of an ISO 8601 time in the locale's format; the text itself when it is
// not a time.
std::string developerDateTime(const std::string& iso);

}  // namespace quillhaven
