/*
 * Builds the developer screens' records from the service's JSON: API keys, sandbox credentials and
 * messages, webhooks, SMS notifications and their deliveries. Each fromJson fills a fresh struct
 * field by field through the json helpers and does no checks across fields. The helper chosen for
 * a field decides how a missing value is represented, so changing it changes what the screens
 * receive. Nested lists are converted by the element type's own fromJson.
 */
#include "ui/core/developer_records.hpp"

#include "ui/core/json_read.hpp"
#include "ui/core/money.hpp"
#include "ui/core/records.hpp"

namespace quillhaven {

ApiKey ApiKey::fromJson(const nlohmann::json& j) {
    ApiKey k;
    k.id = json::str(j, "id");
    k.name = json::shown(j, "name");
    k.key_prefix = json::shown(j, "key_prefix");
    k.created_at = json::str(j, "created_at");
    // The three optional dates keep "not there" distinct from a text, so a key without revoked_at
    // can be told from one that has it.
    k.expires_at = json::optStr(j, "expires_at");
    k.last_used_at = json::optStr(j, "last_used_at");
    k.revoked_at = json::optStr(j, "revoked_at");
    return k;
}

SandboxSmtpCredentials SandboxSmtpCredentials::fromJson(const nlohmann::json& j) {
    SandboxSmtpCredentials c;
    c.host = json::shown(j, "host");
    c.port = json::integer(j, "port");
    c.username = json::shown(j, "username");
    // Read independently of password: neither field is derived from the other, so the flag may be
    // true in an answer that carries no password.
    c.password_set = json::boolean(j, "password_set");
    c.password = json::optStr(j, "password");
    return c;
}

SandboxCredential SandboxCredential::fromJson(const nlohmann::json& j) {
    SandboxCredential c;
    c.id = json::str(j, "id");
    c.client_id = json::shown(j, "client_id");
    c.client_secret = json::shown(j, "client_secret");
    c.scopes = json::shown(j, "scopes");
    c.revoked = json::boolean(j, "revoked");
    return c;
}

SandboxAttachment SandboxAttachment::fromJson(const nlohmann::json& j) {
    SandboxAttachment a;
    a.filename = json::shown(j, "filename");
    a.content_type = json::shown(j, "content_type");
    a.size = json::integer(j, "size");
    return a;
}

SandboxMessage SandboxMessage::fromJson(const nlohmann::json& j) {
    SandboxMessage m;
    m.id = json::str(j, "id");
    m.subject = json::shown(j, "subject");
    m.from_addr = json::shown(j, "from_addr");
    m.to_addr = json::shown(j, "to_addr");
    m.received_at = json::str(j, "received_at");
    m.text_body = json::shown(j, "text_body");
    // Just a flag: the text body is the only body this record holds.
    m.has_html = json::boolean(j, "has_html");
    m.attachments = listOf<SandboxAttachment>(json::list(j, "attachments"));
    return m;
}

Webhook Webhook::fromJson(const nlohmann::json& j) {
    Webhook w;
    w.id = json::str(j, "id");
    w.url = json::shown(j, "url");
    return w;
}

WebhookDelivery WebhookDelivery::fromJson(const nlohmann::json& j) {
    WebhookDelivery d;
    d.id = json::str(j, "id");
    d.status = json::shown(j, "status");
    // Assigned only when the field is there. Otherwise the member stays as constructed, and a
    // delivery without a code is not given integer()'s fallback as if it were a status.
    if (json::field(j, "status_code")) d.status_code = json::integer(j, "status_code");
    d.attempt = json::integer(j, "attempt");
    d.last_error = json::optShown(j, "last_error");
    d.signature_header = json::shown(j, "signature_header");
    d.signature = json::str(j, "signature");
    d.payload = json::str(j, "payload");
    d.attempted_at = json::str(j, "attempted_at");
    return d;
}

SmsNotification SmsNotification::fromJson(const nlohmann::json& j) {
    SmsNotification n;
    n.id = json::str(j, "id");
    n.phone_number = json::shown(j, "phone_number");
    n.is_active = json::boolean(j, "is_active");
    return n;
}

SmsDelivery SmsDelivery::fromJson(const nlohmann::json& j) {
    SmsDelivery d;
    d.id = json::str(j, "id");
    d.status = json::shown(j, "status");
    d.attempt = json::integer(j, "attempt");
    d.last_error = json::optShown(j, "last_error");
    d.text = json::shown(j, "text");
    return d;
}

// "%c" is the locale's own date and time format, so the text varies with the user's settings and
// is for display, not for parsing or sorting.
std::string developerDateTime(const std::string& iso) { return localTime(iso, "%c"); }

}  // namespace quillhaven
