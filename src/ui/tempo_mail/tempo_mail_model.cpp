/*
 * Keeps the inbox list, the selected inbox's messages and the countdown deadlines. open() fetches
 * the list and select() starts a load, whose result runLoad() writes back before raising the
 * changed signal. Countdowns are measured against now_, a stored steady-clock reading shared by
 * the whole screen, so code that sets deadlines or wakes the timer refreshes it first. A single
 * timer moves now_ forward and starts the background loads.
 */
#include "ui/tempo_mail/tempo_mail_model.hpp"

#include <glibmm/main.h>

#include <algorithm>

#include "ui/core/api_client.hpp"
#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/messages.hpp"
#include "ui/core/router.hpp"
#include "ui/service/call.hpp"
#include "ui/service/tempo.hpp"

namespace quillhaven {

namespace {

// A static empty list lets messages() return a reference that stays valid after the call.
const std::vector<TempoMessage>& noMessages() {
    static const std::vector<TempoMessage> none;
    return none;
}

}  // namespace

TempoMailModel::TempoMailModel(AppContext& context, Clocks clocks) : context_(context), clocks_(std::move(clocks)) {
    // A clock the caller left empty falls back to the real one, so the rest of the class calls
    // both without checking.
    if (!clocks_.wall) clocks_.wall = [] { return std::chrono::system_clock::now(); };
    if (!clocks_.steady) clocks_.steady = [] { return Steady::now(); };
    now_ = clocks_.steady();
    nextPoll_ = now_ + kPollEvery;
}

// The timer's slot holds a plain pointer to this model, so it has to be cut by hand before the
// model goes.
TempoMailModel::~TempoMailModel() { timer_.disconnect(); }

bool TempoMailModel::signedIn() const { return service::storedToken(context_.api).has_value(); }

Task<void> TempoMailModel::goToSignIn() {
    // Never from inside the screen's construction: once it is in place.
    co_await sleepFor(std::chrono::milliseconds(0));
    context_.router.replace(routes::kLogin);
}

void TempoMailModel::open() {
    now_ = clocks_.steady();
    if (!signedIn()) {
        scope_.spawn(goToSignIn());
        return;
    }
    scope_.spawn(runOpen());
}

Task<void> TempoMailModel::runOpen() {
    Outcome<std::vector<TempoMailbox>> listed =
        co_await attempt(service::tempoMailboxes(context_.api), _(kLoadFailedText));
    firstLoad_ = false;
    if (listed) {
        mailboxes_ = std::move(*listed);
        deadlines_.clear();
        for (const auto& m : mailboxes_) noteLife(m, false);
        // Read again after the deadlines are set. With a reading from before a two-second request,
        // an inbox with 300 seconds left would show 302.
        now_ = clocks_.steady();
        // The selection survives if its inbox is still listed; otherwise the first inbox takes
        // over. An unchanged choice is not selected again, which would cancel and repeat its load.
        std::optional<std::string> keep;
        if (selected_)
            for (const auto& m : mailboxes_)
                if (m.id == *selected_) keep = m.id;
        if (!keep && !mailboxes_.empty()) keep = mailboxes_.front().id;
        if (keep != selected_) select(keep);
    } else {
        error_ = listed.error;
    }
    startTimer();
    changed();
}

void TempoMailModel::noteLife(const TempoMailbox& mailbox, bool justCreated) {
    using std::chrono::system_clock;
    // An expiry that cannot be parsed leaves zero, so such an inbox counts as expired from the
    // start.
    std::chrono::nanoseconds left{0};
    if (const auto expires = parseTimestamp(mailbox.expires_at)) {
        system_clock::time_point reference = clocks_.wall();
        // A new inbox's life is the service's own reckoning, whatever this computer's clock says.
        if (justCreated)
            if (const auto created = parseTimestamp(mailbox.created_at)) reference = *created;
        // An expiry six minutes ahead is cut to five, and one already past becomes zero.
        left = std::clamp<std::chrono::nanoseconds>(*expires - reference, std::chrono::nanoseconds(0), kLongestLife);
    }
    deadlines_[mailbox.id] = clocks_.steady() + left;
}

long long TempoMailModel::remainingSeconds(const TempoMailbox& mailbox) const {
    const auto it = deadlines_.find(mailbox.id);
    if (it == deadlines_.end() || it->second <= now_) return 0;
    // Rounds up to whole seconds: 1.2 seconds left gives (1200000 + 999999) / 1000000 = 2.
    // Rounding down would make active() false up to a second too early.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(it->second - now_).count();
    return (left + 999999) / 1000000;
}

bool TempoMailModel::anyActive() const {
    return std::any_of(mailboxes_.begin(), mailboxes_.end(), [this](const TempoMailbox& m) { return active(m); });
}

const TempoMailbox* TempoMailModel::selectedMailbox() const {
    if (!selected_) return nullptr;
    for (const auto& m : mailboxes_)
        if (m.id == *selected_) return &m;
    return nullptr;
}

bool TempoMailModel::selectedActive() const {
    const TempoMailbox* m = selectedMailbox();
    return m && active(*m);
}

const std::vector<TempoMessage>& TempoMailModel::messages() const {
    // Between selecting an inbox and its load finishing, messages_ may still hold the former
    // inbox's messages; comparing the ids hides them.
    return selected_ && messagesFor_ == selected_ ? messages_ : noMessages();
}

const TempoMessage* TempoMailModel::selectedMessage() const {
    if (!selectedMessage_) return nullptr;
    for (const auto& m : messages())
        if (m.id == *selectedMessage_) return &m;
    return nullptr;
}

std::string TempoMailModel::countText(long long count) {
    // The plural form takes an unsigned number, so a negative count is treated as 0 there instead
    // of wrapping to a huge one.
    return fill(ngettext_("%1 message", "%1 messages", static_cast<unsigned long>(count < 0 ? 0 : count)),
                {std::to_string(count)});
}

// --- The timer ---

void TempoMailModel::startTimer() {
    // Can be called at any time: a timer already running is kept, so there are never two.
    if (timer_.connected() || !shown_ || !anyActive()) return;
    timer_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &TempoMailModel::onTimer), 1000);
}

bool TempoMailModel::onTimer() {
    now_ = clocks_.steady();
    // A load still under way is left to finish; the next tick checks again.
    if (selectedActive() && now_ >= nextPoll_ && !loads_.running()) load(false);
    tick_.emit();
    // Nothing left to count down: the last tick has shown 0:00, and the screen rests.
    if (!anyActive()) {
        changed();
        // Returning false removes the timeout, and startTimer() can set a new one later.
        return false;
    }
    return true;
}

void TempoMailModel::setWindowShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    if (!shown) {
        timer_.disconnect();
        return;
    }
    // Back from the tray: the clock and an overdue refresh catch up at once.
    now_ = clocks_.steady();
    if (selectedActive() && now_ >= nextPoll_ && !loads_.running()) load(false);
    startTimer();
    changed();
}

// --- Loading messages ---

void TempoMailModel::select(std::optional<std::string> mailboxId) {
    selected_ = std::move(mailboxId);
    // The cancelled load may never reach its own reset of this flag, and canRefresh() would then
    // stay false.
    refreshing_ = false;
    loads_.cancel();
    if (selected_) load(false);
}

void TempoMailModel::load(bool visible) {
    if (!selected_ || !signedIn()) return;
    if (visible) refreshing_ = true;
    // Set at the start so that a failed load also waits its turn. Success sets it again: started
    // at 0 s and answered at 3 s, the next is due at 11 s.
    nextPoll_ = clocks_.steady() + kPollEvery;
    loads_.start(runLoad(*selected_, visible));
}

Task<void> TempoMailModel::runLoad(std::string mailboxId, bool visible) {
    std::optional<std::vector<TempoMessage>> loaded;
    bool gone = false;
    std::string failure;
    try {
        loaded = co_await service::tempoMessages(context_.api, mailboxId);
    } catch (const ApiError& e) {
        gone = e.status() == 404;
        failure = failureText(e, _(kRefreshFailedText));
    } catch (const std::exception& e) {
        failure = failureText(e, _(kRefreshFailedText));
    }
    if (loaded) {
        messages_ = std::move(*loaded);
        messagesFor_ = mailboxId;
        // Brings the count in the inbox list into line without asking for the whole list again.
        for (auto& m : mailboxes_)
            if (m.id == mailboxId) m.message_count = static_cast<long long>(messages_.size());
        // The chosen message stays chosen if the refresh still has it; otherwise the first one is
        // chosen, or none if the inbox is empty.
        const bool kept =
            selectedMessage_ && std::any_of(messages_.begin(), messages_.end(),
                                            [this](const TempoMessage& m) { return m.id == *selectedMessage_; });
        if (!kept)
            selectedMessage_ = messages_.empty() ? std::nullopt : std::optional<std::string>(messages_.front().id);
        error_.clear();
        nextPoll_ = clocks_.steady() + kPollEvery;
    } else if (gone) {
        // The inbox is gone: not an error, it just leaves the list.
        std::erase_if(mailboxes_, [&](const TempoMailbox& m) { return m.id == mailboxId; });
        deadlines_.erase(mailboxId);
        messages_.clear();
        messagesFor_.reset();
        if (selected_ == mailboxId) {
            selected_.reset();
            selectedMessage_.reset();
        }
    } else if (visible) {
        // A failed background load stays silent and leaves the old messages in place.
        error_ = failure;
    }
    if (visible) refreshing_ = false;
    changed();
}

// --- Actions ---

void TempoMailModel::create() {
    if (creating_) return;
    if (!signedIn()) {
        scope_.spawn(goToSignIn());
        return;
    }
    // Set before the request starts, so a second press returns at the top of create().
    creating_ = true;
    error_.clear();
    changed();
    scope_.spawn(runCreate());
}

Task<void> TempoMailModel::runCreate() {
    Outcome<TempoMailbox> made = co_await attempt(service::createTempoMailbox(context_.api), _(kCreateFailedText));
    if (made) {
        TempoMailbox mailbox = std::move(*made);
        std::erase_if(mailboxes_, [&](const TempoMailbox& m) { return m.id == mailbox.id; });
        noteLife(mailbox, true);
        now_ = clocks_.steady();
        mailboxes_.insert(mailboxes_.begin(), mailbox);
        messages_.clear();
        messagesFor_.reset();
        selectedMessage_.reset();
        select(mailbox.id);
        // Comes after the insert and the new now_, since startTimer() looks for an inbox with time
        // left. This revives a timer that stopped when the last inbox expired.
        startTimer();
    } else {
        error_ = made.error;
    }
    creating_ = false;
    changed();
}

void TempoMailModel::press(const std::string& mailboxId) {
    if (selected_ == mailboxId) {
        refresh();
        return;
    }
    // The load this starts is a quiet one and signals only when it ends, so the new selection is
    // announced here.
    select(mailboxId);
    changed();
}

void TempoMailModel::refresh() {
    if (!selected_ || refreshing_) return;
    load(true);
    changed();
}

void TempoMailModel::selectMessage(const std::string& messageId) {
    if (selectedMessage_ == messageId) return;
    selectedMessage_ = messageId;
    changed();
}

void TempoMailModel::copyRefused() {
    error_ = _(kClipboardText);
    changed();
}

}  // namespace quillhaven
