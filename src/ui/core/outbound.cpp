#include "ui/core/outbound.hpp"

#include "ui/core/json_read.hpp"
#include "ui/core/records.hpp"

namespace quillhaven {

namespace {

nlohmann::ordered_json stringList(const std::vector<std::string>& items) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& item : items) list.push_back(item);
    return list;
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

void SendEmailRequest::setFrom(const Sender& sender) {
    from_domain_id = sender.domain_id;
    from_address = fullAddress(sender);
}

nlohmann::ordered_json SendEmailRequest::toJson() const {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["to"] = stringList(to);
    if (cc) body["cc"] = stringList(*cc);
    if (bcc) body["bcc"] = stringList(*bcc);
    if (template_id) {
        body["template_id"] = *template_id;
        nlohmann::ordered_json values = nlohmann::ordered_json::object();
        for (const auto& [name, value] : variables) values[name] = value;
        body["variables"] = std::move(values);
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

}  // namespace quillhaven
