#include "ui/mail/templates_model.hpp"

#include "ui/core/api_client.hpp"
#include "ui/core/json_read.hpp"
#include "ui/core/records.hpp"

namespace quillhaven {

namespace {

constexpr const char* kTemplatesPath = "/api/outbound/templates";

// The message of a failed request, or `fallback` when it carries none.
std::string failureText(const std::exception& e, const char* fallback) {
    if (dynamic_cast<const ApiError*>(&e) && *e.what()) return e.what();
    return fallback;
}

}  // namespace

TemplatesModel::TemplatesModel(AppContext& context) : context_(context) {}

const Template* TemplatesModel::find(std::int64_t id) const {
    for (const auto& t : templates_)
        if (t.id == id) return &t;
    return nullptr;
}

void TemplatesModel::load() {
    if (!context_.api.getToken()) return;
    scope_.spawn(runLoad());
}

Task<void> TemplatesModel::runLoad() {
    std::string path = kTemplatesPath;
    std::optional<std::string> token = context_.api.getToken();
    if (!token) co_return;
    ++loading_;
    changed();
    try {
        RequestOptions get;
        const nlohmann::json envelope =
            co_await context_.api.request(std::move(path), std::move(get), std::move(token));
        const nlohmann::json* data = json::field(envelope, "data");
        templates_ = listOf<Template>(data ? *data : nlohmann::json());
        loaded_ = true;
    } catch (const Cancelled&) {
        co_return;
    } catch (const std::exception& e) {
        // The list shown before stays.
        error_ = failureText(e, kLoadFailedText);
    }
    --loading_;
    changed();
}

void TemplatesModel::setName(std::string text) {
    if (text == name_) return;
    name_ = std::move(text);
    changed();
}

void TemplatesModel::setSubject(std::string text) {
    if (text == subject_) return;
    subject_ = std::move(text);
    changed();
}

void TemplatesModel::setTextBody(std::string text) {
    if (text == textBody_) return;
    textBody_ = std::move(text);
    changed();
}

void TemplatesModel::setHtmlBody(std::string text) {
    if (text == htmlBody_) return;
    htmlBody_ = std::move(text);
    changed();
}

std::string TemplatesModel::submitLabel() const {
    if (busy_) return "Saving…";
    return editing_ ? "Save changes" : "Create template";
}

void TemplatesModel::emptyEditor() {
    name_.clear();
    subject_.clear();
    textBody_.clear();
    htmlBody_.clear();
    editing_.reset();
}

void TemplatesModel::newTemplate() {
    emptyEditor();
    changed();
    showEditor_.emit();
}

void TemplatesModel::edit(std::int64_t id) {
    const Template* t = find(id);
    if (!t) return;
    name_ = t->name;
    subject_ = t->subject;
    textBody_ = t->text_body.value_or("");
    htmlBody_ = t->html_body.value_or("");
    editing_ = t->id;
    changed();
    showEditor_.emit();
}

void TemplatesModel::beginChange() {
    busy_ = true;
    error_.clear();
    success_.clear();
    changed();
}

void TemplatesModel::save() {
    if (!canSave() || !context_.api.getToken()) return;
    // Sent as they stand: not trimmed, empty bodies as empty strings.
    const nlohmann::json body = {
        {"name", name_}, {"subject", subject_}, {"text_body", textBody_}, {"html_body", htmlBody_}};
    beginChange();
    scope_.spawn(runSave(editing_, body.dump()));
}

Task<void> TemplatesModel::runSave(std::optional<std::int64_t> id, std::string body) {
    bool saved = false;
    try {
        RequestOptions options;
        options.method = id ? "PATCH" : "POST";
        options.body = std::move(body);
        std::string path = id ? std::string(kTemplatesPath) + "/" + std::to_string(*id) : std::string(kTemplatesPath);
        std::optional<std::string> token = context_.api.getToken();
        co_await context_.api.request(std::move(path), std::move(options), std::move(token));
        saved = true;
        emptyEditor();
        changed();
        co_await runLoad();
    } catch (const Cancelled&) {
        co_return;
    } catch (const std::exception& e) {
        // The editor keeps its texts and its mode.
        error_ = failureText(e, kChangeFailedText);
    }
    if (saved) success_ = id ? kUpdatedText : kCreatedText;
    busy_ = false;
    changed();
}

std::optional<std::string> TemplatesModel::deleteConfirmation(std::int64_t id) const {
    if (busy_ || !context_.api.getToken()) return std::nullopt;
    const Template* t = find(id);
    if (!t) return std::nullopt;
    return "Delete “" + t->name + "”?";
}

void TemplatesModel::remove(std::int64_t id) {
    if (busy_ || !context_.api.getToken()) return;
    beginChange();
    scope_.spawn(runDelete(id));
}

Task<void> TemplatesModel::runDelete(std::int64_t id) {
    bool deleted = false;
    try {
        RequestOptions options;
        options.method = "DELETE";
        std::string path = std::string(kTemplatesPath) + "/" + std::to_string(id);
        std::optional<std::string> token = context_.api.getToken();
        co_await context_.api.request(std::move(path), std::move(options), std::move(token));
        deleted = true;
        // The editor is left as it is, even when it holds the deleted template.
        co_await runLoad();
    } catch (const Cancelled&) {
        co_return;
    } catch (const std::exception& e) {
        error_ = failureText(e, kChangeFailedText);
    }
    if (deleted) success_ = kDeletedText;
    busy_ = false;
    changed();
}

std::string TemplatesModel::bodyPreview(const Template& t) {
    if (t.text_body && !t.text_body->empty()) return *t.text_body;
    if (t.html_body && !t.html_body->empty()) return *t.html_body;
    return kNoBodyText;
}

}  // namespace quillhaven
