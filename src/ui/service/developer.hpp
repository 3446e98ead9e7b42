#pragma once
// Developer tools: API keys, the sandbox, webhooks and SMS alerts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/api_client.hpp"
#include "ui/core/developer_records.hpp"
#include "ui/core/messages.hpp"
#include "ui/core/task.hpp"

namespace quillhaven::service {

// GET /api/apikeys.
Task<std::vector<ApiKey>> apiKeys(ApiClient& api);
// POST /api/apikeys with `name` and, unless it never expires, `expires_at`: the whole key, which
// no other answer carries.
Task<std::string> createApiKey(ApiClient& api, std::string name, std::optional<std::string> expiresAt);
// DELETE /api/apikeys/<id>.
Task<void> revokeApiKey(ApiClient& api, std::string id);

// GET /api/sandbox/credentials/smtp.
Task<SandboxSmtpCredentials> sandboxSmtp(ApiClient& api);
// POST /api/sandbox/credentials/smtp/regenerate: the login with its new password.
Task<SandboxSmtpCredentials> regenerateSandboxSmtp(ApiClient& api);
// GET /api/sandbox/credentials.
Task<std::vector<SandboxCredential>> sandboxCredentials(ApiClient& api);
// POST /api/sandbox/credentials with `scopes`: the new credential, its whole secret this once.
Task<SandboxCredential> createSandboxCredential(ApiClient& api, std::string scopes);
// POST /api/sandbox/credentials/<id>/revoke.
Task<void> revokeSandboxCredential(ApiClient& api, std::string id);
// GET /api/sandbox/messages.
Task<std::vector<SandboxMessage>> sandboxMessages(ApiClient& api);
// DELETE /api/sandbox/messages.
Task<void> clearSandboxMessages(ApiClient& api);

// GET /api/webhook/webhooks?address_id=…
Task<std::vector<Webhook>> webhooks(ApiClient& api, std::int64_t addressId);
// POST /api/webhook/webhooks with `address_id`, `url`, `secret`.
Task<void> addWebhook(ApiClient& api, std::int64_t addressId, std::string url, std::string secret);
// DELETE /api/webhook/webhooks/<id>.
Task<void> removeWebhook(ApiClient& api, std::string id);
// POST /api/webhook/webhooks/<id>/test.
Task<void> testWebhook(ApiClient& api, std::string id);
// GET /api/webhook/webhooks/<id>/deliveries.
Task<std::vector<WebhookDelivery>> webhookDeliveries(ApiClient& api, std::string id);
// POST /api/webhook/webhooks/trigger/<message id>.
Task<void> triggerWebhooks(ApiClient& api, std::int64_t messageId);
// GET /api/inbound/messages?address_id=…&page=1&per_page=10: an address's ten newest messages.
Task<std::vector<InboundMessage>> recentMessages(ApiClient& api, std::int64_t addressId);

// GET /api/sms/notifications?address_id=…
Task<std::vector<SmsNotification>> smsNotifications(ApiClient& api, std::int64_t addressId);
// POST /api/sms/notifications with `address_id`, `phone_number`, `api_key`: the notification key
// (empty when the answer has none).
Task<std::string> createSmsNotification(ApiClient& api, std::int64_t addressId, std::string phoneNumber,
                                        std::string apiKey);
// GET /api/sms/notifications/<id>/deliveries.
Task<std::vector<SmsDelivery>> smsDeliveries(ApiClient& api, std::string id);
// POST /api/sms/notifications/<id>/revoke.
Task<void> revokeSmsNotification(ApiClient& api, std::string id);

}  // namespace quillhaven::service
