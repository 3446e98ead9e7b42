#pragma once
// Sending: single messages, sent mail, campaigns, saved templates, sending domains and sender identities.

#include <cstdint>
#include <vector>

#include "ui/core/api_client.hpp"
#include "ui/core/outbound.hpp"
#include "ui/core/records.hpp"
#include "ui/core/task.hpp"

namespace quillhaven::service {

// POST /api/outbound/emails.
Task<void> sendEmail(ApiClient& api, SendEmailRequest request);

// One page of the account's sent mail, newest first.
struct OutboundPage {
    OutboundPage() {}
    std::vector<OutboundEmail> emails;
    Pagination pagination;
};
// GET /api/outbound/emails?page=…&per_page=…
Task<OutboundPage> outboundEmails(ApiClient& api, long long page, int perPage);
// GET /api/outbound/emails/<id>: the message and the outcome for each recipient.
Task<DeliveryDetails> deliveryDetails(ApiClient& api, std::int64_t id);
// POST /api/outbound/emails/batch: one campaign; the service's totals.
Task<BatchSendResult> sendBatch(ApiClient& api, BatchSendRequest request);

// The sending domains and the saved templates, asked for together; both must arrive.
struct CampaignLists {
    CampaignLists() {}
    std::vector<SendingDomain> domains;
    std::vector<Template> templates;
};
Task<CampaignLists> campaignLists(ApiClient& api);

// GET /api/outbound/templates.
Task<std::vector<Template>> templates(ApiClient& api);
// POST /api/outbound/templates.
Task<void> createTemplate(ApiClient& api, TemplateDraft draft);
// PATCH /api/outbound/templates/<id>.
Task<void> updateTemplate(ApiClient& api, std::int64_t id, TemplateDraft draft);
// DELETE /api/outbound/templates/<id>.
Task<void> deleteTemplate(ApiClient& api, std::int64_t id);

// GET /api/domains/.
Task<std::vector<SendingDomain>> sendingDomains(ApiClient& api);
// GET /api/domains/senders.
Task<std::vector<Sender>> senders(ApiClient& api);
// The senders offered as From identities (those on verified sending domains), both lists asked
// for together.
Task<std::vector<Sender>> offeredSenders(ApiClient& api);

}  // namespace quillhaven::service
