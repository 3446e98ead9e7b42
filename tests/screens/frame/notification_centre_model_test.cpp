#include "ui/frame/notification_centre_model.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_server.hpp"
#include "run_loop.hpp"
#include "standin_process.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/app_context.hpp"
#include "ui/core/desktop_notifier.hpp"
#include "ui/core/events.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/preferences.hpp"
#include "ui/core/router.hpp"

using namespace quillhaven;
using nlohmann::json;
using test::runFor;
using test::runUntil;

namespace {

class RecordingNotifier : public DesktopNotifier {
public:
    struct Shown {
        std::string title, body, key;
    };
    bool granted = true;
    bool grantOnRequest = true;
    int permissionRequests = 0;
    std::vector<Shown> shown;
    sigc::signal<void(std::string)> activated;

    bool isPermissionGranted() const override { return granted; }
    void requestPermission(std::function<void(bool)> done) override {
        ++permissionRequests;
        granted = grantOnRequest;
        done(granted);
    }
    void show(const std::string& title, const std::string& body, const std::string& key) override {
        shown.push_back({title, body, key});
    }
    sigc::signal<void(std::string)>& signalActivated() override { return activated; }
};

std::string freshStorePath() {
    return test::temporaryFolder("qh-centre") + "/state.json";
}

// What a frame hands the centre: a client on `baseUrl`, signed in when a token is given.
struct Workspace {
    explicit Workspace(const std::string& baseUrl, std::optional<std::string> token = "token",
                       std::string route = "/apps/dashboard")
        : router(std::move(route)), api(baseUrl, store, &router) {
        if (token) api.storeSession(json{{"token", *token}});
    }
    KeyValueStore store{freshStorePath()};
    Router router;
    ApiClient api;
    EventBus events;
    Preferences preferences{store};
    RecordingNotifier notifier;
    AppContext context{api, router, store, events, preferences, &notifier, nullptr};
};

// Runs the loop until the poll under way (if any) has finished.
void waitForPoll(const NotificationCentreModel& model) {
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }, 20000));
}

std::optional<std::int64_t> queryParam(const std::string& query, const std::string& key) {
    const Route route = Route::parse("/?" + query);
    if (auto value = route.param(key)) return std::stoll(*value);
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// A scripted service: addresses 1..n (odd ones on a connected domain, even ones without), each
// with its own unread messages, newest first.

struct Message {
    std::int64_t id;
    std::string receivedAt;
    std::string subject = "Hello";
    std::string from = "sender@example.com";
};

struct ScriptedService {
    int addresses = 3;
    std::map<std::int64_t, std::vector<Message>> unread;
    std::set<std::int64_t> failing;
    guint listDelayMs = 0;
    std::optional<test::Reply> addressesReply;

    static std::string localPart(std::int64_t id) { return "box" + std::to_string(id); }
    // The display form the centre is expected to give each address.
    static std::string shownAs(std::int64_t id) {
        return id % 2 ? localPart(id) + "@kilima.co.tz" : "Box " + std::to_string(id);
    }

    test::Reply handle(const test::RecordedRequest& r) const {
        const auto ok = [](json data, json extra = json::object()) {
            json body{{"success", true}, {"data", std::move(data)}};
            body.update(extra);
            return body.dump();
        };
        if (r.path == "/api/inbound/addresses") {
            if (addressesReply) return *addressesReply;
            json list = json::array();
            for (int id = 1; id <= addresses; ++id)
                list.push_back({{"id", id},
                                {"local_part", localPart(id)},
                                {"domain_id", id % 2 ? json(7) : json(nullptr)},
                                {"label", id % 2 ? "" : "Box " + std::to_string(id)}});
            return {200, ok(list)};
        }
        if (r.path == "/api/inbound/domains")
            return {200, ok(json::array({{{"id", 7}, {"domain", "kilima.co.tz"}}}))};
        if (r.path == "/api/inbound/messages") {
            const auto id = queryParam(r.query, "address_id").value_or(0);
            if (failing.contains(id))
                return {500, R"({"success":false,"message":"Mailbox unavailable."})", "application/json", listDelayMs};
            const auto it = unread.find(id);
            const std::vector<Message> all = it == unread.end() ? std::vector<Message>{} : it->second;
            json list = json::array();
            for (std::size_t i = 0; i < all.size() && i < 5; ++i)
                list.push_back({{"id", all[i].id},
                                {"from_addr", all[i].from},
                                {"subject", all[i].subject},
                                {"text_body", "Body"},
                                {"html_body", nullptr},
                                {"received_at", all[i].receivedAt},
                                {"is_read", false}});
            const json pagination{{"page", 1}, {"per_page", 5}, {"total", all.size()}, {"total_pages", 1}};
            return {200, ok(list, {{"pagination", pagination}}), "application/json", listDelayMs};
        }
        return {404, R"({"success":false})"};
    }

    void add(std::int64_t address, Message m) {
        auto& list = unread[address];
        list.insert(list.begin(), std::move(m));
    }
};

class NotificationCentreScriptedTest : public ::testing::Test {
protected:
    ScriptedService service;
    test::FakeServer server{[this](const test::RecordedRequest& r) { return service.handle(r); }};
    Workspace workspace{server.baseUrl()};

    std::vector<std::int64_t> askedAddresses() const {
        std::vector<std::int64_t> ids;
        for (const auto& r : server.requests())
            if (r.path == "/api/inbound/messages") ids.push_back(queryParam(r.query, "address_id").value_or(0));
        return ids;
    }
};

TEST_F(NotificationCentreScriptedTest, ThirteenAddressesAreAskedOnceWithAtMostSixInFlight) {
    service.addresses = 13;
    service.listDelayMs = 100;  // long enough for the workers to pile up
    for (int id = 1; id <= 13; ++id) service.add(id, {100 + id, "2025-03-01T10:" + std::to_string(10 + id) + ":00Z"});
    NotificationCentreModel model(workspace.context);
    model.start();
    waitForPoll(model);

    EXPECT_EQ(server.maxInFlight(), 6);
    std::vector<std::int64_t> asked = askedAddresses();
    std::sort(asked.begin(), asked.end());
    std::vector<std::int64_t> expected;
    for (int id = 1; id <= 13; ++id) expected.push_back(id);
    EXPECT_EQ(asked, expected);
    for (const auto& r : server.requests()) {
        if (r.path != "/api/inbound/messages") continue;
        EXPECT_EQ(r.query, "address_id=" + std::to_string(*queryParam(r.query, "address_id")) +
                               "&unread=true&page=1&per_page=5");
    }
    EXPECT_EQ(model.unreadCount(), 13);
    EXPECT_EQ(model.entries().size(), 12u);
    EXPECT_EQ(model.entries().front().id, 113);  // the newest
}

TEST_F(NotificationCentreScriptedTest, CountsEveryUnreadAndKeepsTheNewestTwelveInOrder) {
    // 3 addresses with 5 listed each but 21 unread in all; times interleave across addresses and
    // carry different zones; two messages of one address share a time and keep the service's order.
    for (int i = 0; i < 5; ++i) {
        service.add(1, {10 + i, "2025-03-01T10:0" + std::to_string(i) + ":00Z"});
        service.add(2, {20 + i, "2025-03-01T11:0" + std::to_string(i) + ":00Z"});
        service.add(3, {30 + i, "2025-03-01T09:0" + std::to_string(i) + ":00+03:00"});  // 06:0i UTC
    }
    service.unread[2].resize(8, {99, "2025-01-01T00:00:00Z"});  // unread beyond the five listed
    service.unread[3].resize(7, {98, "2025-01-01T00:00:00Z"});
    service.add(2, {25, "2025-03-01T11:04:00Z"});  // same time as message 24
    NotificationCentreModel model(workspace.context);
    model.start();
    waitForPoll(model);

    EXPECT_EQ(model.unreadCount(), 5 + 9 + 7);
    EXPECT_EQ(model.badgeText(), "21");
    EXPECT_EQ(model.bellAccessibleLabel(), "21 unread emails");
    EXPECT_EQ(model.panelSubtitle(), "21 unread messages");
    ASSERT_EQ(model.entries().size(), 12u);
    std::vector<std::int64_t> ids;
    for (const auto& e : model.entries()) ids.push_back(e.id);
    const std::vector<std::int64_t> expected{25, 24, 23, 22, 21, 14, 13, 12, 11, 10, 34, 33};
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(model.entries()[0].address, "Box 2");
    EXPECT_EQ(model.entries()[5].address, "box1@kilima.co.tz");
    EXPECT_EQ(model.entries()[5].recipientText(), "To box1@kilima.co.tz");
    EXPECT_TRUE(model.showOpenInbox());
    EXPECT_TRUE(workspace.notifier.shown.empty());
}

TEST_F(NotificationCentreScriptedTest, AnnouncesOnlyTheNewestUnseenMessageOfEachLaterPoll) {
    for (int i = 0; i < 4; ++i) service.add(1 + i % 3, {10 + i, "2025-03-01T10:0" + std::to_string(i) + ":00Z"});
    NotificationCentreModel model(workspace.context);
    model.start();
    waitForPoll(model);
    EXPECT_TRUE(workspace.notifier.shown.empty()) << "the first poll only learns what is there";

    service.add(2, {20, "2025-03-01T10:05:00Z", "Shipment arrived", "bookings@ferries.co.tz"});
    model.refresh();
    waitForPoll(model);
    ASSERT_EQ(workspace.notifier.shown.size(), 1u);
    EXPECT_EQ(workspace.notifier.shown[0].title, "Shipment arrived");
    EXPECT_EQ(workspace.notifier.shown[0].body, "bookings@ferries.co.tz · Box 2");
    EXPECT_EQ(workspace.notifier.shown[0].key, "open-message:2:20");

    // Two new ones: the older sits on an earlier address, so collection order would pick it.
    service.add(1, {21, "2025-03-01T10:07:00Z", "Older"});
    service.add(3, {22, "2025-03-01T10:09:00Z", "", ""});
    model.refresh();
    waitForPoll(model);
    ASSERT_EQ(workspace.notifier.shown.size(), 2u);
    EXPECT_EQ(workspace.notifier.shown[1].title, "New Quillhaven message");
    EXPECT_EQ(workspace.notifier.shown[1].body, "New message · box3@kilima.co.tz");
    EXPECT_EQ(workspace.notifier.shown[1].key, "open-message:3:22");

    model.refresh();
    waitForPoll(model);
    EXPECT_EQ(workspace.notifier.shown.size(), 2u) << "nothing new, nothing announced";
}

TEST_F(NotificationCentreScriptedTest, AnEmptyPollStillCountsAsThePreviousOne) {
    NotificationCentreModel model(workspace.context);
    model.start();
    waitForPoll(model);
    EXPECT_EQ(model.panelSubtitle(), "You’re all caught up");
    EXPECT_EQ(model.bellAccessibleLabel(), "Email notifications");
    EXPECT_TRUE(model.showEmpty());
    EXPECT_FALSE(model.showOpenInbox());

    service.add(1, {5, "2025-03-01T10:00:00Z"});
    model.refresh();
    waitForPoll(model);
    EXPECT_EQ(workspace.notifier.shown.size(), 1u);
    EXPECT_EQ(model.panelSubtitle(), "1 unread message");
}

TEST_F(NotificationCentreScriptedTest, PermissionIsAskedForAndARefusalShowsNothing) {
    struct Case {
        bool granted, grantOnRequest;
        int requests;
        std::size_t shown;
    };
    for (const Case c : {Case{true, false, 0, 1}, Case{false, true, 1, 1}, Case{false, false, 1, 0}}) {
        SCOPED_TRACE(::testing::Message() << "granted " << c.granted << ", grant on request " << c.grantOnRequest);
        Workspace ws(server.baseUrl());
        ws.notifier.granted = c.granted;
        ws.notifier.grantOnRequest = c.grantOnRequest;
        service.unread.clear();
        NotificationCentreModel model(ws.context);
        model.start();
        waitForPoll(model);
        service.add(1, {5, "2025-03-01T10:00:00Z"});
        model.refresh();
        waitForPoll(model);
        EXPECT_EQ(ws.notifier.permissionRequests, c.requests);
        EXPECT_EQ(ws.notifier.shown.size(), c.shown);
        EXPECT_TRUE(model.errorText().empty());
    }
}

TEST_F(NotificationCentreScriptedTest, FailedAddressListsAreCountedAndTheOthersShown) {
    struct Case {
        std::set<std::int64_t> failing;
        const char* error;
        long long count;
    };
    service.add(1, {10, "2025-03-01T10:00:00Z"});
    service.add(2, {20, "2025-03-01T10:01:00Z"});
    service.add(3, {30, "2025-03-01T10:02:00Z"});
    for (const Case& c : {Case{{2}, "Could not check 1 inbox; showing available notifications.", 2},
                          Case{{1, 3}, "Could not check 2 inboxes; showing available notifications.", 1},
                          Case{{}, "", 3}}) {
        service.failing = c.failing;
        NotificationCentreModel model(workspace.context);
        model.start();
        waitForPoll(model);
        EXPECT_EQ(model.errorText(), c.error);
        EXPECT_EQ(model.showError(), !c.failing.empty());
        EXPECT_EQ(model.unreadCount(), c.count);
        for (const auto& e : model.entries()) EXPECT_FALSE(c.failing.contains(e.address_id));
        EXPECT_EQ(model.entries().size(), std::size_t(c.count));
    }
}

TEST_F(NotificationCentreScriptedTest, APollWhileOneRunsStartsNothing) {
    service.listDelayMs = 200;
    service.add(1, {10, "2025-03-01T10:00:00Z"});
    NotificationCentreModel model(workspace.context);
    model.start();
    ASSERT_TRUE(model.busy());
    EXPECT_FALSE(model.refreshEnabled());
    model.refresh();
    workspace.events.emitRefreshNotifications();
    workspace.events.emitRefreshNotifications();
    waitForPoll(model);
    EXPECT_EQ(server.count("/api/inbound/addresses"), 1u);
    EXPECT_EQ(askedAddresses().size(), 3u);

    // Once it is done, the event starts the next poll at once.
    workspace.events.emitRefreshNotifications();
    EXPECT_TRUE(model.busy());
    waitForPoll(model);
    EXPECT_EQ(server.count("/api/inbound/addresses"), 2u);
}

TEST_F(NotificationCentreScriptedTest, PollsAgainOnItsOwnAfterTheInterval) {
    NotificationCentreModel model(workspace.context, std::chrono::milliseconds(50));
    model.start();
    EXPECT_TRUE(runUntil([&] { return server.count("/api/inbound/addresses") >= 3; }, 20000));
}

TEST_F(NotificationCentreScriptedTest, AFailedAddressListKeepsWhatWasShown) {
    struct Case {
        test::Reply reply;
        const char* error;
    };
    service.add(1, {10, "2025-03-01T10:00:00Z"});
    for (const Case& c : {
             Case{{503, R"({"success":false,"errors":[{"message":"Service is resting."}]})"}, "Service is resting."},
             Case{{200, "<html>oops</html>", "text/html"}, "Quillhaven API request failed (200)."},
             Case{{200, R"({"success":true,"data":{"not":"a list"}})"}, ""},
         }) {
        service.addressesReply.reset();
        NotificationCentreModel model(workspace.context);
        model.start();
        waitForPoll(model);
        ASSERT_EQ(model.unreadCount(), 1);

        service.addressesReply = c.reply;
        model.refresh();
        waitForPoll(model);
        EXPECT_EQ(model.errorText(), c.error);
        if (*c.error) {
            EXPECT_EQ(model.unreadCount(), 1);
            EXPECT_EQ(model.entries().size(), 1u);
        }
    }
}

TEST(NotificationCentreTransport, AnUnreachableServiceGivesTheFallbackText) {
    std::string deadUrl;
    {
        test::FakeServer gone([](const test::RecordedRequest&) { return test::Reply{}; });
        deadUrl = gone.baseUrl();
    }
    Workspace workspace(deadUrl);
    NotificationCentreModel model(workspace.context);
    model.start();
    waitForPoll(model);
    EXPECT_EQ(model.errorText(), "Could not load email notifications.");
    EXPECT_FALSE(model.firstPollPending());
    EXPECT_TRUE(model.showError());
    EXPECT_FALSE(model.showEmpty());
}

TEST(NotificationCentreChoosing, OpensTheMessageInTheInboxByEventThereAndByLinkElsewhere) {
    struct Case {
        const char* route;
        bool event;
    };
    for (const Case c : {Case{"/apps/mail", true}, Case{"/apps/mail?address_id=4&compose=1", true},
                         Case{"/apps/dashboard", false}, Case{"/apps/mailboxes", false}}) {
        SCOPED_TRACE(c.route);
        Workspace workspace("http://127.0.0.1:9", std::nullopt, c.route);
        NotificationCentreModel model(workspace.context);
        std::vector<std::optional<OpenMessageDetail>> raised;
        Subscription listening = workspace.events.onOpenMessage([&](auto detail) { raised.push_back(detail); });

        // A click on the desktop notification and a choice in the panel do the same.
        workspace.notifier.activated.emit(openMessageActionKey(3, 42));
        NotificationEntry entry;
        entry.address_id = 5;
        entry.id = 77;
        if (c.event) {
            model.choose(entry);
            ASSERT_EQ(raised.size(), 2u);
            EXPECT_EQ(raised[0]->addressId, 3);
            EXPECT_EQ(raised[0]->messageId, 42);
            EXPECT_EQ(raised[1]->addressId, 5);
            EXPECT_EQ(raised[1]->messageId, 77);
            EXPECT_EQ(workspace.router.current().str(), c.route);
        } else {
            EXPECT_TRUE(raised.empty());
            EXPECT_EQ(workspace.router.current().str(), "/apps/mail?address_id=3&message_id=42");
            EXPECT_EQ(workspace.router.history().size(), 2u);
        }
    }
}

TEST(NotificationCentreChoosing, ForeignOrBrokenNotificationKeysAreIgnored) {
    Workspace workspace("http://127.0.0.1:9", std::nullopt);
    NotificationCentreModel model(workspace.context);
    for (const char* key : {"", "open-message:", "open-message:3", "open-message:3:x", "open-message:a:4",
                            "compose", "open-message:3:4:5"})
        workspace.notifier.activated.emit(key);
    EXPECT_EQ(workspace.router.current().str(), "/apps/dashboard");
    model.openInbox();
    EXPECT_EQ(workspace.router.current().str(), "/apps/mail");
}

TEST(NotificationCentreTexts, BadgeCapsAtNinetyNine) {
    ScriptedService service;
    service.addresses = 1;
    service.unread[1].resize(100, {1, "2025-03-01T10:00:00Z"});
    test::FakeServer server([&](const test::RecordedRequest& r) { return service.handle(r); });
    Workspace workspace(server.baseUrl());
    NotificationCentreModel model(workspace.context);
    model.start();
    waitForPoll(model);
    EXPECT_EQ(model.badgeText(), "99+");
    EXPECT_EQ(model.bellAccessibleLabel(), "100 unread emails");

    service.unread[1].resize(99);
    model.refresh();
    waitForPoll(model);
    EXPECT_EQ(model.badgeText(), "99");
}

TEST(NotificationCentreTexts, EntryTexts) {
    NotificationEntry e;
    e.address = "box7";
    e.received_at = "2025-03-01T10:00:00Z";
    EXPECT_EQ(e.senderText(), "Unknown sender");
    EXPECT_EQ(e.subjectText(), "(No subject)");
    EXPECT_EQ(e.previewText(), "Received at box7");
    const auto at = *parseTimestamp("2025-03-01T10:05:10Z");
    EXPECT_EQ(e.timeText(at), "5 minutes ago");
    e.received_at = "not a time";
    EXPECT_EQ(e.timeText(at), "");
}

// Bodies can be tens of MB each and a poll collects up to five per address: an entry keeps a
// one-line preview of its body, not the body.
TEST(NotificationCentreTexts, EntriesKeepAPreviewNotTheBody) {
    std::string body;
    while (body.size() < 3u << 20) body += "Habari Amina,\n  tunaomba paketi 40 za kahawa.\n";
    test::FakeServer server([&](const test::RecordedRequest& r) -> test::Reply {
        const auto ok = [](json data) { return json{{"success", true}, {"data", std::move(data)}}.dump(); };
        if (r.path == "/api/inbound/addresses") return {200, ok(json::array({{{"id", 1}, {"local_part", "sales"}}}))};
        if (r.path == "/api/inbound/domains") return {200, ok(json::array())};
        return {200, ok(json::array({{{"id", 7}, {"from_addr", "juma@arushahotels.co.tz"}, {"subject", "Order"},
                                       {"text_body", body}, {"received_at", "2025-03-01T10:00:00Z"}}}))};
    });
    Workspace workspace(server.baseUrl());
    NotificationCentreModel model(workspace.context);
    model.start();
    waitForPoll(model);
    ASSERT_EQ(model.entries().size(), 1u);
    const NotificationEntry& entry = model.entries()[0];
    EXPECT_EQ(entry.id, 7);
    EXPECT_EQ(entry.subjectText(), "Order");
    EXPECT_EQ(entry.previewText().rfind("Habari Amina, tunaomba paketi 40 za kahawa. Habari", 0), 0u);
    EXPECT_LE(entry.previewText().size(), 1024u);
}

TEST(NotificationCentreTexts, AddressDisplayForm) {
    const std::vector<InboundDomain> domains = listOf<InboundDomain>(json::parse(R"([{"id":7,"domain":"kilima.co.tz"}])"));
    struct Case {
        const char* address;
        const char* shown;
    };
    for (const Case c : {
             Case{R"({"local_part":"sales","domain_id":7,"label":"Sales"})", "sales@kilima.co.tz"},
             Case{R"({"local_part":"sales","domain_id":8,"label":"Sales"})", "Sales"},
             Case{R"({"local_part":"sales","domain_id":null,"label":""})", "sales"},
             Case{R"({"local_part":"sales"})", "sales"},
         })
        EXPECT_EQ(notificationAddress(InboundAddress::fromJson(json::parse(c.address)), domains), c.shown) << c.address;
}

TEST(NotificationCentreWithoutToken, DoesNotPoll) {
    ScriptedService service;
    test::FakeServer server([&](const test::RecordedRequest& r) { return service.handle(r); });
    Workspace workspace(server.baseUrl(), std::nullopt);
    NotificationCentreModel model(workspace.context);
    model.start();
    EXPECT_FALSE(model.busy());
    workspace.events.emitRefreshNotifications();
    model.refresh();
    runFor(100);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(model.showChecking());
}

// ---------------------------------------------------------------------------------------------
// Against the stand-in service and its demo account.

class NotificationCentreStandinTest : public ::testing::Test {
protected:
    quillhaven::testing::StandinProcess standin;
    quillhaven::testing::DemoSession session = standin.signInDemo();
    Workspace workspace{standin.baseUrl(), session.token};

    json addresses() const { return standin.get("/api/inbound/addresses", session.token).json["data"]; }
    long long unreadTotal(std::int64_t addressId) const {
        return standin.get("/api/inbound/messages?unread=true&per_page=1&address_id=" + std::to_string(addressId),
                           session.token)
            .json["pagination"]["total"]
            .get<long long>();
    }
};

TEST_F(NotificationCentreStandinTest, FirstPollCountsEveryInboxAndAnnouncesNothing) {
    long long expected = 0, listed = 0;
    for (const auto& a : addresses()) {
        const long long n = unreadTotal(a["id"].get<std::int64_t>());
        expected += n;
        listed += std::min(n, 5LL);
    }
    ASSERT_GT(listed, 12) << "the demo data should have more unread mail than the panel shows";
    standin.resetRequests();

    NotificationCentreModel model(workspace.context);
    EXPECT_TRUE(model.showChecking());
    model.start();
    waitForPoll(model);

    EXPECT_EQ(model.unreadCount(), expected);
    EXPECT_EQ(model.entries().size(), 12u);
    for (std::size_t i = 1; i < model.entries().size(); ++i)
        EXPECT_GE(*parseTimestamp(model.entries()[i - 1].received_at),
                  *parseTimestamp(model.entries()[i].received_at));
    EXPECT_TRUE(workspace.notifier.shown.empty());
    EXPECT_EQ(model.errorText(), "");
    EXPECT_FALSE(model.showChecking());
    const json log = standin.requests("/api/inbound/messages")["requests"];
    EXPECT_EQ(log.size(), addresses().size());
    for (const auto& r : log) {
        EXPECT_EQ(r["authorization"], true);
        EXPECT_EQ(r["query"], "address_id=" + std::to_string(*queryParam(r["query"].get<std::string>(), "address_id")) +
                                  "&unread=true&page=1&per_page=5");
    }
}

TEST_F(NotificationCentreStandinTest, DeliveredMailIsAnnouncedAndReadingItDropsTheBadge) {
    NotificationCentreModel model(workspace.context);
    model.start();
    waitForPoll(model);
    const long long before = model.unreadCount();

    // An address on a connected domain, for the full display form.
    json address;
    for (const auto& a : addresses())
        if (!a["domain_id"].is_null()) address = a;
    ASSERT_TRUE(address.is_object());
    std::string domain;
    const json domains = standin.get("/api/inbound/domains", session.token).json["data"];
    for (const auto& d : domains)
        if (d["id"] == address["domain_id"]) domain = d["domain"].get<std::string>();
    const std::int64_t addressId = address["id"];
    const std::int64_t id = standin.deliver(
        {{"address_id", addressId}, {"from_addr", "juma@arushahotels.co.tz"}, {"subject", "Second quotation"},
         {"html_body", "<p>Dear   Amina,</p>\n<p>Please <b>confirm</b>.</p>"}});

    workspace.events.emitRefreshNotifications();
    waitForPoll(model);
    const std::string shownAs = address["local_part"].get<std::string>() + "@" + domain;
    ASSERT_EQ(workspace.notifier.shown.size(), 1u);
    EXPECT_EQ(workspace.notifier.shown[0].title, "Second quotation");
    EXPECT_EQ(workspace.notifier.shown[0].body, "juma@arushahotels.co.tz · " + shownAs);
    EXPECT_EQ(workspace.notifier.shown[0].key, openMessageActionKey(addressId, id));
    EXPECT_EQ(model.unreadCount(), before + 1);
    ASSERT_FALSE(model.entries().empty());
    EXPECT_EQ(model.entries().front().id, id);
    EXPECT_EQ(model.entries().front().previewText(), "Dear Amina, Please confirm .");

    // The Inbox reads it and says so; the centre recounts at once.
    ASSERT_EQ(standin.request("PATCH", "/api/inbound/messages/" + std::to_string(id) + "/read", {}, {},
                              session.token)
                  .status,
              200u);
    workspace.events.emitRefreshNotifications();
    waitForPoll(model);
    EXPECT_EQ(model.unreadCount(), before);
    EXPECT_EQ(workspace.notifier.shown.size(), 1u);

    // Choosing the announcement from outside the Inbox follows the link.
    workspace.notifier.activated.emit(workspace.notifier.shown[0].key);
    EXPECT_EQ(workspace.router.current().str(),
              "/apps/mail?address_id=" + std::to_string(addressId) + "&message_id=" + std::to_string(id));
}

TEST_F(NotificationCentreStandinTest, FailingInboxesAreLeftOutOfTheCount) {
    struct Case {
        int failures;
        const char* error;
    };
    for (const Case c : {Case{1, "Could not check 1 inbox; showing available notifications."},
                         Case{2, "Could not check 2 inboxes; showing available notifications."}}) {
        SCOPED_TRACE(c.failures);
        long long total = 0;
        std::map<std::int64_t, long long> perAddress;
        for (const auto& a : addresses()) {
            const auto id = a["id"].get<std::int64_t>();
            total += perAddress[id] = unreadTotal(id);
        }
        standin.resetRequests();
        standin.addFault({{"path_prefix", "/api/inbound/messages"}, {"count", c.failures}, {"status", 500}});

        NotificationCentreModel model(workspace.context);
        model.start();
        waitForPoll(model);
        EXPECT_EQ(model.errorText(), c.error);
        long long missing = 0;
        const json log = standin.requests("/api/inbound/messages")["requests"];
        for (const auto& r : log)
            if (r["status"] == 500) missing += perAddress[*queryParam(r["query"].get<std::string>(), "address_id")];
        EXPECT_EQ(model.unreadCount(), total - missing);
        EXPECT_FALSE(model.entries().empty());
    }
}

}  // namespace
