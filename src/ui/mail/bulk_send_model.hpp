#pragma once
// The Bulk send screen (/apps/bulk-send): one campaign to many recipients in one request to the
// batch endpoint, from a verified sending domain or the account's default sender, with typed
// content or a saved template.

#include <sigc++/signal.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/outbound.hpp"
#include "ui/core/records.hpp"
#include "ui/core/task.hpp"
#include "ui/mail/recipient_import.hpp"
#include "ui/mail/recipient_list.hpp"

namespace quillhaven {

class BulkSendModel {
public:
    // English texts; shown through _().
    static constexpr const char* kLoadFailedText = N_("Could not load sending domains and templates.");
    static constexpr const char* kSubmitFailedText = N_("Could not submit this campaign.");
    static constexpr const char* kDefaultSenderText = N_("Use account default sender");
    static constexpr const char* kWriteContentText = N_("Write campaign content");

    explicit BulkSendModel(AppContext& context);
    BulkSendModel(const BulkSendModel&) = delete;
    BulkSendModel& operator=(const BulkSendModel&) = delete;

    // Loads the verified sending domains and the templates (once, when the screen opens).
    // Without a stored token nothing happens.
    void load();
    bool loading() const noexcept { return loading_; }
    const std::vector<SendingDomain>& domains() const noexcept { return domains_; }
    const std::vector<Template>& templates() const noexcept { return templates_; }

    // The chosen domain's id as text; empty means the account's default sender.
    const std::string& domainId() const noexcept { return domainId_; }
    void chooseDomain(std::string id);
    // The chosen template's id as text; empty means none.
    const std::string& templateId() const noexcept { return templateId_; }
    void chooseTemplate(std::string id);
    const Template* chosenTemplate() const;

    // --- Recipients ---
    const std::string& recipientsText() const noexcept { return recipientsText_; }
    void setRecipientsText(std::string text);
    const std::vector<std::string>& recipients() const noexcept { return recipients_.addresses; }
    // "· 3 unique addresses".
    std::string uniqueCountText() const;
    // "Import recipients…": the file's addresses are added after what is typed, one a line; a
    // file that cannot be used leaves the text as it is and shows why.
    void importRecipients(const mail::ImportedRecipients& imported);
    // Names what in the recipients text is not an address; empty when all of it is.
    std::string invalidRecipientsText() const;

    // --- Content ---
    const std::string& subject() const noexcept { return subject_; }
    const std::string& message() const noexcept { return message_; }
    void setSubject(std::string text);
    void setMessage(std::string text);
    // Subject and message are typed only without a template; with one they show its content.
    bool contentEditable() const { return templateId_.empty(); }
    // The chosen template's variables in order (none without a template).
    std::vector<std::string> variables() const;
    std::string variableValue(const std::string& name) const;
    void setVariable(const std::string& name, std::string value);

    // --- Submitting ---
    bool submitting() const noexcept { return submitting_; }
    // "Send to 3 recipients", "Send to 1 recipient"; "Submitting…" while submitting.
    std::string submitLabel() const;
    bool canSubmit() const;
    // Sends the campaign when canSubmit(); without a token nothing happens.
    void submit();
    const std::optional<BatchSendResult>& result() const noexcept { return result_; }
    const std::string& errorText() const noexcept { return error_; }

    // The body a submission would send now.
    BatchSendRequest request() const;

    // A template's message: its text body when non-empty, else its HTML body with every tag
    // replaced by one space, trimmed.
    static std::string templateMessage(const Template& t);

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    Task<void> runLoad();
    Task<void> runSubmit(BatchSendRequest request);
    bool signedIn() const;
    void changed() { changed_.emit(); }

    AppContext& context_;
    bool loading_ = false;
    std::vector<SendingDomain> domains_;
    std::vector<Template> templates_;
    std::string domainId_;
    std::string templateId_;
    std::string recipientsText_;
    mail::RecipientList recipients_;
    std::string subject_;
    std::string message_;
    // Kept by name across template choices: a variable of the same name keeps what was typed.
    std::map<std::string, std::string> variableValues_;
    bool submitting_ = false;
    std::optional<BatchSendResult> result_;
    std::string error_;
    sigc::signal<void()> changed_;
    TaskScope scope_;
};

}  // namespace quillhaven
