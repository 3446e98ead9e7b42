#pragma once
// The new-mail notification centre behind the bell in the workspace header: polls every
// receiving address for its newest unread mail, keeps the total and the newest entries, and asks
// the desktop to announce a message the previous poll had not seen.

#include <sigc++/signal.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/core/events.hpp"
#include "ui/core/messages.hpp"
#include "ui/core/records.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

struct AppContext;

// A listed unread message and the address whose list returned it: only what the panel shows
// and what identifies it. Bodies are not kept (they can be tens of MB each, and a poll may
// collect dozens); the preview is taken from them as they arrive.
struct NotificationEntry {
    NotificationEntry() {}
    std::int64_t id = 0;  // the message's
    std::int64_t address_id = 0;
    std::string address;  // display form of that address
    std::string from_addr;
    std::string subject;
    std::string received_at;
    std::string preview;  // notificationPreview() of the message

    // The entry for a message listed for an address (with that address's display form).
    static NotificationEntry of(const InboundMessage& message, std::int64_t addressId, std::string address);

    // "<address_id>:<id>": what makes a message the same from one poll to the next.
    std::string key() const;

    std::string senderText() const;     // from_addr, or "Unknown sender"
    std::string subjectText() const;    // subject, or "(No subject)"
    std::string previewText() const;    // body text on one line, or "Received at <address>"
    std::string recipientText() const;  // "To <address>"
    // Time since received_at in words ("5 minutes ago"); empty when it cannot be read.
    std::string timeText(std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) const;
};

// How the centre names an address: local_part@domain when its domain is listed, else its label,
// else its local part.
std::string notificationAddress(const InboundAddress& address, const std::vector<InboundDomain>& domains);

// The key of the desktop notification that opens this message, and its reading.
std::string openMessageActionKey(std::int64_t addressId, std::int64_t messageId);
std::optional<OpenMessageDetail> parseOpenMessageActionKey(const std::string& key);

class NotificationCentreModel {
public:
    static constexpr std::chrono::milliseconds kPollInterval{60000};
    static constexpr std::size_t kMaxInFlight = 6;
    static constexpr int kPerAddress = 5;
    static constexpr std::size_t kMaxEntries = 12;
    static constexpr long long kBadgeCap = 99;

    explicit NotificationCentreModel(AppContext& context, std::chrono::milliseconds pollInterval = kPollInterval);
    ~NotificationCentreModel();
    NotificationCentreModel(const NotificationCentreModel&) = delete;
    NotificationCentreModel& operator=(const NotificationCentreModel&) = delete;

    // Polls now and then every poll interval, until the model goes away. Calling it again does
    // nothing.
    void start();
    // A poll now, unless one is running or no access token is stored.
    void refresh();
    // The panel's entry was chosen: opens it in the Inbox (an event on the Inbox, else a link).
    void choose(const NotificationEntry& entry);
    void openMessage(std::int64_t addressId, std::int64_t messageId);
    // "Open inbox".
    void openInbox();

    // State.
    const std::vector<NotificationEntry>& entries() const { return entries_; }
    long long unreadCount() const { return unreadCount_; }
    bool firstPollPending() const { return firstPollPending_; }
    bool busy() const { return busy_; }
    const std::string& errorText() const { return errorText_; }

    // What the bell and the panel show.
    std::string bellAccessibleLabel() const;  // "<n> unread emails" or "Email notifications"
    bool showBadge() const { return unreadCount_ > 0; }
    std::string badgeText() const;  // the count, "99+" above 99; empty at 0
    static std::string panelTitle();
    std::string panelSubtitle() const;  // "<n> unread message(s)" or "You’re all caught up"
    static std::string refreshLabel();
    bool refreshEnabled() const { return !busy_; }
    static std::string checkingText();
    static std::string emptyText();
    bool showChecking() const { return firstPollPending_; }
    bool showError() const { return !firstPollPending_ && !errorText_.empty(); }
    bool showEmpty() const { return !firstPollPending_ && entries_.empty() && errorText_.empty(); }
    bool showEntries() const { return !firstPollPending_ && !entries_.empty(); }
    static std::string openInboxLabel();
    bool showOpenInbox() const { return !firstPollPending_ && unreadCount_ > 0; }

    // Raised after every change of what the centre shows.
    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    struct PollRun;
    struct AddressJob;

    Task<void> pollLoop();
    Task<void> poll();
    Task<void> collect();
    Task<void> checkAddress(AddressJob job, std::shared_ptr<PollRun> run);
    void notifyAbout(const NotificationEntry& entry);
    void onNotificationActivated(const std::string& key);
    void changed() { changed_.emit(); }

    AppContext& context_;
    std::chrono::milliseconds pollInterval_;
    bool started_ = false;
    std::vector<NotificationEntry> entries_;
    long long unreadCount_ = 0;
    bool firstPollPending_ = true;
    bool busy_ = false;
    std::string errorText_;
    std::optional<std::set<std::string>> seenKeys_;  // none until a poll has finished
    sigc::signal<void()> changed_;
    Subscription refreshSubscription_;
    Subscription activatedSubscription_;
    TaskScope scope_;  // last: destroyed first, before the state its coroutines use
};

}  // namespace quillhaven
