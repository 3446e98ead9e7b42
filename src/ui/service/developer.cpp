/*
 * Turns developer-tool calls into signed-in requests and their answers into records. The
 * coroutines await signedIn, apart from recentMessages, which goes through inboundMessages, and
 * read what they return from the envelope's data. Strings are taken by value so that a coroutine
 * owns them across its suspensions; the ApiClient is held by reference and must outlive the task.
 * Text ids are escaped by segment before they enter a path, while numeric ids are written with
 * to_string.
 */
#include "ui/service/developer.hpp"

#include "ui/core/json_read.hpp"
#include "ui/core/records.hpp"
#include "ui/core/router.hpp"
#include "ui/service/call.hpp"
#include "ui/service/inbound.hpp"

namespace quillhaven::service {

namespace {

// Ids travel in paths as given; anything but a plain token is encoded.
std::string segment(const std::string& id) { return percentEncodeComponent(id); }

}  // namespace

Task<std::vector<ApiKey>> apiKeys(ApiClient& api) {
    const nlohmann::json envelope = co_await signedIn(api, "GET", "/api/apikeys");
    co_return listOf<ApiKey>(dataOf(envelope));
}

Task<std::string> createApiKey(ApiClient& api, std::string name, std::optional<std::string> expiresAt) {
    nlohmann::json body{{"name", name}};
    // Without an expiry the field is left out altogether rather than sent as null.
    if (expiresAt) body["expires_at"] = *expiresAt;
    const nlohmann::json envelope = co_await signedIn(api, "POST", "/api/apikeys", body.dump());
    co_return json::str(dataOf(envelope), "key");
}

// The answer is unused, but awaiting it means the task finishes only after the request has.
Task<void> revokeApiKey(ApiClient& api, std::string id) {
    co_await signedIn(api, "DELETE", "/api/apikeys/" + segment(id));
}

Task<SandboxSmtpCredentials> sandboxSmtp(ApiClient& api) {
    const nlohmann::json envelope = co_await signedIn(api, "GET", "/api/sandbox/credentials/smtp");
    co_return SandboxSmtpCredentials::fromJson(dataOf(envelope));
}

Task<SandboxSmtpCredentials> regenerateSandboxSmtp(ApiClient& api) {
    // The answer is read with the same fromJson as the plain GET's, so the fresh login needs no
    // second request.
    const nlohmann::json envelope = co_await signedIn(api, "POST", "/api/sandbox/credentials/smtp/regenerate");
    co_return SandboxSmtpCredentials::fromJson(dataOf(envelope));
}

Task<std::vector<SandboxCredential>> sandboxCredentials(ApiClient& api) {
    const nlohmann::json envelope = co_await signedIn(api, "GET", "/api/sandbox/credentials");
    co_return listOf<SandboxCredential>(dataOf(envelope));
}

Task<SandboxCredential> createSandboxCredential(ApiClient& api, std::string scopes) {
    const nlohmann::json body{{"scopes", scopes}};
    const nlohmann::json envelope = co_await signedIn(api, "POST", "/api/sandbox/credentials", body.dump());
    co_return SandboxCredential::fromJson(dataOf(envelope));
}

Task<void> revokeSandboxCredential(ApiClient& api, std::string id) {
    // Revoking is a POST to the credential's own /revoke path, unlike API keys and webhooks, which
    // are removed with DELETE.
    co_await signedIn(api, "POST", "/api/sandbox/credentials/" + segment(id) + "/revoke");
}

Task<std::vector<SandboxMessage>> sandboxMessages(ApiClient& api) {
    const nlohmann::json envelope = co_await signedIn(api, "GET", "/api/sandbox/messages");
    co_return listOf<SandboxMessage>(dataOf(envelope));
}

Task<void> clearSandboxMessages(ApiClient& api) { co_await signedIn(api, "DELETE", "/api/sandbox/messages"); }

Task<std::vector<Webhook>> webhooks(ApiClient& api, std::int64_t addressId) {
    // The number needs no escaping: to_string gives digits, with a minus sign at most.
    const nlohmann::json envelope =
        co_await signedIn(api, "GET", "/api/webhook/webhooks?address_id=" + std::to_string(addressId));
    co_return listOf<Webhook>(dataOf(envelope));
}

Task<void> addWebhook(ApiClient& api, std::int64_t addressId, std::string url, std::string secret) {
    const nlohmann::json body{{"address_id", addressId}, {"url", url}, {"secret", secret}};
    co_await signedIn(api, "POST", "/api/webhook/webhooks", body.dump());
}

Task<void> removeWebhook(ApiClient& api, std::string id) {
    co_await signedIn(api, "DELETE", "/api/webhook/webhooks/" + segment(id));
}

Task<void> testWebhook(ApiClient& api, std::string id) {
    co_await signedIn(api, "POST", "/api/webhook/webhooks/" + segment(id) + "/test");
}

Task<std::vector<WebhookDelivery>> webhookDeliveries(ApiClient& api, std::string id) {
    const nlohmann::json envelope =
        co_await signedIn(api, "GET", "/api/webhook/webhooks/" + segment(id) + "/deliveries");
    co_return listOf<WebhookDelivery>(dataOf(envelope));
}

// The path ends in the id of a message, not of a webhook, so no webhook is named in the request.
Task<void> triggerWebhooks(ApiClient& api, std::int64_t messageId) {
    co_await signedIn(api, "POST", "/api/webhook/webhooks/trigger/" + std::to_string(messageId));
}

Task<std::vector<InboundMessage>> recentMessages(ApiClient& api, std::int64_t addressId) {
    // unread_only stays false, so messages already read are included. For address 7,
    // inboundMessages asks for /api/inbound/messages?address_id=7&page=1&per_page=10.
    MessageQuery query;
    query.address_id = addressId;
    query.page = 1;
    query.per_page = 10;
    MessagePage page = co_await inboundMessages(api, query);
    // messages is a member, so co_return alone would copy it; the move hands the vector over. The
    // pagination is dropped with the page.
    co_return std::move(page.messages);
}

Task<std::vector<SmsNotification>> smsNotifications(ApiClient& api, std::int64_t addressId) {
    const nlohmann::json envelope =
        co_await signedIn(api, "GET", "/api/sms/notifications?address_id=" + std::to_string(addressId));
    co_return listOf<SmsNotification>(dataOf(envelope));
}

Task<std::string> createSmsNotification(ApiClient& api, std::int64_t addressId, std::string phoneNumber,
                                        std::string apiKey) {
    const nlohmann::json body{{"address_id", addressId}, {"phone_number", phoneNumber}, {"api_key", apiKey}};
    const nlohmann::json envelope = co_await signedIn(api, "POST", "/api/sms/notifications", body.dump());
    // api_key goes both ways: the caller's value is sent in the body, and the one returned comes
    // from the answer.
    co_return json::str(dataOf(envelope), "api_key");
}

Task<std::vector<SmsDelivery>> smsDeliveries(ApiClient& api, std::string id) {
    const nlohmann::json envelope =
        co_await signedIn(api, "GET", "/api/sms/notifications/" + segment(id) + "/deliveries");
    co_return listOf<SmsDelivery>(dataOf(envelope));
}

Task<void> revokeSmsNotification(ApiClient& api, std::string id) {
    co_await signedIn(api, "POST", "/api/sms/notifications/" + segment(id) + "/revoke");
}

}  // namespace quillhaven::service
