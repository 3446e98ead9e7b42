/*
 * Drives the notification view against a fake server and checks what a user would see and hear of
 * it. The fixture's server answers three kinds of request with fixed JSON; the context built over
 * it feeds the view, which polls the server through the API client. The helpers walk the widget
 * tree and gather accessible names and label texts, so the test does not depend on the layout. The
 * test passes through one poll in order: busy, answered, opened, and finally an entry chosen,
 * which must change the router's route.
 */
#include "ui/frame/notification_centre_view.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_server.hpp"
#include "run_loop.hpp"
#include "display_ready.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/app_context.hpp"
#include "ui/core/events.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/preferences.hpp"
#include "ui/core/router.hpp"

using namespace quillhaven;
using nlohmann::json;

namespace {

std::string accessibleName(Gtk::Widget& widget) { return widget.get_accessible()->get_name(); }

// Every widget under `root` of type T, depth first.
template <class T>
void collect(Gtk::Widget& root, std::vector<T*>& out) {
    if (auto* hit = dynamic_cast<T*>(&root)) out.push_back(hit);
    if (auto* container = dynamic_cast<Gtk::Container*>(&root))
        for (Gtk::Widget* child : container->get_children()) collect(*child, out);
}

// Visibility is judged by each widget's own flag from the label up to, but not including, `root`.
// A panel that has not been opened yet therefore still yields its texts, while a label inside a
// hidden box below it is left out.
std::vector<std::string> visibleTexts(Gtk::Widget& root) {
    std::vector<Gtk::Label*> labels;
    collect(root, labels);
    std::vector<std::string> texts;
    for (auto* label : labels) {
        bool shown = true;
        for (Gtk::Widget* w = label; w && w != &root; w = w->get_parent()) shown = shown && w->get_visible();
        if (shown) texts.push_back(label->get_text());
    }
    return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class NotificationCentreViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::displayReady()) GTEST_SKIP() << "no display";
    }

    // Read by answer() at each message request, so a test can set it after the server has started.
    guint listDelayMs = 0;
    // Members are initialised in declaration order: the server and the store must exist before
    // `api`, which takes the server's address, and `context` comes last because it refers to the
    // others.
    test::FakeServer server{[this](const test::RecordedRequest& r) { return answer(r); }};
    std::string storePath = [] {
        return test::temporaryFolder("qh-centre-view") + "/state.json";
    }();
    KeyValueStore store{storePath};
    Router router{"/apps/sent"};
    ApiClient api{server.baseUrl(), store, &router};
    EventBus events;
    Preferences preferences{store};
    AppContext context{api, router, store, events, preferences};

    // Any path other than the two address lookups gets the message list. The total of 120 is far
    // above the two messages sent, so a count of 120 on screen must come from the pagination and
    // not from the length of the list.
    test::Reply answer(const test::RecordedRequest& r) const {
        const auto ok = [](json body) { return body.dump(); };
        if (r.path == "/api/inbound/addresses")
            return {200, ok({{"success", true}, {"data", {{{"id", 4}, {"local_part", "sales"}, {"domain_id", nullptr}}}}})};
        if (r.path == "/api/inbound/domains") return {200, ok({{"success", true}, {"data", json::array()}})};
        json messages = json::array();
        // Markup in the sender and subject must appear literally, while the HTML body must be
        // reduced to text with its run of spaces collapsed to one.
        messages.push_back({{"id", 31},
                            {"from_addr", "<b>juma@arushahotels.co.tz</b>"},
                            {"subject", "Quotation & <i>terms</i>"},
                            {"html_body", "<p>Please   quote</p>"},
                            {"received_at", "2025-03-01T10:00:00Z"}});
        // Empty sender and subject and no body at all bring out the fallback texts.
        messages.push_back({{"id", 32}, {"from_addr", ""}, {"subject", ""}, {"received_at", "2025-03-01T09:00:00Z"}});
        return {200, ok({{"success", true}, {"data", messages}, {"pagination", {{"total", 120}}}}), "application/json",
                listDelayMs};
    }
};

TEST_F(NotificationCentreViewTest, ShowsTheCountAndOpensAChosenMessage) {
    api.storeSession(json{{"token", "token"}});
    // Holds the list reply back so that the busy state can be observed before it ends.
    listDelayMs = 150;
    Gtk::Window window;
    window.set_default_size(900, 600);
    auto* view = Gtk::make_managed<ui::NotificationCentreView>(context);
    window.add(*view);
    window.show_all();

    ASSERT_TRUE(view->model().busy());
    EXPECT_EQ(accessibleName(view->bell()), "Email notifications");
    EXPECT_TRUE(contains(visibleTexts(view->panel()), "Checking your inboxes…"));
    // `refresh` is an iterator into this vector and is read again after the poll, so the vector
    // must stay untouched until the clear() further down.
    std::vector<Gtk::Button*> buttons;
    collect(view->panel(), buttons);
    auto refresh = std::find_if(buttons.begin(), buttons.end(),
                                [](Gtk::Button* b) { return accessibleName(*b) == "Refresh notifications"; });
    ASSERT_NE(refresh, buttons.end());
    EXPECT_FALSE((*refresh)->get_sensitive()) << "no second poll while one runs";

    ASSERT_TRUE(test::runUntil([&] { return !view->model().busy(); }, 10000));
    EXPECT_EQ(accessibleName(view->bell()), "120 unread emails");
    EXPECT_TRUE((*refresh)->get_sensitive());
    view->bell().set_active(true);
    const auto texts = visibleTexts(view->panel());
    // A text may be in the panel or elsewhere in the view, so both are searched. The same 120
    // appears in two forms, in full and capped as 99+.
    for (const char* expected : {"99+", "Email notifications", "120 unread messages", "<b>juma@arushahotels.co.tz</b>",
                                 "Quotation & <i>terms</i>", "Please quote", "To sales", "Unknown sender",
                                 "(No subject)", "Received at sales", "Open inbox"})
        EXPECT_TRUE(contains(texts, expected) || contains(visibleTexts(*view), expected)) << expected;
    EXPECT_FALSE(contains(texts, "Checking your inboxes…"));
    EXPECT_FALSE(contains(texts, "No unread email"));
    EXPECT_GE(view->panel().get_allocated_width(), 1);

    buttons.clear();
    collect(view->panel(), buttons);
    // The first entry found is message 31, the first in the reply; its address id 4 comes from the
    // address list.
    auto entry = std::find_if(buttons.begin(), buttons.end(), [](Gtk::Button* b) {
        return b->get_style_context()->has_class("qh-notification-entry");
    });
    ASSERT_NE(entry, buttons.end());
    (*entry)->clicked();
    EXPECT_EQ(router.current().str(), "/apps/mail?address_id=4&message_id=31");
    EXPECT_FALSE(view->bell().get_active());
}

}  // namespace
