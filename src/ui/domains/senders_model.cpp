/*
 * Keeps the state behind the sender screen and runs its service calls as coroutines in scope_.
 * load(), add() and remove() check whether they may start, then spawn a run function that stores
 * the result or an error text and emits changed_. busy_ covers adding and removing, so one of
 * these at a time is under way, while loading does not set it. A successful add reloads both
 * lists; a removal edits the held list in place.
 */
#include "ui/domains/senders_model.hpp"

#include <algorithm>

#include "ui/core/failure.hpp"
#include "ui/service/call.hpp"
#include "ui/service/domains.hpp"
#include "ui/service/sending.hpp"

namespace quillhaven {

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

struct SenderLists {
    SenderLists() {}
    std::vector<SendingDomain> domains;
    std::vector<Sender> senders;
};

Task<void> storeDomains(ApiClient& api, SenderLists* out) { out->domains = co_await service::sendingDomains(api); }
Task<void> storeSenders(ApiClient& api, SenderLists* out) { out->senders = co_await service::senders(api); }

// Fetches both lists together. The two tasks write through pointers into `lists`, which stays
// alive in this coroutine's frame until whenAll() has finished.
Task<SenderLists> senderLists(ApiClient& api) {
    SenderLists lists;
    std::vector<Task<void>> both;
    both.push_back(storeDomains(api, &lists));
    both.push_back(storeSenders(api, &lists));
    co_await whenAll(std::move(both));
    co_return lists;
}

}  // namespace

SendersModel::SendersModel(AppContext& context) : context_(context) {}

bool SendersModel::signedIn() const { return service::storedToken(context_.api).has_value(); }

void SendersModel::load() {
    // Without a stored token nothing is requested and loaded_ keeps its value.
    if (!signedIn()) return;
    scope_.spawn(runLoad());
}

// A failed load sets only the error text, so lists from an earlier load stay on screen.
Task<void> SendersModel::runLoad() {
    Outcome<SenderLists> got = co_await attempt(senderLists(context_.api), _(kLoadFailedText));
    if (got) {
        domains_.clear();
        for (auto& d : got->domains)
            if (d.isVerified()) domains_.push_back(std::move(d));
        senders_ = std::move(got->senders);
        // The selection survives a reload if its domain is still verified; otherwise the first
        // domain takes over. With 7 selected and domains 3 and 9 returned, 3 becomes selected;
        // with none returned, the selection is empty.
        const bool stillThere = selected_ && std::any_of(domains_.begin(), domains_.end(),
                                                         [&](const SendingDomain& d) { return d.id == *selected_; });
        if (!stillThere) selected_.reset();
        if (!selected_ && !domains_.empty()) selected_ = domains_.front().id;
        loaded_ = true;
    } else {
        error_ = got.error;
    }
    changed();
}

void SendersModel::selectDomain(std::int64_t id) {
    if (selected_ == id) return;
    selected_ = id;
    changed();
}

void SendersModel::setAddressName(std::string text) {
    if (text == name_) return;
    name_ = std::move(text);
    changed();
}

// Tests the name as typed, not trimmed: "hello " satisfies canAdd() but is refused here because of
// the space.
bool SendersModel::addressNameValid() const {
    return !name_.empty() && std::all_of(name_.begin(), name_.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '+' || c == '-';
    });
}

bool SendersModel::canAdd() const { return !busy_ && !domains_.empty() && !trimmed(name_).empty(); }

bool SendersModel::add() {
    if (!canAdd() || !selected_) return false;
    if (!addressNameValid()) return false;
    // Set before the task is spawned, so a second add() or remove() is refused from this point on.
    busy_ = true;
    error_.clear();
    success_.clear();
    changed();
    scope_.spawn(runAdd(*selected_, trimmed(name_)));
    return true;
}

Task<void> SendersModel::runAdd(std::int64_t domainId, std::string localPart) {
    Outcome<void> created = co_await attempt(service::createSender(context_.api, domainId, localPart), _(kCreateFailedText));
    if (created) {
        // Cleared only on success; after a failure the typed name stays for another try.
        name_.clear();
        // The reload emits its own change while busy_ is still true, so the new address is listed
        // before the success text appears.
        co_await runLoad();
        success_ = _("Sender address created.");
    } else {
        error_ = created.error;
    }
    busy_ = false;
    changed();
}

void SendersModel::remove(std::string id) {
    if (busy_) return;
    busy_ = true;
    changed();
    scope_.spawn(runRemove(std::move(id)));
}

Task<void> SendersModel::runRemove(std::string id) {
    Outcome<void> removed = co_await attempt(service::deleteSender(context_.api, id), _(kDeleteFailedText));
    if (removed) {
        // Drops the sender locally instead of reloading, so the list is right even without another
        // request.
        std::erase_if(senders_, [&](const Sender& s) { return s.id == id; });
        success_ = _("Sender address deleted.");
    } else {
        error_ = removed.error;
    }
    // Cleared after either outcome and before the signal, so the redraw enables the controls
    // again.
    busy_ = false;
    changed();
}

}  // namespace quillhaven
