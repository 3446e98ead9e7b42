/*
 * Holds the state behind the Domains screen and runs its requests to the service. The loaded
 * sending and receiving lists are joined into cards by normalised domain name, the key that also
 * finds cached records and open cards. Adding, checking and deleting share busy_: the public
 * method sets it before spawning a task in scope_, and the task clears it at its end, so one such
 * command runs at a time. State changes are announced through changed(), after which a view can
 * read the cards, texts and lookup results again.
 */
#include "ui/domains/domains_model.hpp"

#include <glib.h>

#include <algorithm>
#include <map>

#include "quillhaven/settings.hpp"
#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"
#include "ui/core/service_addresses.hpp"
#include "ui/domains/domain_rules.hpp"
#include "ui/service/call.hpp"
#include "ui/service/domains.hpp"

namespace quillhaven {

using namespace domains;

namespace {

// Comparing two such keys byte by byte gives the order of the user's locale. Making the key once
// per card is cheaper than a locale-aware comparison at each step of the sort.
std::string collateKey(const std::string& text) {
    gchar* key = g_utf8_collate_key(text.c_str(), -1);
    std::string out(key);
    g_free(key);
    return out;
}

// Lower case for comparing what people type with names (Unicode aware).
std::string folded(const std::string& text) {
    // Text that is not valid UTF-8 cannot be put in lower case by GLib, so it is compared in its
    // normalised form alone.
    std::string t = normaliseDomain(text);
    if (!g_utf8_validate(t.c_str(), -1, nullptr)) return t;
    gchar* down = g_utf8_strdown(t.c_str(), -1);
    std::string out(down);
    g_free(down);
    return out;
}

void append(std::vector<DnsRecord>& to, const std::vector<DnsRecord>& from) { to.insert(to.end(), from.begin(), from.end()); }

std::string addressCountGuard(std::size_t count, const std::string& domain) {
    // TRANSLATORS: %1 is the number of receiving addresses, %2 the domain name; "Mailboxes" is the screen's name.
    return fill(ngettext_("Remove %1 receiving address from Mailboxes before deleting %2.",
                          "Remove %1 receiving addresses from Mailboxes before deleting %2.", count),
                {std::to_string(count), domain});
}

// Never from inside the screen's construction: once it is in place.
Task<void> goToSignIn(Router& router) {
    co_await sleepFor(std::chrono::milliseconds(0));
    router.replace(routes::kLogin);
}

}  // namespace

// A card has at least one side, so a missing sending side means that there is a receiving one.
std::string DomainCard::sidesText() const {
    if (sending && receiving) return _("Sending and receiving");
    return sending ? _("Sending only") : _("Receiving only");
}

DomainsModel::DomainsModel(AppContext& context, std::optional<std::string> dnsServer)
    : context_(context), lookups_(std::make_unique<RecordLookups>(dnsServer.value_or(serviceAddresses().dnsServer))) {
    // Lookup results arrive after the call that asked for them. Passing the signal on as a change
    // of the model lets a view read published() again.
    lookupsChanged_ = lookups_->signalChanged().connect([this] { changed(); });
}

bool DomainsModel::signedIn() const { return service::storedToken(context_.api).has_value(); }

// Without a stored token no request is made; the user is only sent to sign in.
void DomainsModel::load() {
    if (!signedIn()) {
        scope_.spawn(goToSignIn(context_.router));
        return;
    }
    scope_.spawn(runLoad(false));
}

// A failed load leaves the lists as they were. With quietFailure it also leaves error_ alone, so
// the message of the command that asked for the reload survives. A successful load does not clear
// error_ either.
Task<void> DomainsModel::runLoad(bool quietFailure) {
    // A counter rather than a flag, because load() does not look at busy_ and two loads may
    // overlap; the first to finish must not hide the other.
    ++loading_;
    changed();
    Outcome<service::DomainLists> got = co_await attempt(service::domainLists(context_.api), _(kLoadFailedText));
    --loading_;
    if (got) {
        sending_ = std::move(got->sending);
        receiving_ = std::move(got->receiving);
        workspaces_ = std::move(got->workspaces);
        addresses_ = std::move(got->addresses);
        loaded_ = true;
        // The order matters: card() reads both the lists and the cache, so both have to be fresh
        // before the open cards are looked up.
        refillCache();
        lookUpOpenCards(true);
    } else if (!quietFailure) {
        error_ = got.error;
    }
    changed();
}

// Only a list with something in it replaces a cached one. Records received when a domain was
// created therefore survive a reload in which the service lists none.
void DomainsModel::refillCache() {
    for (const auto& d : sending_) {
        // The service's own list wins, and the separate host and value fields serve only when it
        // is empty.
        std::vector<DnsRecord> records = !d.dns_records.empty() ? d.dns_records : pairRecords(d);
        if (!records.empty()) cache_[normaliseDomain(d.domain)].sending = std::move(records);
    }
    for (const auto& d : receiving_) {
        std::vector<DnsRecord> records = receivingRecords(d);
        if (!records.empty()) cache_[normaliseDomain(d.domain)].receiving = std::move(records);
    }
}

// When a name repeats within a list the first entry wins, as in cards(), so a single card and the
// full list describe the same domain.
std::optional<DomainCard> DomainsModel::card(const std::string& key) const {
    const SendingDomain* sending = nullptr;
    const InboundDomain* receiving = nullptr;
    for (const auto& d : sending_)
        if (!sending && normaliseDomain(d.domain) == key) sending = &d;
    for (const auto& d : receiving_)
        if (!receiving && normaliseDomain(d.domain) == key) receiving = &d;
    if (!sending && !receiving) return std::nullopt;
    return card(key, sending, receiving);
}

// At least one of the two pointers must be set, because the name is taken from the receiving side
// when there is no sending one. Both are copied into the card, which stays valid when the lists
// change later.
DomainCard DomainsModel::card(const std::string& key, const SendingDomain* sending,
                              const InboundDomain* receiving) const {
    DomainCard c;
    c.key = key;
    if (sending) c.sending = *sending;
    if (receiving) c.receiving = *receiving;
    c.name = c.sending ? c.sending->domain : c.receiving->domain;
    c.shown = shownDomain(c.name);
    const auto cached = cache_.find(key);
    if (c.sending) {
        // Cached records go first, so their order leads and later sources only add what is new.
        // Cached A, then A and B from the service, then B from the pairs, end as A and B.
        std::vector<DnsRecord> all;
        if (cached != cache_.end()) append(all, cached->second.sending);
        append(all, c.sending->dns_records);
        append(all, pairRecords(*c.sending));
        c.sendingRecords = withoutDuplicates(std::move(all));
    }
    if (c.receiving) {
        std::vector<DnsRecord> all;
        if (cached != cache_.end()) append(all, cached->second.receiving);
        append(all, firstList(*c.receiving));
        // Runs on the joined list, so a token already held by a cached record also keeps the
        // ownership record from being added again.
        appendReceivingExtras(all, *c.receiving);
        c.receivingRecords = withoutDuplicates(std::move(all));
    }
    return c;
}

std::vector<DomainCard> DomainsModel::cards() const {
    // Each name once, with its first sending and first receiving domain, in one pass each: the
    // list is rebuilt on every keystroke of the search, and accounts have hundreds of domains.
    std::map<std::string, std::pair<const SendingDomain*, const InboundDomain*>> byKey;
    for (const auto& d : sending_) {
        auto& entry = byKey[normaliseDomain(d.domain)];
        if (!entry.first) entry.first = &d;
    }
    for (const auto& d : receiving_) {
        auto& entry = byKey[normaliseDomain(d.domain)];
        if (!entry.second) entry.second = &d;
    }
    const std::string needle = folded(search_);
    std::vector<std::pair<std::string, DomainCard>> shown;
    for (const auto& [key, sides] : byKey) {
        const std::string& name = sides.first ? sides.first->domain : sides.second->domain;
        // Both the stored and the displayed form are searched, so "münchen" finds a domain stored
        // as xn--mnchen-3ya.de, and typing "xn--" finds it too.
        if (!needle.empty() && folded(name).find(needle) == std::string::npos &&
            folded(shownDomain(name)).find(needle) == std::string::npos)
            continue;
        // Built only after the name has passed the search, since joining the records costs far
        // more than comparing names.
        DomainCard c = card(key, sides.first, sides.second);
        // With the filter on, one side that is not ready is enough to keep the card.
        if (attention_ && c.sendingReady() && c.receivingReady()) continue;
        std::string sortKey = collateKey(c.shown);
        shown.emplace_back(std::move(sortKey), std::move(c));
    }
    // Cards with equal sort keys stay in the order of the map, so the list does not shuffle
    // between rebuilds.
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DomainCard> out;
    for (auto& [k, c] : shown) out.push_back(std::move(c));
    return out;
}

std::string DomainsModel::countText() const {
    const std::size_t shown = cards().size();
    // A search that normalises to nothing filters nothing in cards() either, so the plain count is
    // right.
    if (normaliseDomain(search_).empty() && !attention_) return "(" + std::to_string(shown) + ")";
    // The total counts names, not entries: five sending and four receiving domains with three
    // names in common make six, shown as "(2 of 6)" when two pass the filters.
    std::set<std::string> names;
    for (const auto& d : sending_) names.insert(normaliseDomain(d.domain));
    for (const auto& d : receiving_) names.insert(normaliseDomain(d.domain));
    // TRANSLATORS: the count beside "Your domains" while filtered: %1 shown of %2 in all.
    return fill(_("(%1 of %2)"), {std::to_string(shown), std::to_string(names.size())});
}

// Meant for when cards() is empty. If the lists still hold something, the filters must have hidden
// it.
std::string DomainsModel::emptyText() const {
    if (!sending_.empty() || !receiving_.empty()) return _("No domains match these filters.");
    return _("No domains yet. Add one below to generate DNS records.");
}

void DomainsModel::setSearch(std::string text) {
    // Stops a view that writes the same text back from setting off another round of updates.
    if (text == search_) return;
    search_ = std::move(text);
    changed();
}

void DomainsModel::toggleAttention() {
    attention_ = !attention_;
    changed();
}

void DomainsModel::setOpen(const std::string& key, bool open) {
    if (open == isOpen(key)) return;
    if (open)
        open_.insert(key);
    else
        open_.erase(key);
    // Only opening asks DNS, so closed cards cost no queries. The key may no longer belong to a
    // listed domain, in which case nothing is looked up.
    if (open)
        if (auto c = card(key)) {
            lookups_->lookUp(c->name, c->sendingRecords);
            lookups_->lookUp(c->name, c->receivingRecords);
        }
    changed();
}

void DomainsModel::lookUpOpenCards(bool again) {
    // Keys of deleted domains can remain in open_; card() finds nothing for them and they are
    // skipped.
    for (const auto& key : open_)
        if (auto c = card(key)) {
            lookups_->lookUp(c->name, c->sendingRecords, again);
            lookups_->lookUp(c->name, c->receivingRecords, again);
        }
}

std::optional<Published> DomainsModel::published(const DomainCard& card, const DnsRecord& record) const {
    // Has to use the same name that was given to lookUp(), or the result would not be found.
    return lookups_->state(card.name, record);
}

void DomainsModel::openAddDialog() {
    // A message left by an earlier command should not greet the user in a fresh dialog.
    error_.clear();
    dialogOpen_ = true;
    changed();
}

void DomainsModel::closeAddDialog() {
    // The dialog stays while a command runs; a successful add closes it itself.
    if (busy_) return;
    dialogOpen_ = false;
    changed();
}

void DomainsModel::setField(std::string text) {
    if (text == field_) return;
    field_ = std::move(text);
    changed();
}

// Only asks for some text. An invalid name can still be submitted, and add() answers it with an
// explanation.
bool DomainsModel::canAdd() const { return !busy_ && !normaliseDomain(field_).empty(); }

void DomainsModel::add() {
    if (busy_) return;
    const std::string name = normaliseTypedDomain(field_);
    if (name.empty()) return;
    if (!isValidDomain(name)) {
        // TRANSLATORS: %1 is an example domain name (example.co.tz).
        error_ = fill(_("Enter a valid domain name, such as %1."), {kExampleDomain});
        changed();
        return;
    }
    // Set before the task is spawned, so a second click is refused even if the task has not
    // started yet.
    busy_ = true;
    error_.clear();
    changed();
    scope_.spawn(runAdd(name));
}

// Takes its own copy of the name, because the caller's string is gone once the task suspends.
// Sending domain, receiving domain and workspace are created in turn, and whatever already exists
// is skipped. If the second request fails, adding the same name again continues from there.
Task<void> DomainsModel::runAdd(std::string name) {
    std::vector<DnsRecord> sendingList, receivingList;
    // Carries the message out of the try block, since C++ does not allow co_await inside a catch
    // handler and a failed add has to wait for a reload.
    std::string failure;
    try {
        // Sending side.
        const auto sendingIt = std::find_if(sending_.begin(), sending_.end(),
                                            [&](const SendingDomain& d) { return sameDomain(d.domain, name); });
        if (sendingIt != sending_.end()) {
            append(sendingList, sendingIt->dns_records);
            append(sendingList, pairRecords(*sendingIt));
        } else {
            service::CreatedSendingDomain created = co_await service::createSendingDomain(context_.api, name);
            // A load may have finished during the wait and already brought the new domain in, so
            // its id is checked before it is added. The iterator found earlier must not be used
            // after the wait, as the list may have been replaced.
            const bool known = std::any_of(sending_.begin(), sending_.end(),
                                           [&](const SendingDomain& d) { return d.id == created.domain.id; });
            if (!known) sending_.push_back(created.domain);
            sendingList = std::move(created.records);
        }
        // Receiving side.
        const auto receivingIt = std::find_if(receiving_.begin(), receiving_.end(),
                                              [&](const InboundDomain& d) { return sameDomain(d.domain, name); });
        if (receivingIt != receiving_.end()) {
            // Without a token the list stays empty here; card() still merges in the records of the
            // stored domain itself.
            if (!receivingIt->verification_token.empty()) {
                receivingList.push_back(ownershipRecord(*receivingIt));
                append(receivingList, firstList(*receivingIt));
                append(receivingList, mxAndARecords(*receivingIt));
            }
        } else {
            service::CreatedInboundDomain created = co_await service::createInboundDomain(context_.api, name);
            const bool known = std::any_of(receiving_.begin(), receiving_.end(),
                                           [&](const InboundDomain& d) { return d.id == created.domain.id; });
            if (!known) receiving_.push_back(created.domain);
            // These sources can overlap. Repeats are left in the cache, and card() removes them.
            receivingList = std::move(created.records);
            append(receivingList, created.domain.dns_records.value_or(std::vector<DnsRecord>{}));
            append(receivingList, mxAndARecords(created.domain));
        }
        // Workspace.
        const bool hasWorkspace = std::any_of(workspaces_.begin(), workspaces_.end(),
                                              [&](const Workspace& w) { return sameDomain(w.domain, name); });
        if (!hasWorkspace) {
            Workspace created = co_await service::createWorkspace(context_.api, name);
            const bool known = std::any_of(workspaces_.begin(), workspaces_.end(),
                                           [&](const Workspace& w) { return w.id == created.id; });
            if (!known) workspaces_.push_back(std::move(created));
        }
    } catch (const std::exception& e) {
        failure = failureText(e, _(kAddFailedText));
    }
    if (failure.empty()) {
        // card() looks under the normalised name of the listed domain, so the typed name has to
        // come out as that same key. No reload follows, because the lists were already extended
        // above.
        CacheEntry& entry = cache_[name];
        entry.sending = std::move(sendingList);
        entry.receiving = std::move(receivingList);
        field_.clear();
        dialogOpen_ = false;
    } else {
        error_ = failure;
        changed();
        // Earlier steps may have succeeded before the failure, and the reload brings them into the
        // lists. It is quiet so that the reason for the failed add stays visible, and busy_ holds
        // until it ends.
        co_await runLoad(true);
    }
    busy_ = false;
    changed();
}

void DomainsModel::checkSending(std::int64_t id) {
    if (busy_) return;
    busy_ = true;
    error_.clear();
    changed();
    scope_.spawn(runCheck(true, id));
}

void DomainsModel::checkReceiving(std::int64_t id) {
    if (busy_) return;
    busy_ = true;
    error_.clear();
    changed();
    scope_.spawn(runCheck(false, id));
}

Task<void> DomainsModel::runCheck(bool sending, std::int64_t id) {
    // Only the chosen request is created. attempt() turns its outcome into a value that can be
    // tested without a try block.
    Task<void> request = sending ? service::verifySendingDomain(context_.api, id)
                                 : service::verifyInboundDomain(context_.api, id);
    Outcome<void> checked = co_await attempt(std::move(request), _(kVerifyFailedText));
    if (checked) {
        // The check itself returns no data, so the new status comes from loading the lists again.
        co_await runLoad(false);
    } else {
        error_ = checked.error;
        // What public DNS holds now may explain the refusal.
        lookUpOpenCards(true);
    }
    busy_ = false;
    changed();
}

// Decides what to ask and deletes nothing. The result is empty when busy or when the domain is
// gone, carries a guard when receiving addresses still stand in the way, and otherwise carries the
// question to confirm before deleteDomain().
std::optional<DomainsModel::DeleteStep> DomainsModel::deleteStep(const std::string& key) {
    if (busy_) return std::nullopt;
    std::optional<DomainCard> c = card(key);
    if (!c) return std::nullopt;
    DeleteStep step;
    if (c->receiving) {
        const std::int64_t id = c->receiving->id;
        // Counts from the addresses of the last load. Those without a domain id belong to no
        // domain and never block.
        const auto count = static_cast<std::size_t>(std::count_if(
            addresses_.begin(), addresses_.end(), [&](const InboundAddress& a) { return a.domain_id && *a.domain_id == id; }));
        if (count > 0) {
            error_ = addressCountGuard(count, c->receiving->domain);
            changed();
            step.guard = error_;
            return step;
        }
    }
    // TRANSLATORS: %1 is a domain name.
    step.question = c->sending ? fill(_("Delete %1 sending and receiving configuration? This cannot be undone."), {c->sending->domain})
                               // TRANSLATORS: %1 is a domain name.
                               : fill(_("Delete receiving configuration for %1?"), {c->receiving->domain});
    return step;
}

// The address check of deleteStep() is not repeated here, so that step has to come first.
void DomainsModel::deleteDomain(const std::string& key) {
    if (busy_) return;
    // Looked up afresh, because a load may have changed the lists while the question was open.
    std::optional<DomainCard> c = card(key);
    if (!c) return;
    busy_ = true;
    error_.clear();
    changed();
    // The ids are copied out because the card is local and the task outlives this call.
    std::optional<std::int64_t> sendingId, receivingId;
    if (c->sending) sendingId = c->sending->id;
    if (c->receiving) receivingId = c->receiving->id;
    scope_.spawn(runDelete(sendingId, receivingId, !c->sending));
}

Task<void> DomainsModel::runDelete(std::optional<std::int64_t> sendingId, std::optional<std::int64_t> receivingId,
                                   bool receivingOnly) {
    std::string failure;
    try {
        // Receiving goes first, and if it fails the sending side is not touched.
        if (receivingId) co_await service::deleteInboundDomain(context_.api, *receivingId);
        if (sendingId) co_await service::deleteSendingDomain(context_.api, *sendingId);
    } catch (const std::exception& e) {
        failure = failureText(e, receivingOnly ? _(kDeleteReceivingFailedText) : _(kDeleteFailedText));
    }
    if (!failure.empty()) error_ = failure;
    // Reloads in both cases, since the first deletion may have worked and the second not. After a
    // failure the reload is quiet and keeps the deletion's message; after a success its own
    // failure is shown.
    co_await runLoad(!failure.empty());
    busy_ = false;
    changed();
}

// Uses the same error_ as the commands, so the next command clears the message.
void DomainsModel::copyRefused() {
    error_ = _(kCopyRefusedText);
    changed();
}

}  // namespace quillhaven
