// The Billing and Dashboard screens under a display: what a person finds by the names assistive
// technology reads.
#include "ui/account/billing_view.hpp"
#include "ui/dashboard/dashboard_view.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <vector>

#include "account_fixture.hpp"
#include "display_helpers.hpp"
#include "display_ready.hpp"

using namespace quillhaven;
using namespace quillhaven::test;

namespace {

// Walks the tree depth first and gathers hidden labels too; showsText() sorts those out.
void collectLabels(Gtk::Widget& root, std::vector<Gtk::Label*>& out) {
    if (auto* l = dynamic_cast<Gtk::Label*>(&root)) out.push_back(l);
    if (auto* c = dynamic_cast<Gtk::Container*>(&root))
        for (auto* child : c->get_children()) collectLabels(*child, out);
}

// The text must match in full. A label counts only if it and each parent below root are visible;
// root's own flag is not checked. A hidden match is passed over, because another label may show
// the same text.
bool showsText(Gtk::Widget& root, const std::string& text) {
    std::vector<Gtk::Label*> labels;
    collectLabels(root, labels);
    for (auto* l : labels) {
        if (l->get_text() != text) continue;
        bool visible = true;
        for (Gtk::Widget* w = l; w && w != &root; w = w->get_parent()) visible = visible && w->get_visible();
        if (visible) return true;
    }
    return false;
}

using AccountViewsTest = AccountScreenTest;

TEST_F(AccountViewsTest, TheAmountFieldStepsWithTheArrowKeysAndRefusesWhatIsNotAnAmount) {
    if (!displayReady()) GTEST_SKIP() << "no display";
    Gtk::Window window;
    // Managed, so the window owns the view once it is added, and the pointer is good as long as
    // the window lives.
    auto* view = Gtk::make_managed<ui::BillingView>(client->context);
    // Stands in for the real opener, so no payment page can open in a browser during the test.
    view->model().setUriOpener([](const std::string&) { return true; });
    window.add(*view);
    window.show_all();
    ASSERT_TRUE(runUntil([&] { return !view->model().loading(); }));
    EXPECT_TRUE(showsText(*view, "12500 TZS"));

    auto* amount = findNamed<Gtk::Entry>(*view, "Amount in TZS");
    auto* pay = findNamed<Gtk::Button>(*view, "Continue to payment");
    auto* phone = findNamed<Gtk::Button>(*view, "Pay using verified phone");
    ASSERT_TRUE(amount && pay && phone);
    EXPECT_EQ(amount->get_text(), "10000");
    EXPECT_TRUE(pay->get_sensitive());
    EXPECT_FALSE(phone->get_sensitive()) << "the phone is not verified";

    // A general number parser would accept 1e9, but the field must not.
    amount->set_text("1e9");
    EXPECT_FALSE(pay->get_sensitive());
    EXPECT_TRUE(showsText(*view, BillingModel::kInvalidAmountText));
    // These are the Arabic-Indic digits for 10000, which count as a valid amount.
    amount->set_text("١٠٠٠٠");
    EXPECT_TRUE(pay->get_sensitive());
    EXPECT_FALSE(showsText(*view, BillingModel::kInvalidAmountText));

    // Key presses go to the focused widget, so the field needs the focus before the arrows are
    // sent.
    amount->grab_focus();
    drainLoop();
    sendKey(window, GDK_KEY_Up, GdkModifierType(0));
    // One step is 500: 10000 goes up to 10500, then two presses down pass 10000 and end at 9500.
    EXPECT_EQ(amount->get_text(), "10500");
    sendKey(window, GDK_KEY_Down, GdkModifierType(0));
    sendKey(window, GDK_KEY_Down, GdkModifierType(0));
    EXPECT_EQ(amount->get_text(), "9500");
}

TEST_F(AccountViewsTest, TheDashboardShowsItsNoticeAndTheEmptyRecentList) {
    if (!displayReady()) GTEST_SKIP() << "no display";
    // Both faults are set before the view exists, so its first load meets them. They account for
    // the 2 in the notice, and the failed balance reads 0 TZS.
    standin->addFault({{"path_prefix", "/api/outbound/emails"}, {"status", 500}});
    standin->addFault({{"path_prefix", "/api/billing/balance"}, {"status", 500}});
    Gtk::Window window;
    auto* view = Gtk::make_managed<ui::DashboardView>(client->context);
    window.add(*view);
    window.show_all();
    ASSERT_TRUE(runUntil([&] { return !view->model().loading(); }));
    EXPECT_TRUE(showsText(*view, "Good to see you, Amina"));
    EXPECT_TRUE(showsText(*view, "0 TZS"));
    EXPECT_TRUE(showsText(*view, "Your outbound messages will appear here."));
    EXPECT_TRUE(showsText(*view, "2 dashboard sections could not load. Check the linked pages for current data."));
    // The tile's accessible name joins its title and its description with a comma, so changing
    // either text breaks this lookup.
    auto* tile = findNamed<Gtk::Button>(*view, "Connect a domain, Set up sending and receiving DNS");
    ASSERT_TRUE(tile);
    // Emits the click directly, without pointer events, and the route is expected to change before
    // the call returns.
    tile->clicked();
    EXPECT_EQ(client->router.current().path, "/apps/domains");
}

}  // namespace
