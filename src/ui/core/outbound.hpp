#pragma once
// Sending records: a saved template and the request that sends one message (compose, the quick
// reply and, with a template, a single send).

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

}  // namespace quillhaven
