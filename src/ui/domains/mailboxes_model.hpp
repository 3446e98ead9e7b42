#pragma once
// The Mailboxes screen (/apps/mailboxes): the hosted mailboxes of every workspace with their
// receiving addresses, the creation of an address (mailbox first, then its receiving address),
// removal of an address, and the mailbox password controls.
//
// An issued mailbox password lives only here, in memory, while its panel is open; it is never
// logged and is wiped when dropped.

#include <sigc++/signal.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/records.hpp"
#include "ui/core/task.hpp"
#include "ui/core/workspaces.hpp"

namespace quillhaven {

class MailboxesModel {
public:
    // Untranslated; shown through _().
    static constexpr const char* kLoadFailedText = N_("Could not load mailboxes.");
    static constexpr const char* kCreateFailedText = N_("Could not create mailbox.");
    static constexpr const char* kRemoveFailedText = N_("Could not remove receiving address.");
    static constexpr const char* kIssueFailedText = N_("Could not issue a new mailbox password.");
    static constexpr const char* kVerifyFailedText = N_("Could not verify mailbox sign-in.");
    static constexpr const char* kChangeFailedText = N_("Could not change mailbox password.");
    static constexpr std::size_t kMinPassword = 12;

    explicit MailboxesModel(AppContext& context);
    ~MailboxesModel();
    MailboxesModel(const MailboxesModel&) = delete;
    MailboxesModel& operator=(const MailboxesModel&) = delete;

    void load();
    bool loaded() const noexcept { return loaded_; }
    bool loading() const noexcept { return loading_ > 0; }

    const std::vector<Workspace>& workspaces() const { return workspaces_; }
    const std::vector<InboundDomain>& receivingDomains() const { return receiving_; }
    const std::vector<WorkspaceMailbox>& mailboxes() const { return mailboxes_; }
    const std::vector<InboundAddress>& addresses() const { return addresses_; }
    bool accountVerified() const { return verified_; }

    // --- Creation form ---
    std::optional<std::int64_t> selectedWorkspace() const { return selected_; }
    void selectWorkspace(std::int64_t id);
    const std::string& addressName() const { return name_; }
    // Lower-cases the text and drops everything but a-z, 0-9 and "-".
    void setAddressName(std::string text);
    const std::string& label() const { return label_; }
    void setLabel(std::string text);
    enum class Hint { VerifyAccount, DnsVerified, DnsNotVerified };
    Hint hint() const;
    bool canCreate() const { return !busy_ && !name_.empty(); }
    std::string createLabel() const { return busy_ ? _("Creating address…") : _("Create mailbox"); }
    void create();

    // --- Rows ---
    // The first receiving address paired with this mailbox, or null.
    const InboundAddress* pairedAddress(const WorkspaceMailbox& mailbox) const;
    // "Receiving enabled" (with " · " and the label when there is one) or "Receiving address needs setup".
    std::string rowStatus(const WorkspaceMailbox& mailbox) const;
    bool removing() const { return removing_.has_value(); }
    std::string removeQuestion(const InboundAddress& address) const;
    void removeAddress(std::int64_t id);

    // --- Password controls ---
    std::string resetQuestion(const WorkspaceMailbox& mailbox) const;
    void issuePassword(const std::string& mailboxId);
    // The issued password while its panel is open.
    std::optional<std::string> issuedPassword(const std::string& mailboxId) const;
    bool forcedChange(const std::string& mailboxId) const;
    const std::string& typedPassword(const std::string& mailboxId) const;
    void setTypedPassword(const std::string& mailboxId, std::string text);
    bool canChangePassword(const std::string& mailboxId) const;
    void verifySignIn(const std::string& mailboxId);
    void changePassword(const std::string& mailboxId);
    void dismissPassword(const std::string& mailboxId);

    bool busy() const noexcept { return busy_; }
    const std::string& errorText() const noexcept { return error_; }
    const std::string& successText() const noexcept { return success_; }
    void setError(std::string text);

    sigc::signal<void()>& signalChanged() { return changed_; }
    // Raised with a password just before it is dropped, so that the view can take it off the
    // clipboard if it is still there.
    sigc::signal<void(const std::string&)>& signalPasswordDropped() { return dropped_; }

private:
    struct PasswordState {
        std::string issued;
        std::string typed;
        bool forced = false;
    };
    Task<void> runLoad();
    Task<void> runCreate(std::int64_t workspaceId, std::string domain, std::string localPart, std::string label,
                         std::int64_t inboundDomainId);
    Task<void> runRemove(std::int64_t id);
    Task<void> runIssue(std::string mailboxId, std::int64_t workspaceId, std::string address);
    Task<void> runVerify(std::string mailboxId, std::string address, std::string password);
    Task<void> runChange(std::string mailboxId, std::string address, std::string current, std::string next);
    const WorkspaceMailbox* mailbox(const std::string& id) const;
    const Workspace* workspace(std::int64_t id) const;
    void dropPassword(const std::string& mailboxId);
    bool signedIn() const;
    void changed() { changed_.emit(); }

    AppContext& context_;
    std::vector<Workspace> workspaces_;
    std::vector<InboundDomain> receiving_;
    std::vector<WorkspaceMailbox> mailboxes_;
    std::vector<InboundAddress> addresses_;
    bool verified_ = false;
    bool loaded_ = false;
    int loading_ = 0;
    std::optional<std::int64_t> selected_;
    std::string name_;
    std::string label_;
    std::optional<std::int64_t> removing_;
    std::map<std::string, PasswordState> passwords_;
    bool busy_ = false;
    std::string error_;
    std::string success_;
    sigc::signal<void()> changed_;
    sigc::signal<void(const std::string&)> dropped_;
    TaskScope scope_;
};

}  // namespace quillhaven
