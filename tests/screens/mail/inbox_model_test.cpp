#include "ui/mail/inbox_model.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fake_server.hpp"
#include "run_loop.hpp"
#include "client_under_test.hpp"
#include "quillhaven/settings.hpp"
#include "standin_process.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/app_context.hpp"
#include "ui/core/events.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/preferences.hpp"
#include "ui/core/router.hpp"

using namespace quillhaven;
using nlohmann::json;
using quillhaven::testing::StandinProcess;
using test::runFor;
using test::runUntil;

namespace {

// Seeded demo data this file relies on.
constexpr std::int64_t kSales = 1;    // sales@kilimacoffee.co.tz: 7 messages, one page
constexpr std::int64_t kSupport = 2;  // support@: 5 messages
// At 100 messages a page this address gives pages of 100 and 30, which makes it the one for the
// paging tests.
constexpr std::int64_t kOrders = 3;   // orders@: 130 messages, two pages
constexpr std::int64_t kSafari = 4;   // info@safarilogistics.co.tz
constexpr std::int64_t kNoSubject = 4;        // from baraka.kimaro@gmail.com, empty subject, read
constexpr std::int64_t kNoSender = 3;         // empty from_addr
constexpr std::int64_t kCapitalReply = 15;    // support@, subject "Re: Order #KC-1042 arrived damaged"
constexpr std::int64_t kBrochure = 14;        // sales@, a 3.5 MB PDF attachment

// Started on first use and then shared, so deliveries and read marks from one test can be seen by
// the next. Tests therefore deliver messages of their own or compare with counts taken beforehand.
StandinProcess& standin() {
    static StandinProcess process;
    return process;
}

// The client as the host wires it, on a private store, signed in as the demo account unless told.
struct Workspace : quillhaven::testing::ClientUnderTest {
    explicit Workspace(std::string route = "/apps/mail", bool signedIn = true,
                       const std::string& baseUrl = standin().baseUrl())
        : ClientUnderTest(route, baseUrl) {
        if (signedIn) {
            const auto session = standin().signInDemo();
            signIn(session.token, session.refreshToken);
        }
        // The callback holds this, so a Workspace must stay where it was built: after a copy or
        // move the callback would still raise the counter of the old object.
        refreshSubscription = events.onRefreshNotifications([this] { ++refreshEvents; });
    }

    int refreshEvents = 0;
    // Declared after the counter, so it is destroyed first, before the integer its callback writes
    // to.
    Subscription refreshSubscription;
};

// Returns at once when loading() is already false, so it must follow a call that raises it before
// returning, such as start() or chooseAddress().
void waitUntilLoaded(const InboxModel& model) { ASSERT_TRUE(runUntil([&] { return !model.loading(); }, 20000)); }

// Requests the stand-in logged under `prefix` with this method and, when given, this exact path.
std::vector<json> logged(const std::string& prefix, const std::string& method, const std::string& path = {}) {
    std::vector<json> out;
    const json log = standin().requests(prefix);
    for (const json& r : log["requests"])
        if (r.value("method", "") == method && (path.empty() || r.value("path", "") == path)) out.push_back(r);
    return out;
}

std::string readPath(std::int64_t id) { return "/api/inbound/messages/" + std::to_string(id) + "/read"; }
// This path is also the beginning of the read path, so a prefix alone cannot tell the two requests
// apart; tests pass an exact path or a method to logged() as well.
std::string messagePath(std::int64_t id) { return "/api/inbound/messages/" + std::to_string(id); }

// Returns the new message's id. The second body line is indented, so a test can see whether line
// breaks and leading spaces survive into the reader.
std::int64_t deliverTo(std::int64_t address, const std::string& subject) {
    return standin().deliver({{"address_id", address}, {"from_addr", "wanjiru@nairobiroasters.co.ke"},
                              {"subject", subject}, {"text_body", "Hello\n  from Nairobi"}});
}

// Searches the loaded rows, including those a filter hides. The pointer leads into the model's own
// list and is good only until that changes; an id outside the loaded page gives null.
const InboxRow* rowOf(const InboxModel& model, std::int64_t id) {
    const auto& rows = model.rows();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const InboxRow& r) { return r.message.id == id; });
    return it == rows.end() ? nullptr : &*it;
}

bool contains(const std::vector<std::int64_t>& ids, std::int64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

class InboxModelTest : public ::testing::Test {
protected:
    // Clears faults and the request log so that counts begin at zero. The mailbox contents are not
    // reset here.
    void SetUp() override {
        standin().resetFaults();
        standin().resetRequests();
    }
    // A fault whose count was not used up would otherwise strike a later test's requests.
    void TearDown() override { standin().resetFaults(); }
};

TEST_F(InboxModelTest, InitialLoadShowsTheFirstAddressWithItsDerivedTexts) {
    Workspace ws;
    InboxModel model(ws.context);
    model.start();
    waitUntilLoaded(model);

    EXPECT_TRUE(model.showPanes());
    ASSERT_EQ(model.addresses().size(), 6u);
    EXPECT_EQ(model.addressText(model.addresses()[0]), "sales@kilimacoffee.co.tz");
    EXPECT_EQ(model.addressText(model.addresses()[3]), "info@safarilogistics.co.tz");
    // An address without a domain is shown on the default mail domain.
    EXPECT_EQ(model.addressText(model.addresses()[4]), std::string("amina@") + settings::kDefaultMailDomain);
    EXPECT_EQ(model.selectedAddress(), kSales);
    // at() throws when the log is empty, where a plain index on a vector would be undefined. The
    // first list request already names page 1 and a size of 100.
    EXPECT_EQ(logged("/api/inbound/messages", "GET").at(0)["query"], "address_id=1&page=1&per_page=100");

    EXPECT_EQ(model.pageText(), "Page 1 of 1");
    EXPECT_FALSE(model.previousEnabled());
    EXPECT_FALSE(model.nextEnabled());
    EXPECT_FALSE(model.selectedRow());
    EXPECT_EQ(model.shownCountText(), std::to_string(model.rows().size()) + " shown");
    const long long unread = std::count_if(model.rows().begin(), model.rows().end(), [](const InboxRow& r) { return r.unread(); });
    EXPECT_GT(unread, 0);
    EXPECT_EQ(model.unreadSwitchLabel(), "Unread (" + std::to_string(unread) + ")");

    const InboxRow* noSubject = rowOf(model, kNoSubject);
    ASSERT_TRUE(noSubject);
    EXPECT_EQ(noSubject->displaySubject(), "(No subject)");
    EXPECT_EQ(noSubject->initials, "b");
    const InboxRow* noSender = rowOf(model, kNoSender);
    ASSERT_TRUE(noSender);
    EXPECT_EQ(noSender->initials, "");

    // The search looks at sender, display subject and preview, in any case.
    model.setSearchText("  NO Subject ");
    // The stored subject is empty, so the match is on the text shown in its place. The search text
    // is trimmed and compared without regard to case.
    EXPECT_EQ(model.visibleIds(), std::vector<std::int64_t>{kNoSubject});
    EXPECT_EQ(model.shownCountText(), "1 shown");
    EXPECT_EQ(model.unreadSwitchLabel(), "Unread (" + std::to_string(unread) + ")");  // whatever the search
    model.setSearchText("kilimacoffee-nothing-matches");
    EXPECT_TRUE(model.visibleIds().empty());

    // Senders of verified sending domains and the templates arrive in the compose dialog's model.
    ComposeModel& compose = model.compose();
    // These lists can arrive after loading() has fallen, so they get a wait of their own.
    ASSERT_TRUE(runUntil([&] { return !compose.senders().empty() && !compose.templates().empty(); }, 20000));
    EXPECT_EQ(compose.selectedSenderId(), compose.senders().front().id);
    // The exact path is needed because the prefix also covers /api/domains/senders. One hit shows
    // that the domain list was fetched a single time for this load.
    EXPECT_EQ(logged("/api/domains", "GET", "/api/domains/").size(), 1u);
}

TEST_F(InboxModelTest, WithoutATokenTheScreenGoesToSignInAndSendsNothing) {
    Workspace ws("/apps/mail", false);
    InboxModel model(ws.context);
    model.start();
    ASSERT_TRUE(runUntil([&] { return ws.router.current().path == "/pages/auth/login"; }));
    EXPECT_TRUE(standin().requests("/api/")["requests"].empty());
}

// Links with address_id and message_id: an address that is not listed opens the first address and
// ignores the message; a message that is not on page 1 is not opened, and that is not an error.
TEST_F(InboxModelTest, LinksOpenOnlyWhatIsOnTheFirstPageOfAListedAddress) {
    // Asks the service for an id that really lies on page 2, so the link below names an existing
    // message that the first page does not hold.
    const json secondPage = standin().get("/api/inbound/messages?address_id=3&page=2&per_page=100",
                                          standin().signInDemo().token).json;
    ASSERT_FALSE(secondPage["data"].empty());
    const std::int64_t onPageTwo = secondPage["data"][0]["id"];
    const std::int64_t firstOfSales = 1;

    const struct {
        std::string route;
        std::int64_t expectedAddress;
    } cases[] = {
        {"/apps/mail?address_id=999&message_id=" + std::to_string(firstOfSales), kSales},
        {"/apps/mail?address_id=3&message_id=" + std::to_string(onPageTwo), kOrders},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        standin().resetRequests();
        Workspace ws(c.route);
        InboxModel model(ws.context);
        model.start();
        waitUntilLoaded(model);
        runFor(100);
        EXPECT_EQ(model.selectedAddress(), c.expectedAddress);
        EXPECT_EQ(model.page(), 1);
        EXPECT_FALSE(model.selectedMessage());
        EXPECT_TRUE(model.errorText().empty());
        EXPECT_TRUE(model.showPanes());
        // The closing slash limits the prefix to single messages, leaving out the list requests
        // that the load does make.
        EXPECT_TRUE(logged("/api/inbound/messages/", "GET").empty());
        EXPECT_TRUE(logged("/api/inbound/messages/", "PATCH").empty());
        EXPECT_EQ(ws.refreshEvents, 0);
        EXPECT_EQ(ws.router.current().str(), c.route);  // the query stays
    }
}

TEST_F(InboxModelTest, OpenMessageEventSwitchesAddressAndMarksReadOnceEmptyEventIsIgnored) {
    // Delivered before the model starts, yet to an address it does not open with, so the event has
    // to switch address to reach it.
    const std::int64_t fresh = deliverTo(kSafari, "Container delayed at the port");
    Workspace ws;
    InboxModel model(ws.context);
    model.start();
    waitUntilLoaded(model);
    ASSERT_EQ(model.selectedAddress(), kSales);
    // Let the compose lists of the initial load arrive before counting.
    ASSERT_TRUE(runUntil([&] { return !model.senders().empty() && !model.compose().templates().empty(); }, 20000));
    // The log is cleared only after things have settled, or a late request of the first load would
    // be counted as caused by the events below.
    runFor(50);
    standin().resetRequests();

    ws.events.emitOpenMessage(std::nullopt);
    runFor(100);
    EXPECT_TRUE(standin().requests("/api/")["requests"].empty());
    EXPECT_EQ(model.selectedAddress(), kSales);

    ws.events.emitOpenMessage(OpenMessageDetail{kSafari, fresh});
    EXPECT_TRUE(model.loading());
    // The refresh event is raised only after the mark-read request succeeds, so waiting for it
    // covers the PATCH as well as the load.
    ASSERT_TRUE(runUntil([&] { return ws.refreshEvents > 0 && !model.loading(); }, 20000));
    runFor(100);
    EXPECT_EQ(model.selectedAddress(), kSafari);
    EXPECT_EQ(model.selectedMessage(), fresh);
    ASSERT_TRUE(model.selectedRow());
    EXPECT_EQ(model.selectedRow()->displaySubject(), "Container delayed at the port");
    EXPECT_EQ(model.shownBody(), "Hello\n  from Nairobi");
    EXPECT_EQ(model.readStateText(), "Read message");
    EXPECT_FALSE(rowOf(model, fresh)->unread());
    EXPECT_EQ(logged("/api/inbound/messages/", "GET", messagePath(fresh)).size(), 1u);
    // One PATCH under the whole prefix and one at this exact path mean that no other message was
    // marked.
    EXPECT_EQ(logged("/api/inbound/messages/", "PATCH").size(), 1u);
    EXPECT_EQ(logged("/api/inbound/messages/", "PATCH", readPath(fresh)).size(), 1u);
    EXPECT_EQ(ws.refreshEvents, 1);
    // The log was cleared after the first load, so this request belongs to the event: opening by
    // reference loads the template list again, once.
    EXPECT_EQ(logged("/api/outbound/templates", "GET").size(), 1u);

    // Choosing it again fetches it again, but a read message is not marked read twice.
    standin().resetRequests();
    model.chooseMessage(fresh);
    ASSERT_TRUE(runUntil([&] { return logged("/api/inbound/messages/", "GET").size() == 1u; }));
    // A mark-read request would follow the message's answer, so time is allowed for it before the
    // log is judged empty.
    runFor(200);
    EXPECT_TRUE(logged("/api/inbound/messages/", "PATCH").empty());
    EXPECT_EQ(ws.refreshEvents, 1);
}

TEST_F(InboxModelTest, UnreadSwitchHidesAJustReadMessageWhileTheReaderKeepsIt) {
    const std::int64_t fresh = deliverTo(kSupport, "Invoice question");
    Workspace ws("/apps/mail?address_id=2");
    InboxModel model(ws.context);
    model.start();
    waitUntilLoaded(model);
    ASSERT_EQ(model.selectedAddress(), kSupport);
    const long long unreadBefore = model.unreadCount();

    model.setUnreadOnly(true);
    EXPECT_EQ(model.unreadSwitchLabel(), "Show all");
    EXPECT_TRUE(contains(model.visibleIds(), fresh));
    for (std::int64_t id : model.visibleIds()) EXPECT_TRUE(rowOf(model, id)->unread());

    model.chooseMessage(fresh);
    EXPECT_EQ(model.selectedMessage(), fresh);  // at once, from the list record
    // Choosing a message does not change its read state by itself; that waits for the service to
    // accept the PATCH.
    EXPECT_EQ(model.readStateText(), "Unread message");
    ASSERT_TRUE(runUntil([&] { return ws.refreshEvents == 1; }, 20000));
    // The filter drops the row once it is read, but selectedRow() does not depend on the filtered
    // list, so the reader still has its message.
    EXPECT_FALSE(contains(model.visibleIds(), fresh));
    ASSERT_TRUE(model.selectedRow());
    EXPECT_EQ(model.selectedRow()->message.id, fresh);
    EXPECT_EQ(model.readStateText(), "Read message");
    EXPECT_EQ(model.unreadCount(), unreadBefore - 1);
    EXPECT_EQ(logged("/api/inbound/messages/", "PATCH", readPath(fresh)).size(), 1u);
}

TEST_F(InboxModelTest, PagesOfOneHundredWithPreviousAndNext) {
    Workspace ws;
    InboxModel model(ws.context);
    model.start();
    waitUntilLoaded(model);
    model.setSearchText("order");
    // With both a search and a selection in place, the address change below has to drop the
    // selection and keep the search.
    model.chooseMessage(model.rows().front().message.id);

    model.chooseAddress(kOrders);
    EXPECT_TRUE(model.loading());
    EXPECT_FALSE(model.selectedMessage());
    waitUntilLoaded(model);
    // rows() holds the page as loaded and the search narrows visibleIds() only, so the full 100
    // are expected despite the search text.
    EXPECT_EQ(model.rows().size(), 100u);
    EXPECT_EQ(model.pageText(), "Page 1 of 2");
    EXPECT_FALSE(model.previousEnabled());
    EXPECT_TRUE(model.nextEnabled());

    model.nextPage();
    waitUntilLoaded(model);
    EXPECT_EQ(model.rows().size(), 30u);
    EXPECT_EQ(model.pageText(), "Page 2 of 2");
    EXPECT_TRUE(model.previousEnabled());
    EXPECT_FALSE(model.nextEnabled());
    EXPECT_EQ(model.searchText(), "order");  // filters survive page changes
    const auto lists = logged("/api/inbound/messages", "GET", "/api/inbound/messages");
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists.back()["query"], "address_id=3&page=2&per_page=100");

    model.previousPage();
    waitUntilLoaded(model);
    EXPECT_EQ(model.pageText(), "Page 1 of 2");

    // A failed page load shows the failure in place of the panes; the heading stays usable.
    standin().addFault({{"path_prefix", "/api/inbound/messages"}, {"count", 1}, {"status", 500},
                        {"message", "Mailbox store unavailable."}});
    model.nextPage();
    waitUntilLoaded(model);
    EXPECT_EQ(model.errorText(), "Mailbox store unavailable.");
    EXPECT_TRUE(model.showError());
    EXPECT_FALSE(model.showPanes());
}

// The ids of an address's first page, as the service lists them.
std::vector<std::int64_t> firstPageIds(std::int64_t address) {
    // Uses its own session and bypasses the model, so the expected order comes from the service
    // and not from the code under test.
    const auto session = standin().signInDemo();
    const auto answer =
        standin().get("/api/inbound/messages?address_id=" + std::to_string(address) + "&page=1&per_page=100", session.token);
    std::vector<std::int64_t> ids;
    for (const json& m : answer.json["data"]) ids.push_back(m.value("id", std::int64_t{0}));
    return ids;
}

std::vector<std::int64_t> rowIds(const InboxModel& model) {
    std::vector<std::int64_t> ids;
    for (const InboxRow& row : model.rows()) ids.push_back(row.message.id);
    return ids;
}

// The user moves on before an answer arrives; the older answer, arriving last, is never shown.
TEST_F(InboxModelTest, TheNewestChoiceWinsWhenAnOlderAnswerArrivesLast) {
    // slow starts the request that is held back, and fast makes the newer choice while that one is
    // still open. shownAddress and pageText describe the state that fast alone would produce.
    struct Case {
        const char* name;
        std::function<void(InboxModel&)> slow;
        std::function<void(InboxModel&)> fast;
        std::int64_t shownAddress;
        const char* pageText;
    };
    const Case cases[] = {
        {"one address, then another", [](InboxModel& m) { m.chooseAddress(kSupport); },
         [](InboxModel& m) { m.chooseAddress(kSales); }, kSales, "Page 1 of 1"},
        {"the next page, then another address", [](InboxModel& m) { m.nextPage(); },
         [](InboxModel& m) { m.chooseAddress(kSupport); }, kSupport, "Page 1 of 1"},
        {"a message link, then another address",
         [](InboxModel& m) { m.openByReference(kSupport, kCapitalReply); },
         [](InboxModel& m) { m.chooseAddress(kOrders); }, kOrders, "Page 1 of 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        InboxModel model(ws.context);
        model.start();
        waitUntilLoaded(model);
        // The orders address has two pages, so nextPage() has somewhere to go in the second case.
        model.chooseAddress(kOrders);
        waitUntilLoaded(model);

        // Only one GET is delayed, so the 800 ms fall on the slow choice and the fast one is
        // answered at normal speed.
        standin().addFault({{"path_prefix", "/api/inbound/messages"}, {"method", "GET"}, {"count", 1},
                            {"mode", "delay"}, {"delay_ms", 800}});
        c.slow(model);
        // The fast choice must wait until the slow request is at the service; sent too early, it
        // could take the delay in its place and the answers would not arrive in reverse.
        ASSERT_TRUE(runUntil([] { return standin().requests("/api/inbound/messages")["in_flight"] == 1; }));
        c.fast(model);
        waitUntilLoaded(model);
        // Let the slow answer arrive (or be given up) before judging.
        ASSERT_TRUE(runUntil([] { return standin().requests("/api/inbound/messages")["in_flight"] == 0; }, 5000));
        runFor(100);

        EXPECT_EQ(model.selectedAddress(), c.shownAddress);
        // Comparing ids with the service shows that the rows belong to the chosen address, not
        // merely that the selection says so.
        EXPECT_EQ(rowIds(model), firstPageIds(c.shownAddress));
        EXPECT_EQ(model.pageText(), c.pageText);
        EXPECT_FALSE(model.selectedMessage());
        EXPECT_FALSE(model.loading());
        EXPECT_EQ(model.errorText(), "");
        standin().resetFaults();
    }
}

TEST_F(InboxModelTest, ReplyIsAcceptedAndAFailedReplyKeepsItsText) {
    Workspace ws;
    InboxModel model(ws.context);
    model.start();
    waitUntilLoaded(model);
    ASSERT_TRUE(runUntil([&] { return !model.senders().empty(); }, 20000));

    model.chooseMessage(kNoSubject);
    EXPECT_EQ(model.replyPlaceholder(), "Reply to baraka.kimaro@gmail.com...");
    EXPECT_FALSE(model.replyEnabled());
    model.setReplyText("   \n ");
    EXPECT_FALSE(model.replyEnabled());
    model.setReplyText("  Asante, tutawasiliana.  ");
    EXPECT_TRUE(model.replyEnabled());
    EXPECT_EQ(model.replyButtonLabel(), "Send reply");

    // The prefix also fits the later GETs of sent mail, so the count of 1 has to be used up by the
    // failing reply.
    standin().addFault({{"path_prefix", "/api/outbound/emails"}, {"count", 1}, {"status", 503},
                        {"message", "Sending is paused for maintenance."}});
    model.sendReply();
    EXPECT_TRUE(model.sendingReply());
    EXPECT_EQ(model.replyButtonLabel(), "Sending…");
    EXPECT_FALSE(model.replyEnabled());
    ASSERT_TRUE(runUntil([&] { return !model.sendingReply(); }, 20000));
    EXPECT_EQ(model.replyError(), "Sending is paused for maintenance.");
    // Kept exactly as typed, outer spaces included, so the same text can be sent again.
    EXPECT_EQ(model.replyText(), "  Asante, tutawasiliana.  ");
    EXPECT_TRUE(model.statusText().empty());

    model.sendReply();
    ASSERT_TRUE(runUntil([&] { return !model.sendingReply(); }, 20000));
    EXPECT_TRUE(model.replyError().empty());
    EXPECT_TRUE(model.replyText().empty());
    EXPECT_EQ(model.statusText(), "Your reply was accepted for delivery.");
    const json sent = standin().get("/api/outbound/emails?per_page=1", ws.api.getToken().value()).json["data"][0];
    // The message has an empty subject, so the text displayed in its place is what gets the
    // prefix.
    EXPECT_EQ(sent["subject"], "Re: (No subject)");
    EXPECT_EQ(sent["to_addresses"], json::array({"baraka.kimaro@gmail.com"}));
    EXPECT_EQ(sent["category"], "transactional");
    EXPECT_EQ(sent["from_address"], fullAddress(model.senders().front()));

    // A new reader starts fresh; the status line stays until the compose dialog opens.
    model.chooseMessage(kCapitalReply);
    // A draft is needed here, otherwise the empty reply text after the next choice would prove
    // nothing.
    model.setReplyText("x");
    model.chooseMessage(kNoSender);
    EXPECT_TRUE(model.replyText().empty());
    EXPECT_EQ(model.statusText(), "Your reply was accepted for delivery.");
    model.composeOpened();
    EXPECT_TRUE(model.statusText().empty());

    // A message without a sender cannot be answered, and nothing is sent.
    standin().resetRequests();
    model.setReplyText("Hello?");
    model.sendReply();
    EXPECT_EQ(model.replyError(), "This message has no reply address.");
    // The refusal is made in the model; the pause lets a request that went out all the same reach
    // the log.
    runFor(100);
    EXPECT_TRUE(logged("/api/outbound/emails", "POST").empty());
}

// The compose dialog's model lives with the Inbox: its From choice is also the reply's, and its
// accepted send is reported in the Inbox's status line.
TEST_F(InboxModelTest, ComposeAndReplyShareTheFromIdentityAndTheStatusLine) {
    Workspace ws;
    InboxModel model(ws.context);
    model.start();
    waitUntilLoaded(model);
    ComposeModel& compose = model.compose();
    // With at least two senders, back() is not the front one that is chosen by default, so a reply
    // that ignored the choice would be noticed.
    ASSERT_TRUE(runUntil([&] { return compose.senders().size() >= 2 && !compose.templates().empty(); }, 20000));
    // A copy, because a reference into the list could dangle if the senders were loaded again.
    const Sender chosen = compose.senders().back();
    compose.selectSender(chosen.id);

    model.chooseMessage(kNoSubject);
    model.setReplyText("Karibu tena.");
    model.sendReply();
    ASSERT_TRUE(runUntil([&] { return !model.sendingReply(); }, 20000));
    const json reply = standin().get("/api/outbound/emails?per_page=1", ws.api.getToken().value()).json["data"][0];
    EXPECT_EQ(reply["from_address"], fullAddress(chosen));
    EXPECT_FALSE(model.statusLeadsToSent());

    // Clears the reply's notice, so the status text checked below can only come from the compose
    // send.
    model.composeOpened();
    // clear() empties the form but must leave the From choice, which the stored from_address
    // confirms below.
    compose.clear();
    compose.setTo("wanjiru@nairobiroasters.co.ke");
    compose.setSubject("Sampuli za kahawa");
    compose.setText("Tutatuma sampuli kesho.");
    compose.send();
    ASSERT_TRUE(runUntil([&] { return !compose.sending(); }, 20000));
    EXPECT_EQ(compose.errorText(), "");
    EXPECT_EQ(model.statusText(), ComposeModel::kSentText);
    const json sent = standin().get("/api/outbound/emails?per_page=1", ws.api.getToken().value()).json["data"][0];
    EXPECT_EQ(sent["subject"], "Sampuli za kahawa");
    EXPECT_EQ(sent["from_address"], fullAddress(chosen));
    // The notice leads to Sent mail; a reply's notice does not.
    EXPECT_TRUE(model.statusLeadsToSent());
    model.openSent();
    EXPECT_EQ(ws.router.current().path, "/apps/sent");
}

TEST_F(InboxModelTest, FailedMarkReadLeavesTheMessageUnreadAndRaisesNoRefresh) {
    const std::int64_t fresh = deliverTo(kSales, "Price list for March");
    Workspace ws;
    InboxModel model(ws.context);
    model.start();
    waitUntilLoaded(model);
    // Limited to the read path and PATCH, so the message itself still loads and only marking it
    // fails.
    standin().addFault({{"path_prefix", readPath(fresh)}, {"method", "PATCH"}, {"count", 1}, {"status", 500},
                        {"message", ""}});
    model.chooseMessage(fresh);
    ASSERT_TRUE(runUntil([&] { return !model.errorText().empty(); }, 20000));
    EXPECT_TRUE(model.showError());
    EXPECT_TRUE(rowOf(model, fresh)->unread());
    EXPECT_EQ(ws.refreshEvents, 0);
}

TEST_F(InboxModelTest, ComposeLinkOpensTheDialogOnceAndDropsItselfFromTheLocation) {
    Workspace ws("/apps/mail?compose=1");
    InboxModel model(ws.context);
    int requested = 0;
    // Connected before start(), since a request raised during that call would otherwise go
    // uncounted.
    model.signalComposeRequested().connect([&] { ++requested; });
    model.start();
    ASSERT_TRUE(runUntil([&] { return requested > 0; }));
    waitUntilLoaded(model);
    EXPECT_EQ(requested, 1);
    EXPECT_EQ(ws.router.current().str(), "/apps/mail");
    // The history entry is replaced and not added to, so going back cannot bring the compose link
    // up again.
    EXPECT_EQ(ws.router.history(), std::vector<std::string>{"/apps/mail"});

    // The frame's compose event while the Inbox is shown.
    ws.events.emitComposeEmail();
    EXPECT_EQ(requested, 2);
}

TEST_F(InboxModelTest, AttachmentsShowSizesAndSaveDecodedToTheChosenFile) {
    Workspace ws;
    InboxModel model(ws.context);
    model.start();
    waitUntilLoaded(model);
    model.chooseMessage(kBrochure);
    // Attachments may come only with the full message, so a selected row alone is not enough to go
    // on.
    ASSERT_TRUE(runUntil([&] { return model.selectedRow() && !model.selectedRow()->message.attachments.empty(); }, 20000));
    EXPECT_EQ(model.attachmentsHeading(), "Attachments (1)");
    // 3,670,016 bytes divided by 1,048,576 is 3.5, written with two decimals.
    EXPECT_EQ(model.attachmentSizeText(0), "3.50 MB");
    EXPECT_EQ(model.attachmentName(0), "kilima-brochure-print.pdf");

    const std::string target = ws.folder + "/brochure.pdf";
    model.saveAttachment(0, target);
    // Saving goes on after the call returns, so the file is measured only when this flag has
    // fallen.
    EXPECT_TRUE(model.savingAttachment());
    ASSERT_TRUE(runUntil([&] { return !model.savingAttachment(); }, 20000));
    EXPECT_TRUE(model.attachmentError().empty());
    EXPECT_EQ(model.attachmentNotice(), "Saved “kilima-brochure-print.pdf”.");
    EXPECT_EQ(std::filesystem::file_size(target), 3670016u);
}

// The exact reply body, against a scripted service that records it.
TEST(InboxReplyRequest, HoldsOnlyTheReplyKeysWithTheChosenFromIdentity) {
    // The padded sender must be trimmed for the reply, and the upper-case RE: must count as a
    // reply prefix, so that no second one is put before it.
    const json message{{"id", 9}, {"from_addr", "  mteja@example.co.tz "}, {"subject", "RE: Bei ya kahawa"},
                       {"text_body", "Habari"}, {"html_body", nullptr}, {"received_at", "2026-03-01T08:00:00Z"},
                       {"is_read", true}};
    test::FakeServer server([&](const test::RecordedRequest& r) -> test::Reply {
        const auto ok = [](json data) { return json{{"success", true}, {"data", std::move(data)}}.dump(); };
        if (r.path == "/api/inbound/addresses")
            return {200, ok(json::array({{{"id", 1}, {"local_part", "sales"}, {"domain_id", 1}}}))};
        if (r.path == "/api/inbound/domains") return {200, ok(json::array({{{"id", 1}, {"domain", "kilima.co.tz"}}}))};
        if (r.path == "/api/inbound/messages") return {200, ok(json::array({message}))};  // no pagination
        if (r.path == "/api/inbound/messages/9") return {200, ok(message)};
        // Only domain 6 is verified, so of the two senders below just the one with id "b" may be
        // offered, and it becomes the default From.
        if (r.path == "/api/domains/")
            return {200, ok(json::array({{{"id", 5}, {"status", "pending"}}, {{"id", 6}, {"status", "verified"}}}))};
        if (r.path == "/api/domains/senders")
            return {200, ok(json::array({{{"id", "a"}, {"domain_id", 5}, {"local_part", "no"}, {"domain", "pending.tz"}},
                                         {{"id", "b"}, {"domain_id", 6}, {"local_part", "hello"}, {"domain", "kilima.co.tz"}}}))};
        if (r.path == "/api/outbound/templates") return {500, R"({"success":false})"};
        if (r.path == "/api/outbound/emails") return {202, ok(json::object())};
        return {404, R"({"success":false})"};
    });
    Workspace ws("/apps/mail", false, server.baseUrl());
    // This server does not look at the token, but without one the model would go to sign-in
    // instead of loading.
    ws.api.storeSession(json{{"token", "t"}});
    InboxModel model(ws.context);
    model.start();
    waitUntilLoaded(model);
    EXPECT_EQ(model.pageText(), "Page 1 of 1");
    EXPECT_FALSE(model.nextEnabled());
    ASSERT_TRUE(runUntil([&] { return !model.senders().empty(); }));
    EXPECT_TRUE(model.compose().templates().empty());  // its failure is silent

    model.chooseMessage(9);
    model.setReplyText("\n Tutatuma kesho.\n");
    model.sendReply();
    // Both conditions are needed: the count shows that the request arrived, the flag that the
    // model has dealt with the answer.
    ASSERT_TRUE(runUntil([&] { return server.count("/api/outbound/emails") == 1 && !model.sendingReply(); }));
    const auto post = std::find_if(server.requests().begin(), server.requests().end(),
                                   [](const test::RecordedRequest& r) { return r.path == "/api/outbound/emails"; });
    EXPECT_EQ(json::parse(post->body), (json{{"to", {"mteja@example.co.tz"}},
                                             {"subject", "RE: Bei ya kahawa"},
                                             {"text_body", "Tutatuma kesho."},
                                             {"category", "transactional"},
                                             {"from_domain_id", 6},
                                             {"from_address", "hello@kilima.co.tz"}}));
}

// A service that sends the mailbox a byte at a time: "Loading inbox" ends at the client's
// deadline with the screen's failure line, and choosing the mailbox again loads it.
TEST(InboxDeadline, TrickledPageEndsInTheFailureLineAndAChoiceLoadsAgain) {
    // The server's handler captures this by reference, so switching it off later changes the
    // answers to come. Being declared first, it also outlives the server.
    bool trickle = true;
    test::FakeServer server([&](const test::RecordedRequest& r) -> test::Reply {
        const auto ok = [](json data) { return json{{"success", true}, {"data", std::move(data)}}.dump(); };
        if (r.path == "/api/inbound/addresses")
            return {200, ok(json::array({{{"id", 1}, {"local_part", "sales"}, {"domain_id", 1}}}))};
        if (r.path == "/api/inbound/domains") return {200, ok(json::array({{{"id", 1}, {"domain", "kilima.co.tz"}}}))};
        if (r.path == "/api/inbound/messages") {
            test::Reply page{
                200,
                ok(json::array({{{"id", 9}, {"subject", "Bei ya kahawa"}, {"received_at", "2026-03-01T08:00:00Z"}}}))};
            // At 100 ms a byte, about seven bytes arrive within the 700 ms deadline, far fewer
            // than the page holds.
            if (trickle) page.trickleMs = 100;
            return page;
        }
        return {200, ok(json::array())};
    });
    Workspace ws("/apps/mail", false, server.baseUrl());
    ws.api.storeSession(json{{"token", "t"}});
    ws.api.setDeadline(Deadline(std::chrono::milliseconds(700), 64 * 1024));
    InboxModel model(ws.context);
    model.start();
    waitUntilLoaded(model);
    EXPECT_TRUE(model.showError());
    EXPECT_EQ(model.errorText(), "Could not load your inbox.");
    EXPECT_TRUE(model.rows().empty());

    trickle = false;
    // Address 1 is the only one there is, so this chooses the same mailbox again; it must still
    // send a request, as it is the way out of the failure.
    model.chooseAddress(1);
    waitUntilLoaded(model);
    EXPECT_FALSE(model.showError());
    ASSERT_EQ(model.rows().size(), 1u);
    EXPECT_EQ(model.rows()[0].message.id, 9);
}

}  // namespace
