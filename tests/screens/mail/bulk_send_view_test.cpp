// The Bulk send screen under a display: the pickers, the live recipient count and the button.
#include "ui/mail/bulk_send_view.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include "display_helpers.hpp"
#include "display_ready.hpp"
#include "sending_fixture.hpp"

using namespace quillhaven;
using namespace quillhaven::test;

namespace {

// The submit button carries the recipient count in its label, so looking it up by label also
// checks the count the view shows.
Gtk::Button* submitButton(Gtk::Widget& root, const std::string& label) { return findNamed<Gtk::Button>(root, label); }

using BulkSendViewTest = SendingTest;

TEST_F(BulkSendViewTest, BulkSendFormFollowsWhatIsTyped) {
    if (!displayReady()) GTEST_SKIP() << "no display";
    SendingClient client("/apps/bulk-send");
    Gtk::Window window;
    // The window owns a managed widget once it is added, so the test must not delete it.
    auto* view = Gtk::make_managed<ui::BulkSendView>(client.context);
    window.add(*view);
    window.show_all();
    // Templates are awaited too, because the picker needs an entry beyond the first further down.
    ASSERT_TRUE(runUntil([&] { return !view->model().loading() && !view->model().templates().empty(); }));

    auto* domain = findNamed<Gtk::ComboBoxText>(*view, "Verified sending domain");
    ASSERT_TRUE(domain);
    EXPECT_EQ(domain->get_active_text(), "kilimacoffee.co.tz");
    // Entry 0 stands for the default sender, for which the model holds an empty id; the loaded
    // domain comes after it.
    domain->set_active(0);
    EXPECT_EQ(view->model().domainId(), "");
    auto* templatePicker = findNamed<Gtk::ComboBoxText>(*view, "Campaign template");
    ASSERT_TRUE(templatePicker);
    EXPECT_EQ(templatePicker->get_active_text(), "Write campaign content");

    auto* zero = submitButton(*view, "Send to 0 recipients");
    ASSERT_TRUE(zero);
    EXPECT_FALSE(zero->get_sensitive());

    auto* recipients = findNamed<Gtk::TextView>(*view, "Recipients");
    ASSERT_TRUE(recipients);
    // The handlers run inside set_text(), so the label can be looked up next without running the
    // loop. The two spellings of the first address count once, giving 2.
    recipients->get_buffer()->set_text("amina@x.tz\nAmina@X.tz; juma@y.tz");
    findNamed<Gtk::Entry>(*view, "Subject")->set_text("Bei");
    findNamed<Gtk::TextView>(*view, "Message")->get_buffer()->set_text("Habari");
    auto* two = submitButton(*view, "Send to 2 recipients");
    ASSERT_TRUE(two);
    EXPECT_TRUE(two->get_sensitive());
    EXPECT_EQ(view->model().uniqueCountText(), "· 2 unique addresses");

    // The same button pointer is read again below: choosing a template leaves the recipients
    // alone, and only the button's sensitivity changes.
    templatePicker->set_active(1);
    EXPECT_FALSE(findNamed<Gtk::Entry>(*view, "Subject")->get_sensitive());
    EXPECT_TRUE(findNamed<Gtk::Entry>(*view, "order_number"));
    EXPECT_FALSE(two->get_sensitive());  // its variables are still empty
    templatePicker->set_active(0);
    EXPECT_EQ(findNamed<Gtk::Entry>(*view, "Subject")->get_text(), "");
    EXPECT_EQ(templatePicker->get_active_text(), "Write campaign content");
}

}  // namespace
