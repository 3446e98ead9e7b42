#pragma once
// The compose dialog's state and its send: recipients, copies, From identity, template and its
// variables, content, message type and attachments. The Inbox keeps one for its whole visit, so
// closing the dialog loses nothing; each opening starts from clear().

#include <sigc++/signal.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/messages.hpp"
#include "ui/core/outbound.hpp"
#include "ui/core/records.hpp"
#include "ui/core/task.hpp"
#include "ui/mail/template_vars.hpp"

namespace quillhaven {

// Splits a recipients text at every comma, trims each piece and drops empty ones. Order and
// duplicates stay as typed; nothing else (a semicolon, say) separates.
std::vector<std::string> splitRecipients(std::string_view text);

// "<name> · <megabytes> MB" with two decimals.
std::string attachmentLabel(const std::string& name, long long size);

// A file the user chose, described without reading it.
struct ChosenFile {
    ChosenFile() {}
    ChosenFile(std::string path, std::string name, long long size, std::string contentType = {})
        : path(std::move(path)), name(std::move(name)), size(size), content_type(std::move(contentType)) {}
    std::string path;
    std::string name;
    long long size = 0;
    std::string content_type;  // empty when the system names none
};

// Describes a local file from its metadata (name, size, media type); reads none of its content.
// A file whose metadata cannot be read is described with size 0, and the send reports it.
ChosenFile describeFile(const std::string& path);

class ComposeModel {
public:
    // English texts; shown through _().
    static constexpr const char* kSentText =
        // TRANSLATORS: "Sent mail" in this text becomes a link to that screen: translate it exactly
        // as the text "Sent mail" on its own.
        N_("Your message was accepted by Quillhaven for delivery. Check Sent mail for its send status.");
    static constexpr const char* kNoRecipientText = N_("Enter at least one recipient.");
    static constexpr const char* kAttachmentLimitText = N_("Add up to 10 attachments with a combined size under 20 MB.");
    static constexpr const char* kSendFailedText = N_("Could not send email.");
    static constexpr std::size_t kMaxAttachments = 10;
    static constexpr long long kMaxAttachmentBytes = 20'971'520;

    explicit ComposeModel(AppContext& context);
    ComposeModel(const ComposeModel&) = delete;
    ComposeModel& operator=(const ComposeModel&) = delete;

    // What every opening starts from: no template or variables, empty content, "transactional",
    // copies hidden, no attachments, no error, empty recipients. Senders, templates, the From
    // choice and a send under way are kept.
    void clear();

    // --- From identities (loaded by the Inbox) ---
    // Replaces the offered senders. The chosen one stays when it is still offered; otherwise the
    // first is chosen (none when the list is empty).
    void setSenders(std::vector<Sender> senders);
    const std::vector<Sender>& senders() const noexcept { return senders_; }
    // Empty when none is chosen.
    const std::string& selectedSenderId() const noexcept { return selectedSender_; }
    void selectSender(std::string id);
    const Sender* selectedSender() const;

    // --- Recipients ---
    const std::string& to() const noexcept { return to_; }
    const std::string& cc() const noexcept { return cc_; }
    const std::string& bcc() const noexcept { return bcc_; }
    void setTo(std::string text);
    void setCc(std::string text);
    void setBcc(std::string text);
    bool copiesShown() const noexcept { return copiesShown_; }
    void toggleCopies();
    std::string copiesToggleLabel() const { return copiesShown_ ? _("Hide Cc/Bcc") : _("Add Cc or Bcc"); }

    // --- Templates (loaded by the Inbox) ---
    void setTemplates(std::vector<Template> templates);
    const std::vector<Template>& templates() const noexcept { return templates_; }
    std::optional<std::int64_t> selectedTemplateId() const noexcept { return selectedTemplate_; }
    const Template* selectedTemplate() const;
    // Chooses a template (its content fills the fields) or, with nullopt, "Write from scratch"
    // (the fields are emptied). Either way the variables are cleared.
    void chooseTemplate(std::optional<std::int64_t> id);
    // The chosen template's variables, in order; empty without a template.
    const std::vector<std::string>& variableNames() const noexcept { return variableNames_; }
    std::string variable(const std::string& name) const;
    void setVariable(const std::string& name, std::string text);

    // --- Content ---
    const std::string& subject() const noexcept { return subject_; }
    const std::string& text() const noexcept { return text_; }
    const std::string& html() const noexcept { return html_; }
    // Ignored while a template is chosen: the fields then show the template and cannot be edited.
    void setSubject(std::string text);
    void setText(std::string text);
    void setHtml(std::string text);
    bool contentEditable() const noexcept { return !selectedTemplate_; }
    bool htmlSectionShown() const noexcept { return !selectedTemplate_; }

    const std::string& category() const noexcept { return category_; }
    // "transactional" or "bulk"; anything else is ignored.
    void setCategory(std::string category);

    // --- Attachments ---
    const std::vector<ChosenFile>& attachments() const noexcept { return attachments_; }
    // The chosen files replace the whole list.
    void setAttachments(std::vector<ChosenFile> files);
    void removeAttachment(std::size_t index);
    std::string attachmentText(std::size_t index) const;
    std::string removeLabel(std::size_t index) const;

    // --- Sending ---
    // The first required field still empty: "to", "subject", "message" or "variable:<name>";
    // empty when the form may be submitted.
    std::string missingField() const;
    bool sending() const noexcept { return sending_; }
    const std::string& errorText() const noexcept { return error_; }
    std::string submitLabel() const { return sending_ ? _("Sending…") : _("Send email"); }
    bool canSubmit() const { return !sending_; }
    // Submits the form; does nothing while sending or while a required field is empty.
    void send();

    // The request for the form as it stands, with these attachment contents.
    SendEmailRequest buildRequest(std::vector<MessageAttachment> attachments) const;

    sigc::signal<void()>& signalChanged() { return changed_; }
    // A send was accepted; carries the status text for the Inbox. The dialog closes on it.
    sigc::signal<void(std::string)>& signalSent() { return sent_; }

private:
    Task<void> runSend(std::vector<ChosenFile> files);
    void changed() { changed_.emit(); }

    AppContext& context_;
    std::vector<Sender> senders_;
    std::string selectedSender_;
    std::vector<Template> templates_;
    std::optional<std::int64_t> selectedTemplate_;
    std::vector<std::string> variableNames_;
    std::map<std::string, std::string> variables_;
    std::string to_, cc_, bcc_;
    bool copiesShown_ = false;
    std::string subject_, text_, html_;
    std::string category_ = "transactional";
    std::vector<ChosenFile> attachments_;
    std::string error_;
    bool sending_ = false;
    sigc::signal<void()> changed_;
    sigc::signal<void(std::string)> sent_;
    TaskScope scope_;
};

}  // namespace quillhaven
