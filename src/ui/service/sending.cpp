/*
 * Sends mail and campaigns, edits templates, and reads sent mail, sending domains and senders.
 * Request types become JSON text through their own toJson; answers are unwrapped with dataOf, or
 * with paginatedData for the page of sent mail. Where two lists are needed at once, both requests
 * go to whenAll and the answers are matched by position.
 */
#include "ui/service/sending.hpp"

#include <string>

#include "ui/service/call.hpp"

namespace quillhaven::service {

namespace {

constexpr const char* kTemplates = "/api/outbound/templates";

std::string templatePath(std::int64_t id) { return std::string(kTemplates) + "/" + std::to_string(id); }

}  // namespace

Task<void> sendEmail(ApiClient& api, SendEmailRequest request) {
    // The answer's content is not handed on; the outcome for each recipient comes from
    // deliveryDetails.
    co_await signedIn(api, "POST", "/api/outbound/emails", request.toJson().dump());
}

Task<OutboundPage> outboundEmails(ApiClient& api, long long page, int perPage) {
    const nlohmann::json envelope = co_await signedIn(
        api, "GET", "/api/outbound/emails?page=" + std::to_string(page) + "&per_page=" + std::to_string(perPage));
    const PagedResult result = paginatedData(envelope);
    OutboundPage out;
    // The entries come from result.items, not from dataOf, since paginatedData has already
    // unwrapped the envelope.
    out.emails = listOf<OutboundEmail>(result.items);
    out.pagination = result.pagination;
    co_return out;
}

Task<DeliveryDetails> deliveryDetails(ApiClient& api, std::int64_t id) {
    const nlohmann::json envelope = co_await signedIn(api, "GET", "/api/outbound/emails/" + std::to_string(id));
    co_return DeliveryDetails::fromJson(dataOf(envelope));
}

Task<BatchSendResult> sendBatch(ApiClient& api, BatchSendRequest request) {
    const nlohmann::json envelope =
        co_await signedIn(api, "POST", "/api/outbound/emails/batch", request.toJson().dump());
    co_return BatchSendResult::fromJson(dataOf(envelope));
}

Task<CampaignLists> campaignLists(ApiClient& api) {
    std::vector<Task<nlohmann::json>> lists;
    lists.push_back(signedIn(api, "GET", "/api/domains/"));
    lists.push_back(signedIn(api, "GET", kTemplates));
    const std::vector<nlohmann::json> answers = co_await whenAll(std::move(lists));
    CampaignLists out;
    // Index 0 is the domains and 1 the templates, in the order pushed above; both are plain JSON,
    // so a swap would still compile.
    out.domains = listOf<SendingDomain>(dataOf(answers[0]));
    out.templates = listOf<Template>(dataOf(answers[1]));
    co_return out;
}

Task<std::vector<Template>> templates(ApiClient& api) {
    const nlohmann::json envelope = co_await signedIn(api, "GET", kTemplates);
    co_return listOf<Template>(dataOf(envelope));
}

Task<void> createTemplate(ApiClient& api, TemplateDraft draft) {
    co_await signedIn(api, "POST", kTemplates, draft.toJson().dump());
}

Task<void> updateTemplate(ApiClient& api, std::int64_t id, TemplateDraft draft) {
    // Sends the draft's whole toJson, built the same way as for createTemplate, with no comparison
    // against the saved template.
    co_await signedIn(api, "PATCH", templatePath(id), draft.toJson().dump());
}

Task<void> deleteTemplate(ApiClient& api, std::int64_t id) { co_await signedIn(api, "DELETE", templatePath(id)); }

Task<std::vector<SendingDomain>> sendingDomains(ApiClient& api) {
    const nlohmann::json envelope = co_await signedIn(api, "GET", "/api/domains/");
    co_return listOf<SendingDomain>(dataOf(envelope));
}

Task<std::vector<Sender>> senders(ApiClient& api) {
    const nlohmann::json envelope = co_await signedIn(api, "GET", "/api/domains/senders");
    co_return listOf<Sender>(dataOf(envelope));
}

Task<std::vector<Sender>> offeredSenders(ApiClient& api) {
    std::vector<Task<nlohmann::json>> lists;
    lists.push_back(signedIn(api, "GET", "/api/domains/"));
    lists.push_back(signedIn(api, "GET", "/api/domains/senders"));
    const std::vector<nlohmann::json> answers = co_await whenAll(std::move(lists));
    // The arguments run against the order of the requests: senders are answer 1, domains answer 0.
    // The qualified name picks the function of the outer namespace that takes the two lists, not
    // this coroutine.
    co_return quillhaven::offeredSenders(listOf<Sender>(dataOf(answers[1])), listOf<SendingDomain>(dataOf(answers[0])));
}

}  // namespace quillhaven::service
