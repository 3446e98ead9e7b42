#pragma once
// Sending records: a saved template, the request that sends one message (compose, the quick
// reply and, with a template, a single send), sent mail with its delivery details, and the
// campaign request of the batch endpoint with its totals.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/core/messages.hpp"

namespace quillhaven {

struct Sender;

// A reusable message kept by the service (GET /api/outbound/templates).
struct Template {
    Template() {}
    std::int64_t id = 0;
    std::string name;
    std::string subject;
    std::optional<std::string> text_body;
    std::optional<std::string> html_body;

    static Template fromJson(const nlohmann::json& j);
};

// What creating or editing a template sends: the four texts as they stand (not trimmed; empty
// bodies as empty strings).
struct TemplateDraft {
    TemplateDraft() {}
    std::string name;
    std::string subject;
    std::string text_body;
    std::string html_body;

    nlohmann::ordered_json toJson() const;
};

// The body of POST /api/outbound/emails. A key whose optional is empty is left out, so the same
// record serves the compose dialog (copies and attachments always present, possibly empty) and
// the Inbox's quick reply (neither).
struct SendEmailRequest {
    SendEmailRequest() {}
    std::vector<std::string> to;
    std::optional<std::vector<std::string>> cc;
    std::optional<std::vector<std::string>> bcc;
    std::optional<std::int64_t> template_id;
    // With template_id: one entry per template variable, in the template's order.
    std::vector<std::pair<std::string, std::string>> variables;
    std::optional<std::string> subject;
    std::optional<std::string> text_body;
    std::optional<std::string> html_body;
    std::optional<std::vector<MessageAttachment>> attachments;
    std::string category = "transactional";
    std::optional<std::int64_t> from_domain_id;
    std::optional<std::string> from_address;

    // Sets both from keys to this identity.
    void setFrom(const Sender& sender);

    // The keys in the order the service documents them.
    nlohmann::ordered_json toJson() const;
};

// One sent message (GET /api/outbound/emails, and the `message` of the delivery details).
struct OutboundEmail {
    OutboundEmail() {}
    std::int64_t id = 0;
    std::string subject;
    std::optional<std::vector<std::string>> to_addresses;  // nullopt when absent
    std::string from_address;
    std::string created_at;
    std::string status;
    std::string error_code;  // empty when null or absent

    // "sent" means the service handed the message on; every other value counts as failed.
    bool accepted() const { return status == "sent"; }
    // subject, or "(No subject)" when it is empty.
    std::string displaySubject() const;

    static OutboundEmail fromJson(const nlohmann::json& j);
};

// The outcome for one recipient as the receiving mail server reported it.
struct DeliveryRecipient {
    DeliveryRecipient() {}
    std::string recipient;
    std::string status;
    std::string provider_code;  // empty when null or absent

    bool accepted() const { return status == "sent"; }

    static DeliveryRecipient fromJson(const nlohmann::json& j);
};

// The `data` of GET /api/outbound/emails/<id>.
struct DeliveryDetails {
    DeliveryDetails() {}
    OutboundEmail message;
    std::vector<DeliveryRecipient> recipients;  // service order

    static DeliveryDetails fromJson(const nlohmann::json& j);
};

// The body of POST /api/outbound/emails/batch: one campaign for many recipients. With a
// template the texts travel as the template and its variables, otherwise as subject and text.
struct BatchSendRequest {
    BatchSendRequest() {}
    std::vector<std::string> to;
    std::optional<std::int64_t> template_id;
    // With template_id: one entry per template variable, in the template's order.
    std::vector<std::pair<std::string, std::string>> variables;
    std::string subject;
    std::string text_body;
    std::string category = "bulk";
    std::optional<std::int64_t> from_domain_id;  // none: the account's default sender

    // to, template_id and variables or subject and text_body, category, from_domain_id.
    nlohmann::ordered_json toJson() const;
};

// The `data` of the batch answer.
struct BatchSendResult {
    BatchSendResult() {}
    long long total = 0;
    long long sent = 0;
    long long failed = 0;

    static BatchSendResult fromJson(const nlohmann::json& j);
};

}  // namespace quillhaven
