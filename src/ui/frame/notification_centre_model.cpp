#include "ui/frame/notification_centre_model.hpp"

#include <glib.h>

#include <algorithm>
#include <charconv>

#include "ui/core/app_context.hpp"
#include "ui/core/desktop_notifier.hpp"
#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"
#include "ui/service/call.hpp"
#include "ui/service/inbound.hpp"

namespace quillhaven {

namespace {

constexpr std::string_view kInboxPath = routes::kMail;
constexpr const char* kLoadFailedText = N_("Could not load email notifications.");
constexpr const char* kActionPrefix = "open-message:";

std::optional<std::int64_t> parseId(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// One poll's collections, shared by its workers. Workers touch it only between awaits.
struct NotificationCentreModel::PollRun {
    long long unread = 0;
    int failures = 0;
    std::vector<NotificationEntry> collected;
};

struct NotificationCentreModel::AddressJob {
    AddressJob() {}
    std::int64_t id = 0;
    std::string address;
};

NotificationEntry NotificationEntry::of(const InboundMessage& message, std::int64_t addressId, std::string address) {
    NotificationEntry entry;
    entry.id = message.id;
    entry.address_id = addressId;
    entry.from_addr = message.from_addr;
    entry.subject = message.subject;
    entry.received_at = message.received_at;
    entry.preview = notificationPreview(message, address);
    entry.address = std::move(address);
    return entry;
}

std::string NotificationEntry::key() const { return std::to_string(address_id) + ":" + std::to_string(id); }

std::string NotificationEntry::senderText() const { return from_addr.empty() ? _("Unknown sender") : from_addr; }

std::string NotificationEntry::subjectText() const { return subject.empty() ? _("(No subject)") : subject; }

std::string NotificationEntry::previewText() const {
    // TRANSLATORS: %1 is the receiving address the message came to.
    return preview.empty() ? fill(_("Received at %1"), {address}) : preview;
}

// TRANSLATORS: %1 is the receiving address the message came to.
std::string NotificationEntry::recipientText() const { return fill(_("To %1"), {address}); }

std::string NotificationEntry::timeText(std::chrono::system_clock::time_point now) const {
    const auto at = parseTimestamp(received_at);
    return at ? timeAgoInWords(*at, now) : std::string();
}

std::string notificationAddress(const InboundAddress& address, const std::vector<InboundDomain>& domains) {
    if (address.domain_id)
        if (const InboundDomain* domain = findDomain(domains, *address.domain_id))
            return address.local_part + "@" + domain->domain;
    return address.label.empty() ? address.local_part : address.label;
}

std::string openMessageActionKey(std::int64_t addressId, std::int64_t messageId) {
    return kActionPrefix + std::to_string(addressId) + ":" + std::to_string(messageId);
}

std::optional<OpenMessageDetail> parseOpenMessageActionKey(const std::string& key) {
    const std::string_view prefix = kActionPrefix;
    if (!key.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = std::string_view(key).substr(prefix.size());
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto addressId = parseId(rest.substr(0, colon));
    const auto messageId = parseId(rest.substr(colon + 1));
    if (!addressId || !messageId) return std::nullopt;
    OpenMessageDetail detail;
    detail.addressId = *addressId;
    detail.messageId = *messageId;
    return detail;
}

NotificationCentreModel::NotificationCentreModel(AppContext& context, std::chrono::milliseconds pollInterval)
    : context_(context), pollInterval_(pollInterval) {
    refreshSubscription_ = context_.events.onRefreshNotifications([this] { refresh(); });
    if (context_.notifier)
        activatedSubscription_ = Subscription(context_.notifier->signalActivated().connect(
            sigc::mem_fun(*this, &NotificationCentreModel::onNotificationActivated)));
}

NotificationCentreModel::~NotificationCentreModel() = default;

void NotificationCentreModel::start() {
    if (started_) return;
    started_ = true;
    refresh();
    scope_.spawn(pollLoop());
}

Task<void> NotificationCentreModel::pollLoop() {
    for (;;) {
        co_await sleepFor(pollInterval_);
        refresh();
    }
}

void NotificationCentreModel::refresh() {
    // Overlapping polls are dropped, not queued.
    if (busy_ || !context_.api.getToken()) return;
    busy_ = true;
    errorText_.clear();
    changed();
    scope_.spawn(poll());
}

Task<void> NotificationCentreModel::poll() {
    Outcome<void> polled = co_await attempt(collect(), _(kLoadFailedText));
    if (!polled) errorText_ = polled.error;
    busy_ = false;
    firstPollPending_ = false;
    changed();
}

Task<void> NotificationCentreModel::collect() {
    {
        const service::AddressBook book = co_await service::addressBook(context_.api);
        const auto& addresses = book.addresses;
        const auto& domains = book.domains;

        std::vector<AddressJob> jobs;
        jobs.reserve(addresses.size());
        for (const InboundAddress& a : addresses) {
            AddressJob job;
            job.id = a.id;
            job.address = notificationAddress(a, domains);
            jobs.push_back(std::move(job));
        }
        auto run = std::make_shared<PollRun>();
        // A named callable: GCC 12 mishandles temporaries handed by value to a coroutine.
        const auto check = [this, run](AddressJob job) { return checkAddress(std::move(job), run); };
        const std::size_t limit = kMaxInFlight;
        co_await forEachBounded(std::move(jobs), limit, check);

        // Newest first; equal (or unreadable) times keep the order of collection.
        auto& collected = run->collected;
        std::vector<std::pair<std::chrono::system_clock::time_point, std::size_t>> order;
        order.reserve(collected.size());
        for (std::size_t i = 0; i < collected.size(); ++i)
            order.emplace_back(
                parseTimestamp(collected[i].received_at).value_or(std::chrono::system_clock::time_point::min()), i);
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<NotificationEntry> sorted;
        sorted.reserve(collected.size());
        for (const auto& [at, i] : order) sorted.push_back(std::move(collected[i]));

        std::set<std::string> keys;
        for (const auto& e : sorted) keys.insert(e.key());
        const std::optional<std::set<std::string>> previous = std::move(seenKeys_);
        seenKeys_ = keys;

        entries_.assign(sorted.begin(), sorted.begin() + std::min(sorted.size(), kMaxEntries));
        unreadCount_ = run->unread;

        // The first poll only learns what is there; later ones announce the newest new message.
        if (previous && !keys.empty() && context_.notifier) {
            auto fresh = std::find_if(sorted.begin(), sorted.end(),
                                      [&](const NotificationEntry& e) { return !previous->contains(e.key()); });
            if (fresh != sorted.end()) notifyAbout(*fresh);
        }

        if (run->failures > 0)
            errorText_ = fill(ngettext_("Could not check %1 inbox; showing available notifications.",
                                        "Could not check %1 inboxes; showing available notifications.",
                                        static_cast<gulong>(run->failures)),
                              {std::to_string(run->failures)});
    }
}

Task<void> NotificationCentreModel::checkAddress(AddressJob job, std::shared_ptr<PollRun> run) {
    service::MessageQuery query;
    query.address_id = job.id;
    query.unread_only = true;
    query.page = 1;
    query.per_page = kPerAddress;
    Outcome<service::MessagePage> page = co_await attempt(service::inboundMessages(context_.api, query), {});
    if (!page) {
        ++run->failures;
        co_return;
    }
    run->unread += page->pagination.total;
    for (const InboundMessage& m : page->messages)
        run->collected.push_back(NotificationEntry::of(m, job.id, job.address));
}

void NotificationCentreModel::notifyAbout(const NotificationEntry& entry) {
    DesktopNotifier* notifier = context_.notifier;
    const std::string title = entry.subject.empty() ? _("New Quillhaven message") : entry.subject;
    const std::string body = (entry.from_addr.empty() ? std::string(_("New message")) : entry.from_addr) + " · " + entry.address;
    const std::string key = openMessageActionKey(entry.address_id, entry.id);
    // A notification that cannot be shown is simply not shown; the panel has the message anyway.
    try {
        if (notifier->isPermissionGranted()) {
            notifier->show(title, body, key);
            return;
        }
        // The notifier belongs to the host and outlives every screen, so the answer may come late.
        notifier->requestPermission([notifier, title, body, key](bool granted) {
            if (!granted) return;
            try {
                notifier->show(title, body, key);
            } catch (const std::exception& e) {
                g_debug("desktop notification not shown: %s", e.what());
            }
        });
    } catch (const std::exception& e) {
        g_debug("desktop notification not shown: %s", e.what());
    }
}

void NotificationCentreModel::choose(const NotificationEntry& entry) { openMessage(entry.address_id, entry.id); }

void NotificationCentreModel::openMessage(std::int64_t addressId, std::int64_t messageId) {
    if (context_.router.current().path == kInboxPath) {
        OpenMessageDetail detail;
        detail.addressId = addressId;
        detail.messageId = messageId;
        context_.events.emitOpenMessage(detail);
        return;
    }
    context_.router.navigate(std::string(kInboxPath) + "?address_id=" + std::to_string(addressId) +
                             "&message_id=" + std::to_string(messageId));
}

void NotificationCentreModel::openInbox() { context_.router.navigate(kInboxPath); }

void NotificationCentreModel::onNotificationActivated(const std::string& key) {
    if (auto detail = parseOpenMessageActionKey(key)) openMessage(detail->addressId, detail->messageId);
}

std::string NotificationCentreModel::bellAccessibleLabel() const {
    if (unreadCount_ <= 0) return panelTitle();
    // TRANSLATORS: the bell's name for screen readers; the English says "emails" for any count.
    return fill(ngettext_("%1 unread emails", "%1 unread emails", static_cast<gulong>(unreadCount_)),
                {std::to_string(unreadCount_)});
}

std::string NotificationCentreModel::badgeText() const {
    if (unreadCount_ <= 0) return {};
    return unreadCount_ > kBadgeCap ? std::to_string(kBadgeCap) + "+" : std::to_string(unreadCount_);
}

std::string NotificationCentreModel::panelSubtitle() const {
    if (unreadCount_ <= 0) return _("You’re all caught up");
    return fill(ngettext_("%1 unread message", "%1 unread messages", static_cast<gulong>(unreadCount_)),
                {std::to_string(unreadCount_)});
}

std::string NotificationCentreModel::panelTitle() { return _("Email notifications"); }
std::string NotificationCentreModel::refreshLabel() { return _("Refresh notifications"); }
std::string NotificationCentreModel::checkingText() { return _("Checking your inboxes…"); }
std::string NotificationCentreModel::emptyText() { return _("No unread email"); }
std::string NotificationCentreModel::openInboxLabel() { return _("Open inbox");
}

}  // namespace quillhaven
