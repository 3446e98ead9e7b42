/*
 * Holds the state behind the mailbox screen: workspaces, receiving domains, mailboxes, receiving
 * addresses and the passwords issued for them. A public action checks its preconditions, marks
 * itself as running and spawns a coroutine on scope_; the coroutine awaits the service, stores the
 * result or an error, clears the mark and emits the change signal. Creation and the password
 * actions share busy_, while removing an address has its own removing_ mark. An issued password is
 * kept in passwords_ until it is replaced, changed, dismissed or the model is destroyed, and it is
 * announced through dropped_ before being wiped.
 */
#include "ui/domains/mailboxes_model.hpp"

#include <algorithm>

#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"
#include "ui/service/auth.hpp"
#include "ui/service/call.hpp"
#include "ui/service/domains.hpp"
#include "ui/service/inbound.hpp"

namespace quillhaven {

namespace {

// Changes ASCII letters only, independent of the locale; the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool sameText(const std::string& a, const std::string& b) { return lowered(a) == lowered(b); }

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Blank text has to leave here, since substr() throws when its start is npos. For "  ab " the
    // first kept index is 2 and the last is 3, so the length is 3 - 2 + 1 = 2.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Overwrites a secret before its memory is given back.
void wipe(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

// Wraps a task with a result as a Task<void>, so tasks of different result types fit into one
// vector for whenAll(). The target must stay alive until the task ends, and it is left unchanged
// if the task throws.
template <typename T>
Task<void> storeInto(Task<T> task, T* out) {
    *out = co_await task;
}

// The same for a whole list of tasks, which lets a list of variable length count as one entry
// among the others.
template <typename T>
Task<void> storeAll(std::vector<Task<T>> tasks, std::vector<T>* out) {
    *out = co_await whenAll(std::move(tasks));
}

// Never from inside the screen's construction: once it is in place.
Task<void> goToSignIn(Router& router) {
    co_await sleepFor(std::chrono::milliseconds(0));
    router.replace(routes::kLogin);
}

}  // namespace

MailboxesModel::MailboxesModel(AppContext& context) : context_(context) {}

MailboxesModel::~MailboxesModel() {
    for (auto& [id, state] : passwords_) {
        // Listeners get the password while it is still readable; wiping first would hand them an
        // empty string.
        if (!state.issued.empty()) dropped_.emit(state.issued);
        wipe(state.issued);
        wipe(state.typed);
    }
}

// Tells only whether a token is stored. Whether the service still accepts it shows in the answer
// to a call.
bool MailboxesModel::signedIn() const { return service::storedToken(context_.api).has_value(); }

void MailboxesModel::load() {
    if (!signedIn()) {
        scope_.spawn(goToSignIn(context_.router));
        return;
    }
    scope_.spawn(runLoad());
}

// Loads in two steps, because the mailbox lists are requested per workspace and need the ids from
// the first. A failure in the first step leaves all earlier data in place; one in the second keeps
// the new workspaces and domains beside the earlier mailboxes and addresses.
Task<void> MailboxesModel::runLoad() {
    // A count, not a flag: when two loads overlap, the first to finish does not end the loading
    // state of the other.
    ++loading_;
    changed();
    std::string failure;
    try {
        // Each answer is kept aside until all of its step have arrived.
        std::vector<Workspace> workspaces;
        std::vector<InboundDomain> domains;
        CurrentUser user;
        std::vector<Task<void>> first;
        first.push_back(storeInto(service::workspaces(context_.api), &workspaces));
        first.push_back(storeInto(service::inboundDomains(context_.api), &domains));
        first.push_back(storeInto(service::currentUser(context_.api), &user));
        co_await whenAll(std::move(first));
        workspaces_ = std::move(workspaces);
        receiving_ = std::move(domains);
        // One verified contact is enough, either the email address or the phone.
        verified_ = user.emailVerified() || user.phoneVerified();
        // A load chooses the workspace afresh, replacing any earlier selection. With ids 4, 7 and
        // 9 where 7 is primary, 7 is selected; without a primary it is 4, and without workspaces
        // nothing is.
        selected_.reset();
        for (const auto& w : workspaces_)
            if (w.is_primary) {
                selected_ = w.id;
                break;
            }
        if (!selected_ && !workspaces_.empty()) selected_ = workspaces_.front().id;
        // Lets the screen show workspaces and domains while the second step is still running.
        changed();

        std::vector<Task<std::vector<WorkspaceMailbox>>> lists;
        for (const auto& w : workspaces_) lists.push_back(service::workspaceMailboxes(context_.api, w.id));
        std::vector<InboundAddress> addresses;
        std::vector<std::vector<WorkspaceMailbox>> mailboxLists;
        std::vector<Task<void>> second;
        second.push_back(storeAll(std::move(lists), &mailboxLists));
        second.push_back(storeInto(service::inboundAddresses(context_.api), &addresses));
        co_await whenAll(std::move(second));
        // The lists are joined into one; each mailbox carries its workspace_id, so it can still be
        // told which workspace it belongs to.
        mailboxes_.clear();
        for (auto& list : mailboxLists)
            for (auto& m : list) mailboxes_.push_back(std::move(m));
        addresses_ = std::move(addresses);
        loaded_ = true;
    } catch (const std::exception& e) {
        failure = failureText(e, _(kLoadFailedText));
    }
    if (!failure.empty()) error_ = failure;
    --loading_;
    changed();
}

// The pointer leads into workspaces_ and is void once a load replaces that vector. Callers copy
// what they need before starting a coroutine.
const Workspace* MailboxesModel::workspace(std::int64_t id) const {
    for (const auto& w : workspaces_)
        if (w.id == id) return &w;
    return nullptr;
}

// As with workspace(), the pointer does not survive a change of the list, here a load or a newly
// created mailbox.
const WorkspaceMailbox* MailboxesModel::mailbox(const std::string& id) const {
    for (const auto& m : mailboxes_)
        if (m.id == id) return &m;
    return nullptr;
}

void MailboxesModel::selectWorkspace(std::int64_t id) {
    // An empty selection never equals an id, so the first choice always gets past this test.
    if (selected_ == id) return;
    selected_ = id;
    error_.clear();
    changed();
}

// Keeps ASCII letters (lowered), digits and hyphens and drops everything else, so "Sales Team!"
// becomes "salesteam".
void MailboxesModel::setAddressName(std::string text) {
    std::string kept;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') kept += c;
    }
    // Compared before the move below empties kept. If "ab!" is typed over "ab", the stored name
    // stays the same but the text differs from it, so the signal is still emitted and the screen
    // can put the filtered name back in the field. Only unchanged text with no error to clear
    // stays silent.
    const bool same = kept == name_;
    name_ = std::move(kept);
    if (!error_.empty()) error_.clear();
    else if (same && text == name_) return;
    changed();
}

void MailboxesModel::setLabel(std::string text) {
    if (text == label_) return;
    label_ = std::move(text);
    changed();
}

// An unverified account comes first, whatever the DNS state. No selected workspace counts as DNS
// not verified.
MailboxesModel::Hint MailboxesModel::hint() const {
    if (!verified_) return Hint::VerifyAccount;
    const Workspace* w = selected_ ? workspace(*selected_) : nullptr;
    if (w)
        for (const auto& d : receiving_)
            if (sameDomain(d.domain, w->domain) && d.isVerified()) return Hint::DnsVerified;
    return Hint::DnsNotVerified;
}

void MailboxesModel::setError(std::string text) {
    error_ = std::move(text);
    changed();
}

void MailboxesModel::create() {
    if (busy_) return;
    error_.clear();
    // Set before the checks, so each refusal has to go through stop(), which clears it again; a
    // plain return would leave the model busy for good.
    busy_ = true;
    const auto stop = [this](const char* message) {
        error_ = message;
        busy_ = false;
        changed();
    };
    // The checks run from workspace to account to DNS to name, and the first that fails supplies
    // the message.
    const Workspace* w = selected_ ? workspace(*selected_) : nullptr;
    if (!signedIn() || !w) return stop(_("Create a workspace before adding a mailbox."));
    if (!verified_) return stop(_("Verify your email address or phone in Account settings before adding a receiving address."));
    const InboundDomain* domain = nullptr;
    for (const auto& d : receiving_)
        if (sameDomain(d.domain, w->domain) && d.isVerified()) {
            domain = &d;
            break;
        }
    if (!domain) return stop(_("Verify receiving DNS for this domain before adding an inbox."));
    // setAddressName() has already filtered the name, so what this mainly catches is an empty one.
    const std::string localPart = lowered(trimmed(name_));
    const bool valid = !localPart.empty() && std::all_of(localPart.begin(), localPart.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!valid) return stop(_("Use lowercase letters, numbers, and hyphens for the address name."));
    changed();
    // The values are passed by copy because w and domain point into vectors that a load may
    // replace while the creation is waiting.
    scope_.spawn(runCreate(w->id, w->domain, localPart, trimmed(label_), domain->id));
}

// Creates the mailbox, then its receiving address, and skips whichever the lists already hold.
// After a failure between the two, a second attempt finds the mailbox and goes straight on to the
// address instead of asking for a duplicate.
Task<void> MailboxesModel::runCreate(std::int64_t workspaceId, std::string domain, std::string localPart,
                                     std::string label, std::int64_t inboundDomainId) {
    (void)domain;
    // Records how far the work got, which decides between the plain error and the one saying that
    // the mailbox exists.
    bool mailboxThere = false;
    std::string failure;
    try {
        const bool exists = std::any_of(mailboxes_.begin(), mailboxes_.end(), [&](const WorkspaceMailbox& m) {
            return m.workspace_id == workspaceId && sameText(m.local_part, localPart);
        });
        if (exists) {
            mailboxThere = true;
        } else {
            WorkspaceMailbox created = co_await service::createMailbox(context_.api, workspaceId, localPart);
            mailboxThere = true;
            // A load may have finished during the wait and brought the new mailbox already, so the
            // id is checked before it is added.
            const bool known = std::any_of(mailboxes_.begin(), mailboxes_.end(),
                                           [&](const WorkspaceMailbox& m) { return m.id == created.id; });
            if (!known) mailboxes_.push_back(std::move(created));
            changed();
        }
        const bool addressThere = std::any_of(addresses_.begin(), addresses_.end(), [&](const InboundAddress& a) {
            // domain_id is optional; an address without one cannot match and must not be
            // dereferenced.
            return a.domain_id && *a.domain_id == inboundDomainId && sameText(a.local_part, localPart);
        });
        if (!addressThere)
            addresses_.push_back(co_await service::createInboundAddress(context_.api, localPart, label, inboundDomainId));
    } catch (const std::exception& e) {
        failure = failureText(e, _(kCreateFailedText));
    }
    // The fields are emptied only on full success, so after a failure the same entry can be
    // submitted again.
    if (failure.empty()) {
        name_.clear();
        label_.clear();
    } else if (mailboxThere) {
        // TRANSLATORS: %1 is the reason the creation failed, as the service gave it.
        error_ = fill(_("The mailbox exists, but its receiving address could not be created: %1. Verify your account and "
                        "receiving DNS, then try Add mailbox again."),
                      {failure});
    } else {
        error_ = failure;
    }
    busy_ = false;
    changed();
}

// Nothing links a mailbox to its address by id, so they are matched on name part and domain name,
// ignoring case in the name part. The first match wins.
const InboundAddress* MailboxesModel::pairedAddress(const WorkspaceMailbox& m) const {
    for (const auto& a : addresses_) {
        std::string domain;
        if (a.domain_id)
            if (const InboundDomain* d = findDomain(receiving_, *a.domain_id)) domain = d->domain;
        // An address without a domain, or with one not in receiving_, leaves the name empty here;
        // the last test keeps it from pairing with a mailbox whose domain is empty too.
        if (sameText(a.local_part, m.local_part) && sameDomain(domain, m.domain) && !domain.empty()) return &a;
    }
    return nullptr;
}

std::string MailboxesModel::rowStatus(const WorkspaceMailbox& m) const {
    const InboundAddress* a = pairedAddress(m);
    if (!a) return _("Receiving address needs setup");
    // With the label "Support" this reads "Receiving enabled · Support".
    return a->label.empty() ? std::string(_("Receiving enabled")) : _("Receiving enabled") + std::string(" · ") + a->label;
}

std::string MailboxesModel::removeQuestion(const InboundAddress& address) const {
    // TRANSLATORS: %1 is the name part of a receiving address (before the @).
    return fill(_("Remove %1? This permanently deletes its received messages."), {address.local_part});
}

void MailboxesModel::removeAddress(std::int64_t id) {
    // One removal at a time, but busy_ is not looked at, so a removal can run beside a creation or
    // a password action.
    if (removing_) return;
    removing_ = id;
    error_.clear();
    changed();
    scope_.spawn(runRemove(id));
}

Task<void> MailboxesModel::runRemove(std::int64_t id) {
    Outcome<void> removed = co_await attempt(service::deleteInboundAddress(context_.api, id), _(kRemoveFailedText));
    if (removed)
        std::erase_if(addresses_, [id](const InboundAddress& a) { return a.id == id; });
    else
        error_ = removed.error;
    removing_.reset();
    changed();
}

std::string MailboxesModel::resetQuestion(const WorkspaceMailbox& m) const {
    // TRANSLATORS: %1 is a mailbox's e-mail address.
    return fill(_("Issue a new password for %1? The current mailbox password will stop working."), {m.address()});
}

void MailboxesModel::issuePassword(const std::string& mailboxId) {
    const WorkspaceMailbox* m = mailbox(mailboxId);
    if (busy_ || !m || !signedIn()) return;
    busy_ = true;
    error_.clear();
    changed();
    // Workspace id and address are copied out of the mailbox, as m may dangle once the coroutine
    // is waiting.
    scope_.spawn(runIssue(mailboxId, m->workspace_id, m->address()));
}

Task<void> MailboxesModel::runIssue(std::string mailboxId, std::int64_t workspaceId, std::string address) {
    Outcome<std::string> issued =
        co_await attempt(service::issueMailboxPassword(context_.api, workspaceId, address), _(kIssueFailedText));
    if (issued) {
        // Creates the entry on the first issue and reuses it later. On a repeat, the previous
        // password is announced and wiped before the new one takes its place, along with any
        // replacement typed so far.
        PasswordState& state = passwords_[mailboxId];
        if (!state.issued.empty()) dropped_.emit(state.issued);
        wipe(state.issued);
        wipe(state.typed);
        state.issued = std::move(*issued);
        wipe(*issued);
        // A new password starts without a forced change; only a later sign-in check can set this.
        state.forced = false;
        success_ = _("A new mailbox password was issued. Copy and store it securely.");
    } else {
        error_ = issued.error;
    }
    busy_ = false;
    changed();
}

// Returns a copy of the password, or nothing when there is no entry or it is empty.
std::optional<std::string> MailboxesModel::issuedPassword(const std::string& mailboxId) const {
    auto it = passwords_.find(mailboxId);
    if (it == passwords_.end() || it->second.issued.empty()) return std::nullopt;
    return it->second.issued;
}

bool MailboxesModel::forcedChange(const std::string& mailboxId) const {
    auto it = passwords_.find(mailboxId);
    return it != passwords_.end() && it->second.forced;
}

const std::string& MailboxesModel::typedPassword(const std::string& mailboxId) const {
    // Static, so the returned reference stays valid when there is no entry. A reference to a real
    // entry holds only until that entry is dropped.
    static const std::string none;
    auto it = passwords_.find(mailboxId);
    return it == passwords_.end() ? none : it->second.typed;
}

void MailboxesModel::setTypedPassword(const std::string& mailboxId, std::string text) {
    auto it = passwords_.find(mailboxId);
    // Text is accepted only for a mailbox with a password entry, so nothing is stored before one
    // has been issued.
    if (it == passwords_.end() || it->second.typed == text) return;
    wipe(it->second.typed);
    it->second.typed = std::move(text);
    changed();
}

bool MailboxesModel::canChangePassword(const std::string& mailboxId) const {
    // Counts characters, not bytes: "pässword" is 9 bytes in UTF-8 but counts as 8.
    return !busy_ && g_utf8_strlen(typedPassword(mailboxId).c_str(), -1) >= static_cast<glong>(kMinPassword);
}

void MailboxesModel::verifySignIn(const std::string& mailboxId) {
    const WorkspaceMailbox* m = mailbox(mailboxId);
    const auto password = issuedPassword(mailboxId);
    // Only a password issued here and still held can be checked, since it is the one sent to the
    // service.
    if (busy_ || !m || !password || !signedIn()) return;
    busy_ = true;
    error_.clear();
    success_.clear();
    changed();
    scope_.spawn(runVerify(mailboxId, m->address(), *password));
}

Task<void> MailboxesModel::runVerify(std::string mailboxId, std::string address, std::string password) {
    Outcome<bool> checked =
        co_await attempt(service::checkMailboxSignIn(context_.api, address, password), _(kVerifyFailedText));
    wipe(password);
    if (checked) {
        // The entry may have been dismissed during the wait, so it is looked up again and not
        // recreated. A true answer marks the password as one that must be changed and gives no
        // success text; false clears that mark and reports success.
        if (auto it = passwords_.find(mailboxId); it != passwords_.end()) it->second.forced = *checked;
        if (!*checked) success_ = _("Mailbox credentials are valid for sign-in.");
    } else {
        error_ = checked.error;
    }
    busy_ = false;
    changed();
}

void MailboxesModel::changePassword(const std::string& mailboxId) {
    const WorkspaceMailbox* m = mailbox(mailboxId);
    const auto password = issuedPassword(mailboxId);
    // canChangePassword() also covers busy_, so no separate test is needed.
    if (!canChangePassword(mailboxId) || !m || !password || !signedIn()) return;
    busy_ = true;
    error_.clear();
    success_.clear();
    changed();
    scope_.spawn(runChange(mailboxId, m->address(), *password, typedPassword(mailboxId)));
}

Task<void> MailboxesModel::runChange(std::string mailboxId, std::string address, std::string current, std::string next) {
    Outcome<void> done =
        co_await attempt(service::changeMailboxPassword(context_.api, address, current, next), _(kChangeFailedText));
    wipe(current);
    wipe(next);
    if (done) {
        // Once the change succeeds, the issued password is no longer the current one and the whole
        // entry goes. On failure it stays with the typed text, so the change can be tried again.
        dropPassword(mailboxId);
        success_ = _("Mailbox password changed successfully.");
    } else {
        error_ = done.error;
    }
    busy_ = false;
    changed();
}

// Emits no change signal itself; callers do so after setting the rest of their state. A mailbox
// without an entry is ignored.
void MailboxesModel::dropPassword(const std::string& mailboxId) {
    auto it = passwords_.find(mailboxId);
    if (it == passwords_.end()) return;
    if (!it->second.issued.empty()) dropped_.emit(it->second.issued);
    wipe(it->second.issued);
    wipe(it->second.typed);
    passwords_.erase(it);
}

// Forgets the password on this side only; no call goes to the service, so the mailbox keeps it.
void MailboxesModel::dismissPassword(const std::string& mailboxId) {
    dropPassword(mailboxId);
    changed();
}

}  // namespace quillhaven
