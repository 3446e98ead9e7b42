/*
 * Keeps the saved templates and the editor's texts, and runs the requests that load, create,
 * update and delete templates. Setters and finished requests alter the fields and then emit the
 * changed signal, so a screen can read the new state. Saving and deleting share one busy flag, set
 * before the task is spawned and cleared after the request has failed or the list has been fetched
 * again. Loading is counted apart from it.
 */
#include "ui/mail/templates_model.hpp"

#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"
#include "ui/service/call.hpp"
#include "ui/service/sending.hpp"

namespace quillhaven {

TemplatesModel::TemplatesModel(AppContext& context) : context_(context) {}

// The pointer leads into templates_ and dangles once runLoad() replaces the list, so copy what is
// needed before any wait.
const Template* TemplatesModel::find(std::int64_t id) const {
    for (const auto& t : templates_)
        if (t.id == id) return &t;
    return nullptr;
}

bool TemplatesModel::signedIn() const { return service::storedToken(context_.api).has_value(); }

void TemplatesModel::load() {
    if (!signedIn()) return;
    scope_.spawn(runLoad());
}

Task<void> TemplatesModel::runLoad() {
    // A counter, not a flag: load() can overlap the reload after a change, and loading() must stay
    // true until both have ended.
    ++loading_;
    changed();
    Outcome<std::vector<Template>> got = co_await attempt(service::templates(context_.api), _(kLoadFailedText));
    if (got) {
        templates_ = std::move(*got);
        loaded_ = true;
    } else {
        error_ = got.error;  // the list shown before stays
    }
    --loading_;
    changed();
}
void TemplatesModel::setName(std::string text) {
    // Equal text ends here without a signal, so a redraw that writes the same text back starts no
    // further redraw.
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
    if (busy_) return _("Saving…");
    return editing_ ? _("Save changes") : _("Create template");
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
    // Emitted before showEditor_, so listeners have the filled editor before it is brought into
    // view.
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
    if (!canSave() || !signedIn()) return;
    // Sent as they stand: not trimmed, empty bodies as empty strings.
    TemplateDraft draft;
    draft.name = name_;
    draft.subject = subject_;
    draft.text_body = textBody_;
    draft.html_body = htmlBody_;
    // Sets busy_ before the task is spawned, so a second save() or remove() returns at its guard.
    beginChange();
    scope_.spawn(runSave(editing_, std::move(draft)));
}

Task<void> TemplatesModel::runSave(std::optional<std::int64_t> id, TemplateDraft draft) {
    Task<void> request = id ? service::updateTemplate(context_.api, *id, std::move(draft))
                            : service::createTemplate(context_.api, std::move(draft));
    Outcome<void> saved = co_await attempt(std::move(request), _(kChangeFailedText));
    if (saved) {
        // This resets editing_, but id is the task's own copy and still picks the right success
        // text below.
        emptyEditor();
        changed();
        co_await runLoad();
        success_ = id ? _(kUpdatedText) : _(kCreatedText);
    } else {
        error_ = saved.error;  // the editor keeps its texts and its mode
    }
    busy_ = false;
    changed();
}

std::optional<std::string> TemplatesModel::deleteConfirmation(std::int64_t id) const {
    if (busy_ || !signedIn()) return std::nullopt;
    const Template* t = find(id);
    if (!t) return std::nullopt;
    // TRANSLATORS: asked before deleting a template; %1 is its name.
    return fill(_("Delete “%1”?"), {t->name});
}

void TemplatesModel::remove(std::int64_t id) {
    // Checked again although deleteConfirmation() did so: a change may have begun, or the token
    // gone, while the question was open.
    if (busy_ || !signedIn()) return;
    beginChange();
    scope_.spawn(runDelete(id));
}

Task<void> TemplatesModel::runDelete(std::int64_t id) {
    Outcome<void> deleted = co_await attempt(service::deleteTemplate(context_.api, id), _(kChangeFailedText));
    if (deleted) {
        // The editor is left as it is, even when it holds the deleted template.
        co_await runLoad();
        success_ = _(kDeletedText);
    } else {
        error_ = deleted.error;
    }
    busy_ = false;
    changed();
}

std::string TemplatesModel::bodyPreview(const Template& t) {
    // A text body that is present but empty is passed over: "" with the HTML "<p>Hi</p>" previews
    // as "<p>Hi</p>", tags included.
    if (t.text_body && !t.text_body->empty()) return *t.text_body;
    if (t.html_body && !t.html_body->empty()) return *t.html_body;
    return _(kNoBodyText);
}

}  // namespace quillhaven
