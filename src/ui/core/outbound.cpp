/*
 * Converts the outbound mail records to and from JSON: toJson() writes the requests, fromJson()
 * reads the service's answers. Requests use ordered_json so that keys keep the order in which they
 * are added, with stringList() and variablesObject() building the nested parts. A delivery answer
 * is read by combining the readers: DeliveryDetails hands its message to OutboundEmail and its
 * list to DeliveryRecipient.
 */
#include "ui/core/outbound.hpp"

#include "ui/core/i18n.hpp"
#include "ui/core/json_read.hpp"
#include "ui/core/records.hpp"

namespace quillhaven {

namespace {

nlohmann::ordered_json stringList(const std::vector<std::string>& items) {
    // Starting from array() makes an empty input come out as [], where a default-constructed value
    // would come out as null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& item : items) list.push_back(item);
    return list;
}

// The template variables as one object, in the template's order.
nlohmann::ordered_json variablesObject(const std::vector<std::pair<std::string, std::string>>& variables) {
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    // A repeated name keeps its first position but takes the last value: a=1, b=2, a=3 gives
    // {"a":"3","b":"2"}.
    for (const auto& [name, value] : variables) values[name] = value;
    return values;
}

}  // namespace

Template Template::fromJson(const nlohmann::json& j) {
    Template t;
    t.id = json::integer(j, "id");
    t.name = json::shown(j, "name");
    t.subject = json::shown(j, "subject");
    t.text_body = json::optStr(j, "text_body");
    t.html_body = json::optStr(j, "html_body");
    return t;
}

nlohmann::ordered_json TemplateDraft::toJson() const {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["name"] = name;
    body["subject"] = subject;
    body["text_body"] = text_body;
    body["html_body"] = html_body;
    return body;
}

// Fills the two fields together because toJson() sends neither key unless both are set.
void SendEmailRequest::setFrom(const Sender& sender) {
    from_domain_id = sender.domain_id;
    from_address = fullAddress(sender);
}

nlohmann::ordered_json SendEmailRequest::toJson() const {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["to"] = stringList(to);
    // The tests on optionals look at presence, not content: an engaged but empty cc is sent as [],
    // an engaged empty subject as "".
    if (cc) body["cc"] = stringList(*cc);
    if (bcc) body["bcc"] = stringList(*bcc);
    // Variables travel only with a template; entries set without a template_id are left out.
    if (template_id) {
        body["template_id"] = *template_id;
        body["variables"] = variablesObject(variables);
    }
    if (subject) body["subject"] = *subject;
    if (text_body) body["text_body"] = *text_body;
    if (html_body) body["html_body"] = *html_body;
    if (attachments) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& a : *attachments)
            list.push_back({{"filename", a.filename},
                            {"content_type", a.effectiveContentType()},
                            {"size", a.size},
                            {"data_base64", a.data_base64}});
        body["attachments"] = std::move(list);
    }
    body["category"] = category;
    if (from_domain_id && from_address) {
        body["from_domain_id"] = *from_domain_id;
        body["from_address"] = *from_address;
    }
    return body;
}

std::string OutboundEmail::displaySubject() const { return subject.empty() ? _("(No subject)") : subject; }

OutboundEmail OutboundEmail::fromJson(const nlohmann::json& j) {
    OutboundEmail e;
    e.id = json::integer(j, "id");
    e.subject = json::shown(j, "subject");
    if (const auto* list = json::field(j, "to_addresses"); list && list->is_array()) {
        e.to_addresses.emplace();
        for (const auto& item : *list)
            if (item.is_string()) e.to_addresses->push_back(withoutBidiControls(item.get<std::string>()));
    }
    e.from_address = json::shown(j, "from_address");
    e.created_at = json::str(j, "created_at");
    e.status = json::str(j, "status");
    e.error_code = json::shown(j, "error_code");
    return e;
}

DeliveryRecipient DeliveryRecipient::fromJson(const nlohmann::json& j) {
    DeliveryRecipient r;
    r.recipient = json::shown(j, "recipient");
    r.status = json::str(j, "status");
    r.provider_code = json::shown(j, "provider_code");
    return r;
}

DeliveryDetails DeliveryDetails::fromJson(const nlohmann::json& j) {
    DeliveryDetails d;
    // Without a message object, d.message keeps its defaults: id 0 and no to_addresses.
    if (const auto* message = json::field(j, "message"); message && message->is_object())
        d.message = OutboundEmail::fromJson(*message);
    d.recipients = listOf<DeliveryRecipient>(json::list(j, "recipients"));
    return d;
}

nlohmann::ordered_json BatchSendRequest::toJson() const {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["to"] = stringList(to);
    // Exactly one of the two forms is written: with a template_id, subject and text_body are
    // ignored even when filled in.
    if (template_id) {
        body["template_id"] = *template_id;
        body["variables"] = variablesObject(variables);
    } else {
        body["subject"] = subject;
        body["text_body"] = text_body;
    }
    body["category"] = category;
    // Unlike in the single send, the domain id goes out on its own, as this request has no address
    // field.
    if (from_domain_id) body["from_domain_id"] = *from_domain_id;
    return body;
}

BatchSendResult BatchSendResult::fromJson(const nlohmann::json& j) {
    BatchSendResult r;
    r.total = json::integer(j, "total");
    r.sent = json::integer(j, "sent");
    r.failed = json::integer(j, "failed");
    return r;
}

}  // namespace quillhaven
