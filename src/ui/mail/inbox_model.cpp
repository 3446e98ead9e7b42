/*
 * Keeps the state of the inbox screen and runs its requests as coroutines, emitting changed_ so
 * that the view reads the state again. start() leads to initialLoad(), which picks an address and
 * hands over to changePage() or openReference(); both fill the rows through showPage(). Page loads
 * go through pageLoads_, where a newer one supersedes the older, while message fetches, replies
 * and attachment saves run side by side in scope_. Since rows_ can be rebuilt during any await,
 * coroutines hold message ids and look the row up again afterwards.
 */
#include "ui/mail/inbox_model.hpp"

#include <algorithm>
#include <charconv>

#include "ui/core/app_context.hpp"
#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"
#include "ui/service/call.hpp"
#include "ui/service/sending.hpp"
#include "ui/mail/attachment_save.hpp"
#include "ui/mail/mail_text.hpp"

namespace quillhaven {

namespace {

// English texts; shown through _().
constexpr const char* kLoadInboxFailed = N_("Could not load your inbox.");
constexpr const char* kOpenFailed = N_("Could not open this email.");
constexpr const char* kLoadEmailFailed = N_("Could not load this email.");
constexpr const char* kLoadMailboxFailed = N_("Could not load this mailbox.");
constexpr const char* kReplyFailed = N_("Could not send reply.");
constexpr const char* kNoReplyAddress = N_("This message has no reply address.");
constexpr const char* kReplyAccepted = N_("Your reply was accepted for delivery.");

// Reads a whole number from the route's query, with 0 standing for absent or unusable. The entire
// text has to parse: "42" gives 42, while "42x", an empty value or a number too large for 64 bits
// gives 0.
std::int64_t queryNumber(const Route& route, std::string_view key) {
    const auto text = route.param(key);
    if (!text) return 0;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    return (error == std::errc() && end == text->data() + text->size()) ? value : 0;
}

// The lines that report saving an attachment (kept out of the coroutine that uses them).
std::string saveFailedText(const std::string& name) { return fill(_("Could not save “%1”."), {name}); }
std::string savedText(const std::string& name) { return fill(_("Saved “%1”."), {name}); }

service::MessageQuery pageQuery(std::int64_t addressId, long long page) {
    service::MessageQuery query;
    query.address_id = addressId;
    query.page = page;
    query.per_page = InboxModel::kPerPage;
    return query;
}

}  // namespace

std::string InboxRow::previewLine() const {
    std::string line = preview;
    // Replaces character by character, so a "\r\n" pair becomes two spaces and the length stays
    // the same.
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return line;
}

InboxModel::InboxModel(AppContext& context) : context_(context), compose_(context) {
    openSubscription_ = context_.events.onOpenMessage([this](std::optional<OpenMessageDetail> detail) {
        if (detail) openByReference(detail->addressId, detail->messageId);
    });
    composeSubscription_ = context_.events.onComposeEmail([this] { composeRequested_.emit(); });
    // An accepted send is reported in the Inbox's status line once the dialog has closed.
    compose_.signalSent().connect([this](const std::string& text) {
        statusText_ = text;
        changed();
    });
}

InboxModel::~InboxModel() = default;

// Tells only that a token is stored; whether the service still accepts it shows when a request is
// made.
bool InboxModel::signedIn() const { return service::storedToken(context_.api).has_value(); }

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
    // Removes just the compose entries; address_id and message_id stay in the rewritten location.
    std::erase_if(route.query, [](const auto& kv) { return kv.first == "compose"; });
    context_.router.rewrite(route.str());
    composeRequested_.emit();
}

Task<void> InboxModel::goToSignIn() {
    co_await sleepFor(std::chrono::milliseconds(0));
    context_.router.replace(routes::kLogin);
}

Task<void> InboxModel::initialLoad(std::int64_t queryAddress, std::int64_t queryMessage) {
    Outcome<service::AddressBook> book = co_await attempt(service::addressBook(context_.api), _(kLoadInboxFailed));
    if (!book) {
        errorText_ = book.error;
        loading_ = false;
        changed();
        co_return;
    }
    // Only the address list is moved out of the book; its domains are still needed by
    // fullAddress() in the loop below.
    addresses_ = std::move(book->addresses);
    addressDomains_.clear();
    for (const InboundAddress& a : addresses_) {
        const std::string full = fullAddress(a, book->domains);
        addressDomains_[a.id] = full.substr(full.find('@') + 1);
    }
    // With no address there is no page to load, so loading ends here and the screen shows its
    // empty state. The compose lists are requested here because changePage() and openReference(),
    // which otherwise do it, are not reached.
    if (addresses_.empty()) {
        loading_ = false;
        changed();
        loadComposeLists();
        co_return;
    }
    const bool queried = std::any_of(addresses_.begin(), addresses_.end(),
                                     [&](const InboundAddress& a) { return a.id == queryAddress; });
    // An address from the query counts only if it is in the loaded list; otherwise the first one
    // is taken. front() relies on the empty case having returned above.
    const std::int64_t id = queried ? queryAddress : addresses_.front().id;
    selectedAddress_ = id;
    changed();
    // A choice the user makes meanwhile supersedes this first page.
    if (queried && queryMessage > 0)
        pageLoads_.start(openReference(id, queryMessage, _(kOpenFailed)));
    else
        pageLoads_.start(changePage(id, 1, _(kLoadInboxFailed)));
}

// Called after each successful page load, but the flag lets just the first call through. A failed
// page load returns before reaching it, so the request then waits for a later load that succeeds.
void InboxModel::loadComposeLists() {
    if (composeListsRequested_) return;
    composeListsRequested_ = true;
    scope_.spawn(loadSenders());
    scope_.spawn(loadTemplates());
}

Task<void> InboxModel::loadSenders() {
    // Without senders the From choice is simply not offered.
    Outcome<std::vector<Sender>> senders = co_await attempt(service::offeredSenders(context_.api), {});
    if (senders) compose_.setSenders(std::move(*senders));
}

Task<void> InboxModel::loadTemplates() {
    // Without templates the template choice is simply not offered.
    Outcome<std::vector<Template>> templates = co_await attempt(service::templates(context_.api), {});
    if (templates) compose_.setTemplates(std::move(*templates));
}

void InboxModel::showPage(service::MessagePage page) {
    page_ = page.pagination.page;
    // A mailbox reported with 0 pages still reads "Page 1 of 1", and nextEnabled() compares 1 < 1
    // and stays false.
    totalPages_ = std::max<long long>(1, page.pagination.total_pages);
    setRows(std::move(page.messages));
    // A selection does not carry over to a new page; clearing it also drops the reply draft that
    // belonged to it.
    selectMessage(std::nullopt);
}

// Ends a load that failed. loading_ has to go false as well, since showError() stays false while
// it is set. rows_ and page_ keep their earlier values, but the panes are hidden as long as
// errorText_ is set.
void InboxModel::pageLoadFailed(std::string text) {
    errorText_ = std::move(text);
    loading_ = false;
    changed();
}

void InboxModel::chooseAddress(std::int64_t addressId) {
    if (!signedIn()) return;
    pageLoads_.start(changePage(addressId, 1, _(kLoadMailboxFailed)));
}

// The range is not checked here or in nextPage(); previousEnabled() and nextEnabled() tell the
// view when a step stays within 1 to totalPages_.
void InboxModel::previousPage() {
    if (!signedIn() || !selectedAddress_) return;
    pageLoads_.start(changePage(*selectedAddress_, page_ - 1, _(kLoadMailboxFailed)));
}

void InboxModel::nextPage() {
    if (!signedIn() || !selectedAddress_) return;
    pageLoads_.start(changePage(*selectedAddress_, page_ + 1, _(kLoadMailboxFailed)));
}

// The state is changed and announced before the await, so the picker shows the new address and the
// screen its loading state while the request runs. The old rows remain in rows_ until showPage()
// replaces them, hidden meanwhile by loading_. The fallback text is taken by value because the
// coroutine needs its own copy.
Task<void> InboxModel::changePage(std::int64_t addressId, long long page, std::string fallback) {
    selectedAddress_ = addressId;
    selectMessage(std::nullopt);
    loading_ = true;
    errorText_.clear();
    changed();
    Outcome<service::MessagePage> got =
        co_await attempt(service::inboundMessages(context_.api, pageQuery(addressId, page)), fallback);
    if (!got) co_return pageLoadFailed(std::move(got.error));
    showPage(std::move(*got));
    loading_ = false;
    changed();
    loadComposeLists();
}

// Unlike the paging actions, which do nothing when signed out, this one leads to the sign-in
// screen.
void InboxModel::openByReference(std::int64_t addressId, std::int64_t messageId) {
    if (!signedIn()) {
        scope_.spawn(goToSignIn());
        return;
    }
    pageLoads_.start(openReference(addressId, messageId, _(kOpenFailed)));
}

// The first page of the address, then the message when it is on that page (one that is not is
// not opened).
Task<void> InboxModel::openReference(std::int64_t addressId, std::int64_t messageId, std::string fallback) {
    scope_.spawn(loadTemplates());
    selectedAddress_ = addressId;
    loading_ = true;
    errorText_.clear();
    changed();
    Outcome<service::MessagePage> got =
        co_await attempt(service::inboundMessages(context_.api, pageQuery(addressId, 1)), fallback);
    if (!got) co_return pageLoadFailed(std::move(got.error));
    showPage(std::move(*got));
    if (findRow(messageId)) {
        // loading_ stays true until the message has been fetched too, so the panes appear with it
        // already open. A failure here, including one from marking it read, shows the error in
        // place of the page just loaded.
        Outcome<void> opened = co_await attempt(fetchAndMarkRead(messageId, true), _(kOpenFailed));
        if (!opened) co_return pageLoadFailed(std::move(opened.error));
    }
    loading_ = false;
    changed();
    loadComposeLists();
}

// The whole record put in place of the list record, and the mark-read of an unread one.
Task<void> InboxModel::fetchAndMarkRead(std::int64_t messageId, bool select) {
    InboundMessage message = co_await service::inboundMessage(context_.api, messageId);
    // Taken now because the message is moved into its row below, and the mark-read decision must
    // not depend on that row still existing.
    const bool unread = !message.is_read;
    if (InboxRow* row = findRow(messageId)) {
        *row = makeRow(std::move(message));
        // openReference() selects through here once the record has arrived. fetchChosen() passes
        // false, because chooseMessage() has already selected the message and the user may have
        // moved to another since.
        if (select) selectMessage(messageId);
        // The record behind the open reader was replaced, so its cached body has to be worked out
        // again and the generation raised for the view.
        if (selectedMessage_ == messageId) {
            ++readerGeneration_;
            updateShownBody();
        }
        changed();
    }
    // A message that was already read ends here, with no second request and no refresh of the
    // notifications.
    if (!unread) co_return;
    co_await service::markRead(context_.api, messageId);
    // Looked up again because rows_ may have been rebuilt during the await, which would leave the
    // earlier pointer dangling. The row turns read only after the service accepted the change, so
    // unreadCount() drops at that point and not on the click.
    if (InboxRow* row = findRow(messageId)) {
        row->message.is_read = true;
        if (selectedMessage_ == messageId) ++readerGeneration_;
    }
    changed();
    context_.events.emitRefreshNotifications();
}

// Shows the list's record at once; the full record replaces it when fetchChosen() completes. When
// signed out, the list's record stays on show.
void InboxModel::chooseMessage(std::int64_t messageId) {
    selectMessage(messageId);
    changed();
    if (!signedIn()) return;
    scope_.spawn(fetchChosen(messageId));
}

Task<void> InboxModel::fetchChosen(std::int64_t messageId) {
    Outcome<void> fetched = co_await attempt(fetchAndMarkRead(messageId, false), _(kLoadEmailFailed));
    // A failure is only news while its message is the one on show.
    if (!fetched && selectedMessage_ == messageId) {
        // A set errorText_ hides the panes and shows the error instead; it is cleared when the
        // next page load begins.
        errorText_ = fetched.error;
        changed();
    }
}

void InboxModel::clearSelection() {
    selectMessage(std::nullopt);
    changed();
}

// Choosing the message that is already open keeps its reply draft and notices, yet still raises
// the generation. selectedMessage_ must be set before updateShownBody(), which finds the row
// through it.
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

// Caches the body so that the view's repeated reads cost nothing. It has to run whenever the
// selection or the selected row's record changes, or the reader would show the text of an earlier
// one.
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

// The filters affect the list alone: a selected message that they hide stays open in the reader.
void InboxModel::setUnreadOnly(bool on) {
    if (unreadOnly_ == on) return;
    unreadOnly_ = on;
    changed();
}

void InboxModel::setSearchText(const std::string& text) {
    if (searchText_ == text) return;
    searchText_ = text;
    // Folded once here rather than for each row. Row texts go through the same foldForSearch() in
    // makeRow(), so the two can be compared directly.
    searchFolded_ = mail::foldForSearch(text);
    changed();
}

void InboxModel::setReplyText(const std::string& text) {
    if (replyText_ == text) return;
    replyText_ = text;
    changed();
}

// Sends the trimmed draft, and does nothing if it is blank, if a reply is still on its way or if
// no message is open. replyText_ itself is left alone, so a failed send loses nothing the user
// typed.
void InboxModel::sendReply() {
    const std::string text = mail::trimmed(replyText_);
    if (text.empty() || sendingReply_ || !selectedMessage_) return;
    if (!signedIn()) {
        scope_.spawn(goToSignIn());
        return;
    }
    const InboxRow* row = selectedRow();
    if (!row) return;
    // Caught before sending, because from_addr becomes the reply's only recipient.
    if (mail::trimmed(row->message.from_addr).empty()) {
        replyError_ = _(kNoReplyAddress);
        changed();
        return;
    }
    scope_.spawn(postReply(*selectedMessage_, text));
}

// The request is completed before the await, while the row pointer is still valid. After it, only
// the message id decides whether the result belongs to the reader now open.
Task<void> InboxModel::postReply(std::int64_t messageId, std::string text) {
    const InboxRow* row = findRow(messageId);
    if (!row) co_return;
    SendEmailRequest request;
    request.to = {mail::trimmed(row->message.from_addr)};
    request.subject = mail::replySubject(row->message.displaySubject());
    request.text_body = text;
    // The From choice is the one held by the compose dialog's model; with none selected, the
    // request goes out without it.
    if (const Sender* sender = compose_.selectedSender()) request.setFrom(*sender);
    row = nullptr;  // not valid across the await
    sendingReply_ = true;
    replyError_.clear();
    changed();
    Outcome<void> sent = co_await attempt(service::sendEmail(context_.api, std::move(request)), _(kReplyFailed));
    sendingReply_ = false;
    // If another message was opened while sending, its own draft and error must stay untouched. An
    // accepted reply is still reported in the status line.
    const bool sameReader = selectedMessage_ == messageId;
    if (!sent) {
        // The field keeps its text; the error belongs to this message's reader only.
        if (sameReader) replyError_ = sent.error;
    } else {
        if (sameReader) replyText_.clear();
        statusText_ = _(kReplyAccepted);
    }
    changed();
    // Emitted after changed(), so listeners find the reply text already cleared and the button
    // back in its normal state.
    if (sent && sameReader) replySent_.emit();
}

void InboxModel::saveAttachment(std::size_t index, const std::string& targetPath) {
    const InboxRow* row = selectedRow();
    if (!row || index >= row->message.attachments.size() || savingAttachment_) return;
    attachmentError_.clear();
    attachmentNotice_.clear();
    // Set before the coroutine is spawned, so a second save is refused by the check above until
    // writeAttachment() resets it.
    savingAttachment_ = true;
    changed();
    // A copy, since a page change during the save may destroy the row that holds the original.
    MessageAttachment attachment = row->message.attachments[index];
    scope_.spawn(writeAttachment(std::move(attachment), targetPath));
}

Task<void> InboxModel::writeAttachment(MessageAttachment attachment, std::string targetPath) {
    // The name is taken before the attachment is moved into the save, and is needed afterwards for
    // the result text.
    const std::string name = mail::plainFileName(attachment.filename);
    const auto reader = selectedMessage_;
    Outcome<void> saved =
        co_await attempt(mail::saveAttachment(std::move(attachment), targetPath), saveFailedText(name));
    savingAttachment_ = false;
    // The result is shown only if the same message is still selected. Leaving it does not stop the
    // save; just the notice or error is dropped.
    if (selectedMessage_ == reader) {
        if (saved)
            attachmentNotice_ = savedText(name);
        else
            attachmentError_ = saved.error;
    }
    changed();
}

// Once the status text is cleared, statusLeadsToSent() no longer matches either. With nothing to
// clear, the view is not told to update.
void InboxModel::composeOpened() {
    if (statusText_.empty()) return;
    statusText_.clear();
    changed();
}

void InboxModel::openSent() { context_.router.navigate(routes::kSent); }

void InboxModel::createMailbox() { context_.router.navigate(routes::kMailboxes); }

std::string InboxModel::addressText(const InboundAddress& address) const {
    const auto it = addressDomains_.find(address.id);
    return address.local_part + "@" + (it == addressDomains_.end() ? std::string() : it->second);
}

// Counts the loaded page, not the whole mailbox, and ignores the search text and the unread
// switch.
long long InboxModel::unreadCount() const {
    return std::count_if(rows_.begin(), rows_.end(), [](const InboxRow& r) { return r.unread(); });
}

std::string InboxModel::unreadSwitchLabel() const {
    if (unreadOnly_) return _("Show all");
    // TRANSLATORS: the unread filter's button: how many messages of the page are unread.
    return fill(_("Unread (%1)"), {std::to_string(unreadCount())});
}

// A row must pass both filters; an empty search lets every row through. The search sees sender,
// subject and preview, so words found only further down the body do not match.
bool InboxModel::passesFilters(const InboxRow& row) const {
    if (unreadOnly_ && !row.unread()) return false;
    return searchFolded_.empty() || row.searchText.find(searchFolded_) != std::string::npos;
}

// Ids come in the order of rows_, which is the order the service returned.
std::vector<std::int64_t> InboxModel::visibleIds() const {
    std::vector<std::int64_t> ids;
    for (const InboxRow& row : rows_)
        if (passesFilters(row)) ids.push_back(row.message.id);
    return ids;
}

std::string InboxModel::shownCountText() const {
    const auto n = std::count_if(rows_.begin(), rows_.end(), [this](const InboxRow& r) { return passesFilters(r); });
    // TRANSLATORS: how many messages of the page the filters let through.
    return fill(ngettext_("%1 shown", "%1 shown", static_cast<unsigned long>(n)), {std::to_string(n)});
}

std::string InboxModel::pageText() const {
    return fill(_("Page %1 of %2"), {std::to_string(page_), std::to_string(totalPages_)});
}

// Returns null without a selection or when the selected id is not on the loaded page. The pointer
// holds only until setRows() rebuilds the list, so it must not be kept across an await.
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
    // With no selected row this gives the "Read message" text.
    return row && row->unread() ? _("Unread message") : _("Read message");
}

std::string InboxModel::bodyTruncatedNotice() const {
    return fill(_("This message is too long to show in full: only its first %1 MB is shown."),
                {std::to_string(mail::kBodyDisplayLimit / (1024 * 1024))});
}

std::string InboxModel::attachmentsHeading() const {
    const InboxRow* row = selectedRow();
    // TRANSLATORS: heading over a received message's attachments, with how many there are.
    return fill(_("Attachments (%1)"), {std::to_string(row ? row->message.attachments.size() : 0)});
}

std::string InboxModel::attachmentSizeText(std::size_t index) const {
    const InboxRow* row = selectedRow();
    // An index past the last attachment, or no selected row, gives an empty text, as in
    // attachmentName().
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
    // TRANSLATORS: placeholder of the reply field; %1 is the sender's address.
    return fill(_("Reply to %1..."), {row ? row->message.from_addr : std::string()});
}

// Matches the first checks of sendReply(), so the button is off for a draft of blanks and while a
// reply is being sent.
bool InboxModel::replyEnabled() const { return !sendingReply_ && !mail::trimmed(replyText_).empty(); }

void InboxModel::setRows(std::vector<InboundMessage> messages) {
    rows_.clear();
    rows_.reserve(messages.size());
    for (InboundMessage& m : messages) rows_.push_back(makeRow(std::move(m)));
    // Lets the view tell a new page from a change to a single row: fetchAndMarkRead() replaces one
    // record without raising this.
    ++pageGeneration_;
}

InboxRow InboxModel::makeRow(InboundMessage message) const {
    InboxRow row;
    row.preview = mail::inboxPreview(message);
    // Worked out against the current time once, when the row is made; it does not move on until
    // the row is made again.
    row.timeLabel = mail::shortTimeLabel(message.received_at, std::chrono::system_clock::now());
    row.initials = mail::initials(message.from_addr);
    row.searchText = mail::foldForSearch(message.from_addr + " " + message.displaySubject() + " " + row.preview);
    // Moved last, because the lines above still read the message.
    row.message = std::move(message);
    return row;
}

}  // namespace quillhaven
