/*
 * Holds the state behind an email compose form and turns it into a send. The setters update the
 * fields and emit the changed signal so that a view can redraw. send() checks the form, marks it
 * as sending and starts runSend(), which takes the request from the fields, has the chosen files
 * read and encoded on worker threads, and passes everything to the sending service. Success clears
 * the form before the sent signal goes out; failure keeps the form and stores an error text. The
 * sending flag admits one send at a time.
 */
#include "ui/mail/compose_model.hpp"

#include <gio/gio.h>
#include <giomm/contenttype.h>
#include <giomm/file.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <stdexcept>

#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"
#include "ui/core/worker.hpp"
#include "ui/mail/mail_text.hpp"
#include "ui/service/sending.hpp"

namespace quillhaven {

namespace {

// A chosen file that could not be read; the send fails with its message.
class UnreadableFile : public ShownError {
public:
    // TRANSLATORS: %1 is the name of a file chosen as an attachment.
    explicit UnreadableFile(const std::string& name) : ShownError(fill(_("Could not read %1."), {name})) {}
};

// What the worker hands back. While ok is false, the size and text are only defaults and must not
// be used.
struct FileContent {
    FileContent() {}
    bool ok = false;
    long long size = 0;
    std::string base64;
};

// Reads a whole file and Base64-encodes it (on a worker thread: a large attachment must never
// stall the window).
FileContent readAndEncode(const std::string& path) {
    FileContent content;
    GFile* file = g_file_new_for_path(path.c_str());
    char* contents = nullptr;
    gsize length = 0;
    // The error details are not requested, so failure shows only as a false return; contents is
    // then still null and there is nothing to free.
    if (g_file_load_contents(file, nullptr, &contents, &length, nullptr, nullptr)) {
        // The encoder allocates its own string, so both buffers exist at once and each needs its
        // own g_free. Base64 turns every 3 bytes into 4 characters: 20,971,520 bytes become
        // 27,962,028.
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(contents), length);
        content.base64 = encoded;
        g_free(encoded);
        g_free(contents);
        content.size = static_cast<long long>(length);
        content.ok = true;
    }
    g_object_unref(file);
    return content;
}

// Takes the file by value, so the coroutine keeps its own copy across the wait for the worker.
Task<MessageAttachment> readAttachment(ChosenFile file) {
    // Captures a copy of the path, so the worker shares no string with the coroutine.
    std::function<FileContent()> work = [path = file.path] { return readAndEncode(path); };
    FileContent content = co_await onWorker(std::move(work));
    // The worker reports failure as a flag; it becomes an exception here, where the display name
    // is known.
    if (!content.ok) throw UnreadableFile(file.name);
    MessageAttachment attachment;
    attachment.filename = file.name;
    attachment.content_type = file.content_type.empty() ? "application/octet-stream" : file.content_type;
    // The size is the number of bytes actually read, before encoding, not the one noted when the
    // file was chosen.
    attachment.size = content.size;
    attachment.data_base64 = std::move(content.base64);
    co_return attachment;
}

// Reads the chosen files (all at once, each on a worker thread), then sends.
Task<void> readAndSend(ApiClient& api, SendEmailRequest request, std::vector<ChosenFile> files) {
    std::vector<Task<MessageAttachment>> reads;
    reads.reserve(files.size());
    for (const ChosenFile& file : files) reads.push_back(readAttachment(file));
    request.attachments = co_await whenAll(std::move(reads));
    co_await service::sendEmail(api, std::move(request));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::vector<std::string> splitRecipients(std::string_view text) {
    // For "a, ,b" the pieces are "a", an empty one and "b", giving two recipients. Text without a
    // comma is a single piece, because substr with npos takes everything; empty text gives an
    // empty list.
    std::vector<std::string> out;
    while (true) {
        const std::size_t comma = text.find(',');
        std::string piece = mail::trimmed(text.substr(0, comma));
        if (!piece.empty()) out.push_back(std::move(piece));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

std::string attachmentLabel(const std::string& name, long long size) {
    // Fixed notation with a full stop whatever the locale.
    char buffer[64];
    // The divisor is 1024 * 1024, so 1,572,864 bytes read "1.50 MB". to_chars writes no
    // terminating null, which is why the string is built up to result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(size) / 1048576.0,
                                      std::chars_format::fixed, 2);
    return name + " · " + std::string(buffer, result.ptr) + " MB";
}

ChosenFile describeFile(const std::string& path) {
    auto file = Gio::File::create_for_path(path);
    // Starts with the values that stand if the query fails: the base name from the path and size
    // 0.
    ChosenFile chosen(path, file->get_basename(), 0);
    try {
        auto info = file->query_info(G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME "," G_FILE_ATTRIBUTE_STANDARD_SIZE
                                                                            "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE);
        if (!info->get_display_name().empty()) chosen.name = info->get_display_name();
        chosen.size = static_cast<long long>(info->get_size());
        const std::string type = info->get_content_type();
        if (!type.empty()) {
            // A system content type is not a MIME type on every platform, so it is converted; the
            // raw type stays when there is no MIME equivalent.
            const std::string mime = Gio::content_type_get_mime_type(type);
            chosen.content_type = mime.empty() ? type : mime;
        }
    } catch (const Glib::Error&) {
        // Left at size 0: reading it at send time reports the file by name.
    }
    return chosen;
}

// ---------------------------------------------------------------------------------------------

ComposeModel::ComposeModel(AppContext& context) : context_(context) {}

// Writes the fields directly and emits once at the end, so listeners see the finished reset and no
// half-cleared form.
void ComposeModel::clear() {
    selectedTemplate_.reset();
    variableNames_.clear();
    variables_.clear();
    subject_.clear();
    text_.clear();
    html_.clear();
    category_ = "transactional";
    copiesShown_ = false;
    attachments_.clear();
    error_.clear();
    to_.clear();
    cc_.clear();
    bcc_.clear();
    changed();
}

void ComposeModel::setSenders(std::vector<Sender> senders) {
    const auto same = [](const Sender& a, const Sender& b) {
        return a.id == b.id && a.local_part == b.local_part && a.domain == b.domain && a.domain_id == b.domain_id;
    };
    // Handing over the same list again (the Inbox does on every redraw) changes nothing.
    if (std::equal(senders.begin(), senders.end(), senders_.begin(), senders_.end(), same)) return;
    senders_ = std::move(senders);
    // A choice that is still offered stays; otherwise the first sender is chosen.
    if (!selectedSender())
        selectedSender_ = senders_.empty() ? std::string() : senders_.front().id;
    changed();
}

// Unknown ids are ignored, so the stored choice is either empty or the id of an offered sender.
void ComposeModel::selectSender(std::string id) {
    const bool known = std::any_of(senders_.begin(), senders_.end(), [&](const Sender& s) { return s.id == id; });
    if (!known || id == selectedSender_) return;
    selectedSender_ = std::move(id);
    changed();
}

// The pointer leads into senders_ and must not be kept past a setSenders() that replaces the list.
const Sender* ComposeModel::selectedSender() const {
    if (selectedSender_.empty()) return nullptr;
    for (const auto& sender : senders_)
        if (sender.id == selectedSender_) return &sender;
    return nullptr;
}

// Unchanged text emits nothing, so a widget that is filled from the model and reports the same
// text back starts no further round of updates. The other text setters do likewise.
void ComposeModel::setTo(std::string text) {
    if (text == to_) return;
    to_ = std::move(text);
    changed();
}

void ComposeModel::setCc(std::string text) {
    if (text == cc_) return;
    cc_ = std::move(text);
    changed();
}

void ComposeModel::setBcc(std::string text) {
    if (text == bcc_) return;
    bcc_ = std::move(text);
    changed();
}

void ComposeModel::toggleCopies() {
    copiesShown_ = !copiesShown_;
    changed();
}

void ComposeModel::setTemplates(std::vector<Template> templates) {
    const auto same = [](const Template& a, const Template& b) {
        return a.id == b.id && a.name == b.name && a.subject == b.subject && a.text_body == b.text_body &&
               a.html_body == b.html_body;
    };
    if (std::equal(templates.begin(), templates.end(), templates_.begin(), templates_.end(), same)) return;
    templates_ = std::move(templates);
    changed();
}

// Null means no template is chosen, or the chosen id is not in the current list, since
// setTemplates() leaves the choice alone. The pointer leads into templates_, so replacing that
// list invalidates it.
const Template* ComposeModel::selectedTemplate() const {
    if (!selectedTemplate_) return nullptr;
    for (const auto& t : templates_)
        if (t.id == *selectedTemplate_) return &t;
    return nullptr;
}

// Empties everything first, so an id that is not in the list ends up the same as writing from
// scratch. The content is assigned directly because setSubject(), setText() and setHtml() refuse
// changes once a template is selected.
void ComposeModel::chooseTemplate(std::optional<std::int64_t> id) {
    variables_.clear();
    variableNames_.clear();
    selectedTemplate_.reset();
    subject_.clear();
    text_.clear();
    html_.clear();
    if (id) {
        const auto it =
            std::find_if(templates_.begin(), templates_.end(), [&](const Template& t) { return t.id == *id; });
        if (it != templates_.end()) {
            selectedTemplate_ = it->id;
            variableNames_ = templateVariables(*it);
            subject_ = it->subject;
            const std::string textBody = it->text_body.value_or("");
            html_ = it->html_body.value_or("");
            // A template without a text body shows its HTML body as text, passed through
            // replaceTags() and trimmed.
            text_ = !textBody.empty() ? textBody : mail::trimmed(replaceTags(html_));
        }
    }
    changed();
}

std::string ComposeModel::variable(const std::string& name) const {
    const auto it = variables_.find(name);
    return it == variables_.end() ? std::string() : it->second;
}

void ComposeModel::setVariable(const std::string& name, std::string text) {
    // Accepts only the chosen template's variables, so variables_ gains no names that
    // buildRequest() would not send.
    if (std::find(variableNames_.begin(), variableNames_.end(), name) == variableNames_.end()) return;
    // Creates an empty entry on first use; variable() returns the same empty string with or
    // without it.
    auto& slot = variables_[name];
    if (slot == text) return;
    slot = std::move(text);
    changed();
}

void ComposeModel::setSubject(std::string text) {
    if (selectedTemplate_ || text == subject_) return;
    subject_ = std::move(text);
    changed();
}

void ComposeModel::setText(std::string text) {
    if (selectedTemplate_ || text == text_) return;
    text_ = std::move(text);
    changed();
}

void ComposeModel::setHtml(std::string text) {
    if (selectedTemplate_ || text == html_) return;
    html_ = std::move(text);
    changed();
}

void ComposeModel::setCategory(std::string category) {
    if (category != "transactional" && category != "bulk") return;
    if (category == category_) return;
    category_ = std::move(category);
    changed();
}

// Takes any number and size of files; the limits are checked in send().
void ComposeModel::setAttachments(std::vector<ChosenFile> files) {
    attachments_ = std::move(files);
    changed();
}

void ComposeModel::removeAttachment(std::size_t index) {
    if (index >= attachments_.size()) return;
    attachments_.erase(attachments_.begin() + static_cast<std::ptrdiff_t>(index));
    changed();
}

std::string ComposeModel::attachmentText(std::size_t index) const {
    if (index >= attachments_.size()) return {};
    return attachmentLabel(attachments_[index].name, attachments_[index].size);
}

std::string ComposeModel::removeLabel(std::size_t index) const {
    if (index >= attachments_.size()) return {};
    // TRANSLATORS: the accessible name and tooltip of a chosen attachment's Remove button.
    return fill(_("Remove %1"), {attachments_[index].name});
}

// The order decides which field is reported first. A template supplies subject and message, so
// only the recipient and its variables are checked then; without one, variableNames_ is empty and
// the loop does nothing.
std::string ComposeModel::missingField() const {
    if (to_.empty()) return "to";
    if (!selectedTemplate_) {
        if (subject_.empty()) return "subject";
        if (text_.empty()) return "message";
    }
    for (const auto& name : variableNames_)
        if (variable(name).empty()) return "variable:" + name;
    return {};
}

SendEmailRequest ComposeModel::buildRequest(std::vector<MessageAttachment> attachments) const {
    SendEmailRequest request;
    request.to = splitRecipients(to_);
    request.cc = splitRecipients(cc_);
    request.bcc = splitRecipients(bcc_);
    // With a template, only its id and the variable values go into the request, not the subject
    // and bodies shown in the form.
    if (selectedTemplate_) {
        request.template_id = *selectedTemplate_;
        for (const auto& name : variableNames_) request.variables.emplace_back(name, variable(name));
    } else {
        request.subject = subject_;
        request.text_body = text_;
        request.html_body = html_;
    }
    request.attachments = std::move(attachments);
    request.category = category_;
    if (const Sender* sender = selectedSender()) request.setFrom(*sender);
    return request;
}

void ComposeModel::send() {
    if (sending_ || !missingField().empty()) return;
    if (!context_.api.getToken()) {
        context_.router.navigate(routes::kLogin);
        return;
    }
    // missingField() only sees that the text is not empty: "," passes there but splits into no
    // recipients, so it is caught here.
    if (splitRecipients(to_).empty()) {
        error_ = _(kNoRecipientText);
        changed();
        return;
    }
    // Checked from the chosen files' sizes, before any of them is read.
    long long total = 0;
    for (const auto& file : attachments_) total += file.size;
    if (attachments_.size() > kMaxAttachments || total > kMaxAttachmentBytes) {
        error_ = _(kAttachmentLimitText);
        changed();
        return;
    }
    // Set before the task is spawned, so a second call returns at the first check and canSubmit()
    // is already false when listeners redraw.
    sending_ = true;
    error_.clear();
    changed();
    std::vector<ChosenFile> files = attachments_;
    scope_.spawn(runSend(std::move(files)));
}

Task<void> ComposeModel::runSend(std::vector<ChosenFile> files) {
    // The form as it was submitted; edits made while the files are read do not change this send.
    SendEmailRequest request = buildRequest({});
    Outcome<void> sent = co_await attempt(readAndSend(context_.api, std::move(request), std::move(files)), _(kSendFailedText));
    // Reset before either branch emits, so the redraw already shows the form as ready to submit
    // again.
    sending_ = false;
    if (sent) {
        // clear() comes before the sent signal, so its listeners find an empty form. On failure
        // the fields and attachments stay for another try.
        clear();
        sent_.emit(_(kSentText));
    } else {
        error_ = sent.error;
        changed();
    }
}

}  // namespace quillhaven
