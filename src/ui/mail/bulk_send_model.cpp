/*
 * Holds the form for sending one message to many recipients: sender domain, template or own text,
 * recipient list and variable values. Setters ignore a value equal to the current one and
 * otherwise call changed(). load() and submit() start coroutines in scope_, which put their
 * outcome in the fields and announce it the same way. canSubmit() and request() both branch on
 * chosenTemplate(), so what is checked is what is sent.
 */
#include "ui/mail/bulk_send_model.hpp"

#include <algorithm>

#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/messages.hpp"
#include "ui/mail/mail_text.hpp"
#include "ui/mail/template_vars.hpp"
#include "ui/service/call.hpp"
#include "ui/service/sending.hpp"

namespace quillhaven {

BulkSendModel::BulkSendModel(AppContext& context) : context_(context) {}

bool BulkSendModel::signedIn() const { return service::storedToken(context_.api).has_value(); }

// Without a stored token nothing is requested and the fields stay as they are.
void BulkSendModel::load() {
    if (!signedIn()) return;
    scope_.spawn(runLoad());
}

Task<void> BulkSendModel::runLoad() {
    loading_ = true;
    changed();
    Outcome<service::CampaignLists> got = co_await attempt(service::campaignLists(context_.api), _(kLoadFailedText));
    if (got) {
        domains_.clear();
        // Only verified domains can be picked, and each load selects the first: of 4 (unverified),
        // 7 and 9, domainId_ becomes "7".
        for (auto& d : got->domains)
            if (d.isVerified()) domains_.push_back(std::move(d));
        templates_ = std::move(got->templates);
        if (!domains_.empty()) domainId_ = std::to_string(domains_.front().id);
    } else {
        // The pickers then offer only the default sender and no template.
        error_ = got.error;
    }
    loading_ = false;
    changed();
}

void BulkSendModel::chooseDomain(std::string id) {
    if (id == domainId_) return;
    domainId_ = std::move(id);
    changed();
}

// Ids are compared as text because the choice is held as a string. The pointer leads into
// templates_ and is good only until the next load replaces that list.
const Template* BulkSendModel::chosenTemplate() const {
    if (templateId_.empty()) return nullptr;
    for (const auto& t : templates_)
        if (std::to_string(t.id) == templateId_) return &t;
    return nullptr;
}

// Picking the current template again keeps the subject and message. An empty or unknown id clears
// both along with the choice. Variable values are kept, so a variable of the same name in the next
// template starts filled in.
void BulkSendModel::chooseTemplate(std::string id) {
    if (id == templateId_) return;
    templateId_ = std::move(id);
    if (const Template* t = chosenTemplate()) {
        subject_ = t->subject;
        message_ = templateMessage(*t);
    } else {
        templateId_.clear();
        subject_.clear();
        message_.clear();
    }
    changed();
}

// Prefers a non-empty text body; otherwise the HTML body with its tags replaced, or an empty
// string if there is neither.
std::string BulkSendModel::templateMessage(const Template& t) {
    if (t.text_body && !t.text_body->empty()) return *t.text_body;
    return mail::trimmed(replaceTags(t.html_body.value_or("")));
}

void BulkSendModel::setRecipientsText(std::string text) {
    if (text == recipientsText_) return;
    recipientsText_ = std::move(text);
    recipients_ = mail::parseRecipients(recipientsText_);
    changed();
}

// A failed import changes only the error and leaves the list alone; a good one clears the error.
// The newline test keeps the first new entry off the last typed line: x plus the entries y and z
// becomes three lines, each ended by a newline. The whole text is then parsed again, so
// recipients_ always matches it.
void BulkSendModel::importRecipients(const mail::ImportedRecipients& imported) {
    if (submitting_) return;
    error_ = imported.error;
    if (imported.error.empty()) {
        std::string text = recipientsText_;
        if (!text.empty() && text.back() != '\n') text += '\n';
        for (const auto& entry : imported.entries) text += entry + '\n';
        recipientsText_ = std::move(text);
        recipients_ = mail::parseRecipients(recipientsText_);
    }
    changed();
}

std::string BulkSendModel::uniqueCountText() const {
    const std::size_t n = recipients_.addresses.size();
    // TRANSLATORS: beside the Recipients caption: how many distinct addresses the list holds.
    return fill(ngettext_("· %1 unique addresses", "· %1 unique addresses", n), {std::to_string(n)});
}

std::string BulkSendModel::invalidRecipientsText() const { return mail::invalidRecipientsText(recipients_.invalid); }

void BulkSendModel::setSubject(std::string text) {
    if (!contentEditable() || text == subject_) return;
    subject_ = std::move(text);
    changed();
}

void BulkSendModel::setMessage(std::string text) {
    if (!contentEditable() || text == message_) return;
    message_ = std::move(text);
    changed();
}

std::vector<std::string> BulkSendModel::variables() const {
    const Template* t = chosenTemplate();
    return t ? templateVariables(*t) : std::vector<std::string>();
}

// Uses find() so that asking for a value never adds an entry; a name not yet set reads as empty.
std::string BulkSendModel::variableValue(const std::string& name) const {
    const auto it = variableValues_.find(name);
    return it == variableValues_.end() ? std::string() : it->second;
}

void BulkSendModel::setVariable(const std::string& name, std::string value) {
    if (variableValue(name) == value) return;
    variableValues_[name] = std::move(value);
    changed();
}

std::string BulkSendModel::submitLabel() const {
    if (submitting_) return _("Submitting…");
    const std::size_t n = recipients_.addresses.size();
    return fill(ngettext_("Send to %1 recipient", "Send to %1 recipients", n), {std::to_string(n)});
}

// A single invalid entry blocks sending, however many good addresses there are. With a template
// the subject and message are not looked at: two variables, one filled and one holding only
// spaces, give false, while a template without variables passes.
bool BulkSendModel::canSubmit() const {
    if (submitting_ || recipients_.addresses.empty() || !recipients_.invalid.empty()) return false;
    if (chosenTemplate()) {
        // Each variable's field is required.
        for (const auto& name : variables())
            if (mail::trimmed(variableValue(name)).empty()) return false;
        return true;
    }
    return !mail::trimmed(subject_).empty() && !mail::trimmed(message_).empty();
}

BatchSendRequest BulkSendModel::request() const {
    BatchSendRequest r;
    r.to = recipients_.addresses;
    if (const Template* t = chosenTemplate()) {
        r.template_id = t->id;
        for (const auto& name : variables()) r.variables.emplace_back(name, variableValue(name));
    } else {
        r.subject = subject_;
        r.text_body = message_;
    }
    // An empty or unlisted id leaves the sender domain unset in the request.
    if (!domainId_.empty()) {
        for (const auto& d : domains_)
            if (std::to_string(d.id) == domainId_) r.from_domain_id = d.id;
    }
    return r;
}

// submitting_ is set before the coroutine starts, so a second call stops at canSubmit(). The
// request is built here, which fixes its content at this moment.
void BulkSendModel::submit() {
    if (!canSubmit() || !signedIn()) return;
    submitting_ = true;
    error_.clear();
    result_.reset();
    changed();
    scope_.spawn(runSubmit(request()));
}

// Takes the request by value, so the coroutine owns it while it is suspended.
Task<void> BulkSendModel::runSubmit(BatchSendRequest request) {
    Outcome<BatchSendResult> got =
        co_await attempt(service::sendBatch(context_.api, std::move(request)), _(kSubmitFailedText));
    // The form keeps everything either way, so the same campaign can be sent again.
    if (got)
        result_ = *got;
    else
        error_ = got.error;
    submitting_ = false;
    changed();
}

}  // namespace quillhaven
