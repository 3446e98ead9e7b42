#pragma once
// The Tempo Mail screen (/apps/tempo-mail): five-minute inboxes, their countdown, the 8-second
// refresh of the selected inbox while it lives, and its messages.
//
// One timer per screen drives both the countdown and the refresh. It runs only while there is
// something to count down, and not while the window is hidden (the view says when): an idle,
// hidden or expired screen costs no wake-ups. Shown again, it catches up at once.
//
// Remaining times are kept on the monotonic clock from the moment each inbox arrived, so a
// change of the computer's clock never makes a countdown jump, and a computer clock that
// disagrees with the service's cannot show an inbox dead on arrival: a new inbox's life is read
// from the service's own creation and expiry times, and no inbox ever shows more than five
// minutes.

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/superseding.hpp"
#include "ui/core/task.hpp"
#include "ui/core/tempo_records.hpp"

namespace quillhaven {

class TempoMailModel {
public:
    static constexpr const char* kLoadFailedText = N_("Could not load Tempo Mail.");
    static constexpr const char* kRefreshFailedText = N_("Could not refresh this inbox.");
    static constexpr const char* kCreateFailedText = N_("Could not create a temporary address.");
    static constexpr const char* kClipboardText =
        N_("Clipboard access is unavailable. Select and copy the address instead.");
    static constexpr std::chrono::seconds kPollEvery{8};
    static constexpr std::chrono::minutes kLongestLife{5};

    // Where the screen reads the time; tests put the computer's clock elsewhere.
    struct Clocks {
        Clocks() {}
        std::function<std::chrono::system_clock::time_point()> wall;
        std::function<std::chrono::steady_clock::time_point()> steady;
    };

    explicit TempoMailModel(AppContext& context, Clocks clocks = Clocks());
    ~TempoMailModel();
    TempoMailModel(const TempoMailModel&) = delete;
    TempoMailModel& operator=(const TempoMailModel&) = delete;

    // Opening: requests the list of inboxes (once per visit).
    void open();

    bool firstLoad() const noexcept { return firstLoad_; }
    bool creating() const noexcept { return creating_; }
    bool refreshing() const noexcept { return refreshing_; }
    const std::string& errorText() const noexcept { return error_; }

    const std::vector<TempoMailbox>& mailboxes() const noexcept { return mailboxes_; }
    const TempoMailbox* selectedMailbox() const;
    bool isSelected(const TempoMailbox& mailbox) const { return selected_ && *selected_ == mailbox.id; }

    // The messages of the selected inbox, once they have arrived; none while another inbox's
    // messages are all there is.
    const std::vector<TempoMessage>& messages() const;
    const TempoMessage* selectedMessage() const;
    bool isSelected(const TempoMessage& message) const { return selectedMessage_ && *selectedMessage_ == message.id; }

    // --- Computed texts ---
    long long remainingSeconds(const TempoMailbox& mailbox) const;
    std::string remainingText(const TempoMailbox& mailbox) const { return formatRemaining(remainingSeconds(mailbox)); }
    bool active(const TempoMailbox& mailbox) const { return remainingSeconds(mailbox) > 0; }
    bool selectedActive() const;
    static std::string countText(long long count);
    std::string newAddressLabel() const { return creating_ ? _("Creating…") : _("New address"); }
    bool canCreate() const { return !creating_ && !firstLoad_; }
    bool canCopy() const { return selectedActive(); }
    bool canRefresh() const { return selectedActive() && !refreshing_; }

    // --- Actions ---
    void create();
    // Pressing an inbox: selects it, or refreshes it visibly when it is the selected one.
    void press(const std::string& mailboxId);
    void refresh();
    void selectMessage(const std::string& messageId);
    void copyRefused();
    // The window is shown (true) or hidden to the tray (false).
    void setWindowShown(bool shown);

    // The screen's timer is running.
    bool ticking() const { return timer_.connected(); }

    // A change of state; the countdown alone changing raises signalTick() instead.
    sigc::signal<void()>& signalChanged() { return changed_; }
    sigc::signal<void()>& signalTick() { return tick_; }

private:
    using Steady = std::chrono::steady_clock;

    Task<void> runOpen();
    Task<void> runCreate();
    Task<void> runLoad(std::string mailboxId, bool visible);
    Task<void> goToSignIn();
    bool signedIn() const;
    void select(std::optional<std::string> mailboxId);
    void load(bool visible);
    void noteLife(const TempoMailbox& mailbox, bool justCreated);
    bool anyActive() const;
    void startTimer();
    bool onTimer();
    void changed() { changed_.emit(); }

    AppContext& context_;
    Clocks clocks_;
    std::vector<TempoMailbox> mailboxes_;
    std::map<std::string, Steady::time_point> deadlines_;
    std::optional<std::string> selected_;
    std::vector<TempoMessage> messages_;
    std::optional<std::string> messagesFor_;
    std::optional<std::string> selectedMessage_;
    Steady::time_point now_;
    Steady::time_point nextPoll_;
    bool firstLoad_ = true;
    bool creating_ = false;
    bool refreshing_ = false;
    bool shown_ = true;
    std::string error_;
    sigc::connection timer_;
    sigc::signal<void()> changed_;
    sigc::signal<void()> tick_;
    Superseding loads_;
    TaskScope scope_;
};

}  // namespace quillhaven
