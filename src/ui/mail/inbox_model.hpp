#pragma once
// The Inbox: receiving addresses, one page of 100 messages of the chosen address, the unread and
// search filters, the reader with its attachments and reply box, and the compose dialog's model,
// which it keeps supplied with senders and templates and whose accepted sends it reports in its
// status line.

#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/events.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/messages.hpp"
#include "ui/core/records.hpp"
#include "ui/core/sign_in_guard.hpp"
#include "ui/core/superseding.hpp"
#include "ui/core/task.hpp"
#include "ui/mail/compose_model.hpp"
#include "ui/service/inbound.hpp"

namespace quillhaven {

struct AppContext;

// One message of the current page with the texts the list shows, worked out once per page.
struct InboxRow {
    InboxRow() {}
    InboundMessage message;
    std::string preview;
    std::string timeLabel;
    std::string initials;
    std::string searchText;  // sender, display subject and preview, lower-cased, joined by spaces

    bool unread() const { return !message.is_read; }
    const std::string& sender() const { return message.from_addr; }
    std::string displaySubject() const { return message.displaySubject(); }
    // The preview as one line of a list entry: each line break or tab shown as one space (the
    // text is otherwise unchanged).
    std::string previewLine() const;
};

class InboxModel {
public:
    static constexpr int kPerPage = 100;

    explicit InboxModel(AppContext& context);
    ~InboxModel();
    InboxModel(const InboxModel&) = delete;
    InboxModel& operator=(const InboxModel&) = delete;

    // The initial load, from the current route's query (address_id, message_id, compose). Call
    // once, after connecting to the signals.
    void start();

    // Actions.
    void chooseAddress(std::int64_t addressId);
    void previousPage();
    void nextPage();
    void setUnreadOnly(bool on);
    void setSearchText(const std::string& text);
    void chooseMessage(std::int64_t messageId);
    void clearSelection();  // "Back to messages"
    void openByReference(std::int64_t addressId, std::int64_t messageId);
    void setReplyText(const std::string& text);
    void sendReply();
    // The view saves an attachment of the selected message to a path the user chose.
    void saveAttachment(std::size_t index, const std::string& targetPath);
    // The compose dialog opens: the status line is cleared and the form starts afresh.
    void composeOpened();
    // The status line is a send accepted from the compose dialog: its "Sent mail" leads there.
    bool statusLeadsToSent() const { return statusText_ == _(ComposeModel::kSentText); }
    void openSent();

    // Screen state.
    bool loading() const { return loading_; }
    const std::string& errorText() const { return errorText_; }
    const std::string& statusText() const { return statusText_; }
    bool showError() const { return !loading_ && !errorText_.empty(); }
    bool showEmpty() const { return !loading_ && errorText_.empty() && addresses_.empty(); }
    bool showPanes() const { return !loading_ && errorText_.empty() && !addresses_.empty(); }

    // Heading row.
    static std::string title() { return _("Inbox"); }
    static std::string description() { return _("Read and reply to messages received at your email addresses."); }
    static std::string composeLabel() { return _("Compose email"); }
    bool showAddressPicker() const { return !addresses_.empty(); }
    static std::string addressPickerLabel() { return _("Choose inbox address"); }
    const std::vector<InboundAddress>& addresses() const { return addresses_; }
    std::string addressText(const InboundAddress& address) const;  // local_part@domain
    std::optional<std::int64_t> selectedAddress() const { return selectedAddress_; }
    bool unreadOnly() const { return unreadOnly_; }
    long long unreadCount() const;
    std::string unreadSwitchLabel() const;  // "Unread (<n>)" or "Show all"
    const std::string& searchText() const { return searchText_; }
    static std::string searchPlaceholder() { return _("Search mail"); }
    static std::string searchLabel() { return _("Search inbox"); }
    static std::string loadingLabel() { return _("Loading inbox"); }

    // Empty state.
    static std::string emptyHeading() { return _("Create your first mailbox"); }
    static std::string emptyText() { return _("Your inbox will appear here when you add a mailbox."); }
    static std::string emptyAction() { return _("Create a mailbox"); }
    void createMailbox();

    // The list.
    const std::vector<InboxRow>& rows() const { return rows_; }
    // Raised by one each time the page's records are replaced wholesale.
    unsigned pageGeneration() const { return pageGeneration_; }
    bool passesFilters(const InboxRow& row) const;
    std::vector<std::int64_t> visibleIds() const;
    std::string shownCountText() const;  // "<n> shown"
    static std::string listHeading() { return _("Messages"); }
    static std::string noMessagesHeading() { return _("No messages"); }
    static std::string noMessagesText() { return _("This folder is empty."); }

    // Paging.
    long long page() const { return page_; }
    long long totalPages() const { return totalPages_; }
    std::string pageText() const;  // "Page <n> of <m>"
    bool previousEnabled() const { return page_ > 1; }
    bool nextEnabled() const { return page_ < totalPages_; }

    // The reader.
    std::optional<std::int64_t> selectedMessage() const { return selectedMessage_; }
    const InboxRow* selectedRow() const;
    // Raised by one whenever the reader's message or its record changes.
    unsigned readerGeneration() const { return readerGeneration_; }
    static std::string nothingSelectedText() { return _("Select a message to read it"); }
    static std::string backLabel() { return _("Back to messages"); }
    std::string readStateText() const;  // "Unread message" / "Read message"
    // The body as the reader shows it: at most kBodyDisplayLimit bytes of the body text.
    const std::string& shownBody() const { return shownBody_; }
    bool bodyTruncated() const { return bodyTruncated_; }
    std::string bodyTruncatedNotice() const;
    std::string attachmentsHeading() const;  // "Attachments (<n>)"
    std::string attachmentSizeText(std::size_t index) const;  // "0.00 MB"
    std::string attachmentName(std::size_t index) const;      // the plain file name offered
    const std::string& attachmentError() const { return attachmentError_; }
    const std::string& attachmentNotice() const { return attachmentNotice_; }
    bool savingAttachment() const { return savingAttachment_; }

    // The reply box.
    const std::string& replyText() const { return replyText_; }
    std::string replyPlaceholder() const;  // "Reply to <from_addr>..."
    const std::string& replyError() const { return replyError_; }
    bool sendingReply() const { return sendingReply_; }
    std::string replyButtonLabel() const { return sendingReply_ ? _("Sending…") : _("Send reply"); }
    bool replyEnabled() const;

    // The compose dialog's model: it shares the senders, the From choice and the templates.
    ComposeModel& compose() { return compose_; }
    const std::vector<Sender>& senders() const { return compose_.senders(); }

    // Raised after every change of what the screen shows.
    sigc::signal<void()>& signalChanged() { return changed_; }
    // The compose dialog should open (cleared first): the compose event or ?compose=1.
    sigc::signal<void()>& signalComposeRequested() { return composeRequested_; }
    // A reply to the message still open was accepted.
    sigc::signal<void()>& signalReplySent() { return replySent_; }

private:
    Task<void> initialLoad(std::int64_t queryAddress, std::int64_t queryMessage);
    Task<void> changePage(std::int64_t addressId, long long page, std::string fallback);
    Task<void> openReference(std::int64_t addressId, std::int64_t messageId, std::string fallback);
    Task<void> fetchChosen(std::int64_t messageId);
    Task<void> fetchAndMarkRead(std::int64_t messageId, bool select);
    Task<void> loadSenders();
    Task<void> loadTemplates();
    Task<void> postReply(std::int64_t messageId, std::string text);
    Task<void> writeAttachment(MessageAttachment attachment, std::string targetPath);
    Task<void> requestCompose();
    Task<void> goToSignIn();

    bool signedIn() const;
    void loadComposeLists();
    void showPage(service::MessagePage page);
    void pageLoadFailed(std::string text);
    void setRows(std::vector<InboundMessage> messages);
    InboxRow makeRow(InboundMessage message) const;
    InboxRow* findRow(std::int64_t id);
    void selectMessage(std::optional<std::int64_t> id);
    void updateShownBody();
    void changed() { changed_.emit(); }

    AppContext& context_;
    std::optional<SignInGuard> guard_;
    bool started_ = false;

    std::vector<InboundAddress> addresses_;
    std::map<std::int64_t, std::string> addressDomains_;
    std::optional<std::int64_t> selectedAddress_;
    std::vector<InboxRow> rows_;
    unsigned pageGeneration_ = 0;
    long long page_ = 1;
    long long totalPages_ = 1;
    std::optional<std::int64_t> selectedMessage_;
    unsigned readerGeneration_ = 0;
    std::string shownBody_;
    bool bodyTruncated_ = false;
    bool unreadOnly_ = false;
    std::string searchText_;
    std::string searchFolded_;
    bool loading_ = true;
    std::string errorText_;
    std::string statusText_;

    std::string replyText_;
    std::string replyError_;
    bool sendingReply_ = false;
    std::string attachmentError_;
    std::string attachmentNotice_;
    bool savingAttachment_ = false;

    ComposeModel compose_;
    bool composeListsRequested_ = false;

    sigc::signal<void()> changed_;
    sigc::signal<void()> composeRequested_;
    sigc::signal<void()> replySent_;
    Subscription openSubscription_;
    Subscription composeSubscription_;
    // Last: destroyed first, before the state their coroutines use. Address and page choices and
    // opens by reference supersede each other in pageLoads_.
    TaskScope scope_;
    Superseding pageLoads_;
};

}  // namespace quillhaven
