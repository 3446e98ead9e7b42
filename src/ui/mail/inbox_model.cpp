#include "ui/mail/inbox_model.hpp"

#include <algorithm>
#include <charconv>

#include "ui/core/api_client.hpp"
#include "ui/core/app_context.hpp"
#include "ui/core/json_read.hpp"
#include "ui/core/router.hpp"
#include "ui/mail/attachment_save.hpp"
#include "ui/mail/mail_text.hpp"

namespace quillhaven {

namespace {

using Json = nlohmann::json;

constexpr const char* kLoadInboxFailed = "Could not load your inbox.";
constexpr const char* kOpenFailed = "Could not open this email.";
constexpr const char* kLoadEmailFailed = "Could not load this email.";
constexpr const char* kLoadMailboxFailed = "Could not load this mailbox.";
constexpr const char* kReplyFailed = "Could not send reply.";
constexpr const char* kNoReplyAddress = "This message has no reply address.";
constexpr const char* kReplyAccepted = "Your reply was accepted for delivery.";
constexpr const char* kSignInRoute = "/pages/auth/login";

const Json& dataOf(const Json& envelope) {
    static const Json none;
    const Json* data = json::field(envelope, "data");
    return data ? *data : none;
}

// The failure's own message, or the action's fallback when it carries none (the network's own
// wording is not a message for people).
std::string failureText(std::exception_ptr failure, const char* fallback) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& e) {
        return *e.what() ? e.what() : fallback;
    } catch (...) {
        return fallback;
    }
}

std::int64_t queryNumber(const Route& route, std::string_view key) {
    const auto text = route.param(key);
    if (!text) return 0;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    return (error == std::errc() && end == text->data() + text->size()) ? value : 0;
}

std::string messagePath(std::int64_t id) { return "/api/inbound/messages/" + std::to_string(id); }

}  // namespace

std::string InboxRow::previewLine() const {
    std::string line = preview;
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return line;
}

InboxModel::InboxModel(AppContext& context) : context_(context) {
    openSubscription_ = context_.events.onOpenMessage([this](std::optional<OpenMessageDetail> detail) {
        if (detail) openByReference(detail->addressId, detail->messageId);
    });
    composeSubscription_ = context_.events.onComposeEmail([this] { composeRequested_.emit(); });
}

InboxModel::~InboxModel() = default;

std::optional<std::string> InboxModel::token() const {
    auto t = context_.api.getToken();
    if (t && t->empty()) return std::nullopt;
    return t;
}

void InboxModel::start() {
    if (started_) return;
    started_ = true;
    const Route& route = context_.router.current();
    guard_.emplace(context_);
    if (!guard_->signedIn()) return;  // the guard moves to the sign-in screen
    if (route.param("compose") == std::optional<std::string>("1")) scope_.spawn(requestCompose());
    scope_.spawn(initialLoad(queryNumber(route, "address_id"), queryNumber(route, "message_id")));
}

// Opens the dialog once the screen is in place, and drops compose=1 from the location without
// showing anything new, so going back or reloading does not open it again.
Task<void> InboxModel::requestCompose() {
    co_await sleepFor(std::chrono::milliseconds(0));
    Route route = context_.router.current();
    std::erase_if(route.query, [](const auto& kv) { return kv.first == "compose"; });
    context_.router.rewrite(route.str());
    composeRequested_.emit();
}

Task<void> InboxModel::goToSignIn() {
    co_await sleepFor(std::chrono::milliseconds(0));
    context_.router.replace(kSignInRoute);
}

Task<void> InboxModel::initialLoad(std::int64_t queryAddress, std::int64_t queryMessage) {
    bool loaded = false;
    std::exception_ptr failure;
    try {
        RequestOptions get;
        std::vector<Task<Json>> lists;
        lists.push_back(context_.api.request("/api/inbound/addresses", get, token()));
        lists.push_back(context_.api.request("/api/inbound/domains", get, token()));
        const std::vector<Json> answers = co_await whenAll(std::move(lists));
        addresses_ = listOf<InboundAddress>(dataOf(answers[0]));
        const auto domains = listOf<InboundDomain>(dataOf(answers[1]));
        addressDomains_.clear();
        for (const InboundAddress& a : addresses_) {
            const std::string full = fullAddress(a, domains);
            addressDomains_[a.id] = full.substr(full.find('@') + 1);
        }
        const auto chosen = std::find_if(addresses_.begin(), addresses_.end(),
                                         [&](const InboundAddress& a) { return a.id == queryAddress; });
        const InboundAddress* address =
            chosen != addresses_.end() ? &*chosen : (addresses_.empty() ? nullptr : &addresses_.front());
        if (address) {
            const std::int64_t id = address->id;
            selectedAddress_ = id;
            changed();
            if (id == queryAddress && queryMessage > 0)
                co_await openReference(id, queryMessage);
            else
                co_await loadPage(id, 1);
        }
        loaded = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // An open by reference that failed has set its own text already.
    if (failure && errorText_.empty()) errorText_ = failureText(failure, kLoadInboxFailed);
    loading_ = false;
    changed();
    if (loaded) scope_.spawn(loadComposeLists());
}

Task<void> InboxModel::loadComposeLists() {
    scope_.spawn(loadTemplates());
    try {
        RequestOptions get;
        std::vector<Task<Json>> lists;
        lists.push_back(context_.api.request("/api/domains/", get, token()));
        lists.push_back(context_.api.request("/api/domains/senders", get, token()));
        const std::vector<Json> answers = co_await whenAll(std::move(lists));
        senders_ = offeredSenders(listOf<Sender>(dataOf(answers[1])), listOf<SendingDomain>(dataOf(answers[0])));
        selectedSender_ = senders_.empty() ? std::nullopt : std::optional<std::string>(senders_.front().id);
        ++composeListsGeneration_;
        changed();
    } catch (const std::exception&) {
        // Without senders the From choice is simply not offered.
    }
}

Task<void> InboxModel::loadTemplates() {
    try {
        RequestOptions get;
        const Json envelope = co_await context_.api.request("/api/outbound/templates", get, token());
        const Json& data = dataOf(envelope);
        templates_ = data.is_array() ? data : Json::array();
        ++composeListsGeneration_;
        changed();
    } catch (const std::exception&) {
        // Without templates the template choice is simply not offered.
    }
}

Task<void> InboxModel::loadPage(std::int64_t addressId, long long page) {
    RequestOptions get;
    const Json envelope = co_await context_.api.request(
        "/api/inbound/messages?address_id=" + std::to_string(addressId) + "&page=" + std::to_string(page) +
            "&per_page=" + std::to_string(kPerPage),
        get, token());
    const PagedResult result = paginatedData(envelope);
    page_ = result.pagination.page;
    totalPages_ = std::max<long long>(1, result.pagination.total_pages);
    setRows(listOf<InboundMessage>(result.items));
    selectMessage(std::nullopt);
}

void InboxModel::chooseAddress(std::int64_t addressId) {
    if (!token()) return;
    scope_.spawn(changePage(addressId, 1));
}

void InboxModel::previousPage() {
    if (!token() || !selectedAddress_) return;
    scope_.spawn(changePage(*selectedAddress_, page_ - 1));
}

void InboxModel::nextPage() {
    if (!token() || !selectedAddress_) return;
    scope_.spawn(changePage(*selectedAddress_, page_ + 1));
}

Task<void> InboxModel::changePage(std::int64_t addressId, long long page) {
    selectedAddress_ = addressId;
    selectMessage(std::nullopt);
    loading_ = true;
    errorText_.clear();
    changed();
    std::exception_ptr failure;
    try {
        co_await loadPage(addressId, page);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) errorText_ = failureText(failure, kLoadMailboxFailed);
    loading_ = false;
    changed();
}

void InboxModel::openByReference(std::int64_t addressId, std::int64_t messageId) {
    if (!token()) {
        scope_.spawn(goToSignIn());
        return;
    }
    scope_.spawn(openReferenceAlone(addressId, messageId));
}

Task<void> InboxModel::openReferenceAlone(std::int64_t addressId, std::int64_t messageId) {
    std::exception_ptr failure;
    try {
        co_await openReference(addressId, messageId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) errorText_ = failureText(failure, kOpenFailed);
    loading_ = false;
    changed();
}

// Open by reference, as a step of a larger sequence: failures reach the caller after the
// reference's own error text is set.
Task<void> InboxModel::openReference(std::int64_t addressId, std::int64_t messageId) {
    scope_.spawn(loadTemplates());
    selectedAddress_ = addressId;
    loading_ = true;
    errorText_.clear();
    changed();
    try {
        co_await loadPage(addressId, 1);
        // A message that is not on the first page is not opened.
        if (findRow(messageId)) co_await fetchAndMarkRead(messageId, true);
    } catch (...) {
        errorText_ = failureText(std::current_exception(), kOpenFailed);
        loading_ = false;
        changed();
        throw;
    }
    loading_ = false;
    changed();
}

// Request 4, the record put in place of the list record, and the mark-read of an unread one.
Task<void> InboxModel::fetchAndMarkRead(std::int64_t messageId, bool select) {
    RequestOptions get;
    Json envelope = co_await context_.api.request(messagePath(messageId), get, token());
    Json data = envelope.is_object() && envelope.contains("data") ? std::move(envelope["data"]) : Json();
    envelope = nullptr;
    InboundMessage message = data.is_object() ? InboundMessage::fromJson(std::move(data)) : InboundMessage();
    if (message.id == 0) message.id = messageId;
    const bool unread = !message.is_read;
    if (InboxRow* row = findRow(messageId)) {
        *row = makeRow(std::move(message));
        if (select) selectMessage(messageId);
        if (selectedMessage_ == messageId) {
            ++readerGeneration_;
            updateShownBody();
        }
        changed();
    }
    if (!unread) co_return;
    RequestOptions patch;
    patch.method = "PATCH";
    co_await context_.api.request(messagePath(messageId) + "/read", patch, token());
    if (InboxRow* row = findRow(messageId)) {
        row->message.is_read = true;
        if (selectedMessage_ == messageId) ++readerGeneration_;
    }
    changed();
    context_.events.emitRefreshNotifications();
}

void InboxModel::chooseMessage(std::int64_t messageId) {
    selectMessage(messageId);
    changed();
    if (!token()) return;
    scope_.spawn(fetchChosen(messageId));
}

Task<void> InboxModel::fetchChosen(std::int64_t messageId) {
    std::exception_ptr failure;
    try {
        co_await fetchAndMarkRead(messageId, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        errorText_ = failureText(failure, kLoadEmailFailed);
        changed();
    }
}

void InboxModel::clearSelection() {
    selectMessage(std::nullopt);
    changed();
}

void InboxModel::selectMessage(std::optional<std::int64_t> id) {
    const bool different = id != selectedMessage_;
    selectedMessage_ = id;
    ++readerGeneration_;
    // Each newly selected message gets a fresh reader.
    if (different) {
        replyText_.clear();
        replyError_.clear();
        attachmentError_.clear();
        attachmentNotice_.clear();
    }
    updateShownBody();
}

void InboxModel::updateShownBody() {
    const InboxRow* row = selectedRow();
    if (!row) {
        shownBody_.clear();
        bodyTruncated_ = false;
        return;
    }
    mail::ShownBody shown = mail::shownBodyText(row->message);
    bodyTruncated_ = shown.truncated;
    shownBody_ = std::move(shown.text);
}

void InboxModel::setUnreadOnly(bool on) {
    if (unreadOnly_ == on) return;
    unreadOnly_ = on;
    changed();
}

void InboxModel::setSearchText(const std::string& text) {
    if (searchText_ == text) return;
    searchText_ = text;
    searchFolded_ = mail::foldForSearch(text);
    changed();
}

void InboxModel::setReplyText(const std::string& text) {
    if (replyText_ == text) return;
    replyText_ = text;
    changed();
}

void InboxModel::sendReply() {
    const std::string text = mail::trimmed(replyText_);
    if (text.empty() || sendingReply_ || !selectedMessage_) return;
    if (!token()) {
        scope_.spawn(goToSignIn());
        return;
    }
    const InboxRow* row = selectedRow();
    if (!row) return;
    if (mail::trimmed(row->message.from_addr).empty()) {
        replyError_ = kNoReplyAddress;
        changed();
        return;
    }
    scope_.spawn(postReply(*selectedMessage_, text));
}

Task<void> InboxModel::postReply(std::int64_t messageId, std::string text) {
    const InboxRow* row = findRow(messageId);
    if (!row) co_return;
    Json body = Json::object();
    body["to"] = Json::array({mail::trimmed(row->message.from_addr)});
    body["subject"] = mail::replySubject(row->message.displaySubject());
    body["text_body"] = text;
    body["category"] = "transactional";
    if (selectedSender_) {
        const auto sender = std::find_if(senders_.begin(), senders_.end(),
                                         [&](const Sender& s) { return s.id == *selectedSender_; });
        if (sender != senders_.end()) {
            body["from_domain_id"] = sender->domain_id;
            body["from_address"] = fullAddress(*sender);
        }
    }
    row = nullptr;  // not valid across the await
    sendingReply_ = true;
    replyError_.clear();
    changed();
    std::exception_ptr failure;
    try {
        const RequestOptions post = RequestOptions::json("POST", body);
        co_await context_.api.request("/api/outbound/emails", post, token());
    } catch (...) {
        failure = std::current_exception();
    }
    sendingReply_ = false;
    const bool sameReader = selectedMessage_ == messageId;
    if (failure) {
        // The field keeps its text; the error belongs to this message's reader only.
        if (sameReader) replyError_ = failureText(failure, kReplyFailed);
    } else {
        if (sameReader) replyText_.clear();
        statusText_ = kReplyAccepted;
    }
    changed();
}

void InboxModel::saveAttachment(std::size_t index, const std::string& targetPath) {
    const InboxRow* row = selectedRow();
    if (!row || index >= row->message.attachments.size() || savingAttachment_) return;
    attachmentError_.clear();
    attachmentNotice_.clear();
    savingAttachment_ = true;
    changed();
    MessageAttachment attachment = row->message.attachments[index];
    scope_.spawn(writeAttachment(std::move(attachment), targetPath));
}

Task<void> InboxModel::writeAttachment(MessageAttachment attachment, std::string targetPath) {
    const std::string name = mail::plainFileName(attachment.filename);
    const auto reader = selectedMessage_;
    std::string error;
    try {
        co_await mail::saveAttachment(std::move(attachment), targetPath);
    } catch (const mail::AttachmentSaveError& e) {
        error = e.what();
    }
    savingAttachment_ = false;
    if (selectedMessage_ == reader) {
        if (error.empty())
            attachmentNotice_ = "Saved “" + name + "”.";
        else
            attachmentError_ = error;
    }
    changed();
}

void InboxModel::composeOpened() {
    if (statusText_.empty()) return;
    statusText_.clear();
    changed();
}

void InboxModel::setStatusText(const std::string& text) {
    statusText_ = text;
    changed();
}

void InboxModel::setSelectedSender(const std::string& senderId) {
    selectedSender_ = senderId;
    changed();
}

void InboxModel::createMailbox() { context_.router.navigate("/apps/mailboxes"); }

std::string InboxModel::addressText(const InboundAddress& address) const {
    const auto it = addressDomains_.find(address.id);
    return address.local_part + "@" + (it == addressDomains_.end() ? std::string() : it->second);
}

long long InboxModel::unreadCount() const {
    return std::count_if(rows_.begin(), rows_.end(), [](const InboxRow& r) { return r.unread(); });
}

std::string InboxModel::unreadSwitchLabel() const {
    return unreadOnly_ ? "Show all" : "Unread (" + std::to_string(unreadCount()) + ")";
}

bool InboxModel::passesFilters(const InboxRow& row) const {
    if (unreadOnly_ && !row.unread()) return false;
    return searchFolded_.empty() || row.searchText.find(searchFolded_) != std::string::npos;
}

std::vector<std::int64_t> InboxModel::visibleIds() const {
    std::vector<std::int64_t> ids;
    for (const InboxRow& row : rows_)
        if (passesFilters(row)) ids.push_back(row.message.id);
    return ids;
}

std::string InboxModel::shownCountText() const {
    const auto n = std::count_if(rows_.begin(), rows_.end(), [this](const InboxRow& r) { return passesFilters(r); });
    return std::to_string(n) + " shown";
}

std::string InboxModel::pageText() const {
    return "Page " + std::to_string(page_) + " of " + std::to_string(totalPages_);
}

const InboxRow* InboxModel::selectedRow() const {
    if (!selectedMessage_) return nullptr;
    const auto it = std::find_if(rows_.begin(), rows_.end(),
                                 [&](const InboxRow& r) { return r.message.id == *selectedMessage_; });
    return it == rows_.end() ? nullptr : &*it;
}

InboxRow* InboxModel::findRow(std::int64_t id) {
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const InboxRow& r) { return r.message.id == id; });
    return it == rows_.end() ? nullptr : &*it;
}

std::string InboxModel::readStateText() const {
    const InboxRow* row = selectedRow();
    return row && row->unread() ? "Unread message" : "Read message";
}

std::string InboxModel::bodyTruncatedNotice() const {
    return "This message is too long to show in full: only its first " +
           std::to_string(mail::kBodyDisplayLimit / (1024 * 1024)) + " MB is shown.";
}

std::string InboxModel::attachmentsHeading() const {
    const InboxRow* row = selectedRow();
    return "Attachments (" + std::to_string(row ? row->message.attachments.size() : 0) + ")";
}

std::string InboxModel::attachmentSizeText(std::size_t index) const {
    const InboxRow* row = selectedRow();
    if (!row || index >= row->message.attachments.size()) return {};
    return mail::sizeInMegabytes(row->message.attachments[index].size);
}

std::string InboxModel::attachmentName(std::size_t index) const {
    const InboxRow* row = selectedRow();
    if (!row || index >= row->message.attachments.size()) return {};
    return mail::plainFileName(row->message.attachments[index].filename);
}

std::string InboxModel::replyPlaceholder() const {
    const InboxRow* row = selectedRow();
    return "Reply to " + (row ? row->message.from_addr : std::string()) + "...";
}

bool InboxModel::replyEnabled() const { return !sendingReply_ && !mail::trimmed(replyText_).empty(); }

void InboxModel::setRows(std::vector<InboundMessage> messages) {
    rows_.clear();
    rows_.reserve(messages.size());
    for (InboundMessage& m : messages) rows_.push_back(makeRow(std::move(m)));
    ++pageGeneration_;
}

InboxRow InboxModel::makeRow(InboundMessage message) const {
    InboxRow row;
    row.preview = mail::inboxPreview(message);
    row.timeLabel = mail::shortTimeLabel(message.received_at, std::chrono::system_clock::now());
    row.initials = mail::initials(message.from_addr);
    row.searchText = mail::foldForSearch(message.from_addr + " " + message.displaySubject() + " " + row.preview);
    row.message = std::move(message);
    return row;
}

}  // namespace quillhaven
