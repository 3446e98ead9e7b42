// The Sent mail screen under a display: what a person finds by the names assistive technology reads.
#include "ui/mail/sent_view.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <vector>

#include "display_helpers.hpp"
#include "display_ready.hpp"
#include "sending_fixture.hpp"

using namespace quillhaven;
using namespace quillhaven::test;

namespace {

// Walks the tree depth first and gathers hidden labels too, so callers must check visibility
// themselves. The pointers are borrowed from the tree and last as long as its widgets.
void collectLabels(Gtk::Widget& root, std::vector<Gtk::Label*>& out) {
    if (auto* l = dynamic_cast<Gtk::Label*>(&root)) out.push_back(l);
    if (auto* c = dynamic_cast<Gtk::Container*>(&root))
        for (auto* child : c->get_children()) collectLabels(*child, out);
}

// A label with this text that is on show.
bool showsText(Gtk::Widget& root, const std::string& text) {
    std::vector<Gtk::Label*> labels;
    collectLabels(root, labels);
    for (auto* l : labels) {
        if (l->get_text() != text) continue;
        bool visible = true;
        // A label counts as shown if it and each ancestor below root are visible; root's own state
        // is not looked at. A hidden match does not end the search, as another label may carry the
        // same text.
        for (Gtk::Widget* w = l; w && w != &root; w = w->get_parent()) visible = visible && w->get_visible();
        if (visible) return true;
    }
    return false;
}

using SentViewTest = SendingTest;

TEST_F(SentViewTest, SentScreenListsEntriesAndOpensTheirDeliveryDetails) {
    // Must come before the first widget is built, since GTK widgets need a display.
    if (!displayReady()) GTEST_SKIP() << "no display";
    SendingClient client("/apps/sent");
    Gtk::Window window;
    // The window owns the view once it is added. Being declared after the client, the window is
    // destroyed first, so the view does not outlive the context it was given.
    auto* view = Gtk::make_managed<ui::SentView>(client.context);
    window.add(*view);
    window.show_all();
    EXPECT_TRUE(showsText(*view, "No sent messages yet."));  // until the first page arrives
    ASSERT_TRUE(runUntil([&] { return !view->model().emails().empty(); }));
    EXPECT_FALSE(showsText(*view, "No sent messages yet."));
    EXPECT_TRUE(showsText(*view, view->model().pageText()));

    const OutboundEmail first = view->model().emails().front();
    // The accessible name joins subject and badge, as in "Sampuli, Accepted".
    auto* entry = findNamed<Gtk::Button>(*view, first.displaySubject() + ", " + SentModel::badgeText(first));
    ASSERT_TRUE(entry);
    EXPECT_FALSE(showsText(*view, "Delivery details · " + first.displaySubject()));
    entry->clicked();
    // The click starts a request, so the title appears later; closing below takes effect at once.
    ASSERT_TRUE(runUntil([&] { return showsText(*view, "Delivery details · " + first.displaySubject()); }));
    EXPECT_TRUE(showsText(*view, "To " + first.to_addresses.value_or(std::vector<std::string>{}).at(0)));

    auto* close = findNamed<Gtk::Button>(*view, "Close");
    ASSERT_TRUE(close);
    close->clicked();
    EXPECT_FALSE(showsText(*view, "Delivery details · " + first.displaySubject()));

    auto* compose = findNamed<Gtk::Button>(*view, "Compose email");
    ASSERT_TRUE(compose);
    compose->clicked();
    EXPECT_EQ(client.router.current().path, "/apps/mail");
}

}  // namespace
