// The Mailboxes screen under a display: an issued password leaves the clipboard with its panel.
#include "ui/domains/mailboxes_view.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/window.h>

#include "display_helpers.hpp"
#include "display_ready.hpp"
#include "domains_fixture.hpp"
#include "run_loop.hpp"

using namespace quillhaven;
using namespace quillhaven::test;

namespace {

using MailboxesViewTest = DomainsTest;

std::string clipboardText() {
    const Glib::ustring text = Gtk::Clipboard::get()->wait_for_text();
    return text.raw();
}

// Opens the password panel of billing@kilimacoffee.co.tz and copies the password.
std::string issueAndCopy(ui::MailboxesView& view) {
    auto& model = view.model();
    std::string id;
    for (const auto& m : model.mailboxes())
        if (m.local_part == "billing") id = m.id;
    EXPECT_FALSE(id.empty());
    model.issuePassword(id);
    EXPECT_TRUE(runUntil([&] { return model.issuedPassword(id).has_value(); }));
    auto* copy = findNamed<Gtk::Button>(view, "Copy password");
    EXPECT_TRUE(copy);
    if (copy) copy->clicked();
    return model.issuedPassword(id).value_or("");
}

TEST_F(MailboxesViewTest, ClosingThePanelTakesThePasswordOffTheClipboard) {
    if (!displayReady()) GTEST_SKIP() << "no display";
    DomainsClient client("/apps/mailboxes");
    Gtk::Window window;
    auto* view = Gtk::make_managed<ui::MailboxesView>(client.context);
    window.add(*view);
    window.show_all();
    ASSERT_TRUE(runUntil([&] { return view->model().loaded(); }));

    const std::string password = issueAndCopy(*view);
    ASSERT_FALSE(password.empty());
    EXPECT_EQ(clipboardText(), password);
    auto* dismiss = findNamed<Gtk::Button>(*view, "Dismiss");
    ASSERT_TRUE(dismiss);
    dismiss->clicked();
    EXPECT_TRUE(runUntil([&] { return clipboardText().empty(); }));

    // Something else copied since stays where it is.
    const std::string second = issueAndCopy(*view);
    Gtk::Clipboard::get()->set_text("juma.mushi@arushahotels.co.tz");
    findNamed<Gtk::Button>(*view, "Dismiss")->clicked();
    runFor(200);
    EXPECT_EQ(clipboardText(), "juma.mushi@arushahotels.co.tz");
    EXPECT_NE(second, password) << "each issue gives a new password";
}

}  // namespace
