/*
 * Loads the dashboard's data and turns it into display texts. start spawns loadAll in scope_,
 * which runs six section loaders together; each one writes its own member or adds to a shared
 * failure count. When all have ended, loadAll builds the notice, clears loading_ and emits the
 * change signal once, so listeners see the whole result in one step. The text methods only read
 * these members and give a usable answer before anything has loaded.
 */
#include "ui/dashboard/dashboard_model.hpp"

#include <algorithm>

#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/money.hpp"
#include "ui/core/router.hpp"
#include "ui/mail/mail_text.hpp"
#include "ui/service/account.hpp"
#include "ui/service/auth.hpp"
#include "ui/service/billing.hpp"
#include "ui/service/call.hpp"
#include "ui/service/inbound.hpp"
#include "ui/service/sending.hpp"

namespace quillhaven {

// Built once, on the first call. N_ only marks the texts for translation, so whoever shows them
// must pass them through _().
const std::vector<DashboardModel::QuickAction>& DashboardModel::quickActions() {
    static const std::vector<QuickAction> actions = {
        {N_("Create an address"), N_("Add a receiving inbox"), routes::kMailboxes},
        {N_("Open inbox"), N_("Read and reply to email"), routes::kMail},
        {N_("Compose email"), N_("Send to one or more people"), routes::kMail},
        {N_("Connect a domain"), N_("Set up sending and receiving DNS"), routes::kDomains},
    };
    return actions;
}

DashboardModel::DashboardModel(AppContext& context) : context_(context) {}

void DashboardModel::start() {
    if (!service::storedToken(context_.api)) return;
    // Set before spawn, because spawn runs the task up to its first suspension: a load that ended
    // at once would clear the flag, and setting it afterwards would leave it stuck on true.
    loading_ = true;
    scope_.spawn(loadAll());
}

Task<void> DashboardModel::loadAll() {
    // Lives in this coroutine's frame, and the loaders get its address. That holds because loadAll
    // stays suspended in whenAll until they have all finished. They run on the main loop, so the
    // count needs no lock.
    int failed = 0;
    std::vector<Task<void>> all;
    all.push_back(loadUser(&failed));
    all.push_back(loadBalance(&failed));
    all.push_back(loadAddresses(&failed));
    all.push_back(loadDomains(&failed));
    all.push_back(loadRecent(&failed));
    all.push_back(loadSnapshot(&failed));
    co_await whenAll(std::move(all));
    notice_ = noticeFor(failed);
    loading_ = false;
    changed();
}

// Each section keeps its first value when its request fails, and counts towards the notice.
Task<void> DashboardModel::loadUser(int* failed) {
    Outcome<CurrentUser> got = co_await attempt(service::currentUser(context_.api), "");
    if (got) user_ = std::move(*got);
    else ++*failed;
}

Task<void> DashboardModel::loadBalance(int* failed) {
    Outcome<long long> got = co_await attempt(service::walletBalance(context_.api), "");
    if (got) balance_ = *got;
    else ++*failed;
}

Task<void> DashboardModel::loadAddresses(int* failed) {
    Outcome<std::vector<InboundAddress>> got = co_await attempt(service::inboundAddresses(context_.api), "");
    if (got) addresses_ = std::move(*got);
    else ++*failed;
}

Task<void> DashboardModel::loadDomains(int* failed) {
    Outcome<std::vector<SendingDomain>> got = co_await attempt(service::sendingDomains(context_.api), "");
    if (got) domains_ = std::move(*got);
    else ++*failed;
}

Task<void> DashboardModel::loadRecent(int* failed) {
    Outcome<service::OutboundPage> got = co_await attempt(service::outboundEmails(context_.api, 1, kRecentCount), "");
    if (!got) {
        ++*failed;
        co_return;
    }
    recent_ = std::move(got->emails);
    // The request already asks for kRecentCount messages; this keeps the limit if the answer holds
    // more. Of 8 messages the first 5 stay, in the order received.
    if (recent_.size() > static_cast<size_t>(kRecentCount)) recent_.resize(kRecentCount);
}

Task<void> DashboardModel::loadSnapshot(int* failed) {
    Outcome<nlohmann::json> got = co_await attempt(service::auditExport(context_.api), "");
    if (got) snapshot_ = ActivitySnapshot::fromJson(*got);
    else ++*failed;
}

std::string DashboardModel::firstWord(const std::string& name) {
    // For "  Mary Ann" start is 2 and end is 6, so 4 characters from 2 give "Mary". A name of
    // blanks alone has no start and gives nothing; a single word has no end and runs to the end of
    // the string.
    const auto start = name.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    const auto end = name.find_first_of(" \t\r\n", start);
    return name.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string DashboardModel::greeting() const {
    // No user yet, a user without a name and a blank name all end as an empty string, which
    // selects the greeting without a comma.
    const std::string first = user_ && user_->name ? firstWord(*user_->name) : std::string();
    return first.empty() ? std::string(_("Good to see you")) : fill(_("Good to see you, %1"), {first});
}

std::string DashboardModel::receivedMessagesText() const {
    // The dash means the count is unknown, which keeps it apart from a real count of 0.
    if (!snapshot_ || !snapshot_->message_count) return "—";
    return localeGrouped(*snapshot_->message_count);
}

std::string DashboardModel::receivingAddressesText() const {
    // The snapshot's count wins when present, even if it differs from the loaded list; otherwise
    // the list's size is shown, which is 0 until the addresses arrive.
    if (snapshot_ && snapshot_->address_count) return localeGrouped(*snapshot_->address_count);
    return localeGrouped(static_cast<long long>(addresses_.size()));
}

std::string DashboardModel::sendingDomainsText() const {
    return localeGrouped(static_cast<long long>(domains_.size()));
}

std::string DashboardModel::verifiedDomainsNote() const {
    // Counts within the loaded list: 3 domains with 2 verified give "2 verified". The count also
    // picks the plural form, which can differ in other languages though both English forms are the
    // same.
    const auto verified = std::count_if(domains_.begin(), domains_.end(), [](const SendingDomain& d) { return d.isVerified(); });
    // TRANSLATORS: under the number of sending domains: how many of them are verified.
    return fill(ngettext_("%1 verified", "%1 verified", static_cast<gulong>(verified)), {std::to_string(verified)});
}

std::string DashboardModel::balanceText() const { return tzsText(balance_); }

std::optional<std::string> DashboardModel::snapshotLine() const {
    if (!snapshot_ || !snapshot_->generated_at) return std::nullopt;
    return fill(_("Account activity snapshot updated %1."), {mail::localDateTime(*snapshot_->generated_at)});
}

std::string DashboardModel::noticeFor(int failed) {
    // An empty notice is what the view takes as the sign to hide its label.
    if (failed < 1) return {};
    return fill(ngettext_("%1 dashboard section could not load. Check the linked pages for current data.",
                          "%1 dashboard sections could not load. Check the linked pages for current data.",
                          static_cast<gulong>(failed)),
                {std::to_string(failed)});
}

std::string DashboardModel::toLine(const OutboundEmail& email) {
    std::string recipients;
    // The separator goes before each recipient except the first, so one address gets no comma. A
    // message without a recipient list leaves the placeholder empty.
    if (email.to_addresses)
        for (size_t i = 0; i < email.to_addresses->size(); ++i) recipients += (i ? ", " : "") + (*email.to_addresses)[i];
    // TRANSLATORS: a recent sent message: its recipients, joined by ", ".
    return fill(_("To %1"), {recipients});
}

std::string DashboardModel::dateText(const OutboundEmail& email) { return localDate(email.created_at); }

void DashboardModel::open(std::string_view route) { context_.router.navigate(route); }

}  // namespace quillhaven
