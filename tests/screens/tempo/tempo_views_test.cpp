// Tempo Mail and Automations under a display: a 5 MB message, the code button and the clipboard,
// the timer resting while the window is hidden, and the reply draft keeping its lines.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include "display_helpers.hpp"
#include "display_ready.hpp"
#include "run_loop.hpp"
#include "tempo_fixture.hpp"
#include "ui/automations/automations_view.hpp"
#include "ui/tempo_mail/tempo_mail_view.hpp"

using namespace quillhaven;
using namespace quillhaven::test;

namespace {

TEST(TempoViews, AHugeMessageShowsInPartWithItsCodeButtonAndTheTimerRestsWhileHidden) {
    if (!displayReady()) GTEST_SKIP() << "no display";
    TempoStandin standin(120);
    TempoClient client(standin, "/apps/tempo-mail");
    Gtk::Window window;
    window.set_default_size(1200, 800);
    // The window takes ownership of the managed view. It is declared after the client, so the view
    // is destroyed while the client's context still exists.
    auto* view = Gtk::make_managed<ui::TempoMailView>(client.context);
    window.add(*view);
    window.show_all();
    auto& model = view->model();
    // The test does not call open(): the view has to start the first load itself.
    ASSERT_TRUE(runUntil([&] { return !model.firstLoad(); }));
    model.create();
    ASSERT_TRUE(runUntil([&] { return model.selectedMailbox() != nullptr && !model.creating(); }));
    EXPECT_TRUE(findNamed<Gtk::Button>(*view, "Copy temporary email address"));
    EXPECT_TRUE(findNamed<Gtk::Button>(*view, "Refresh messages"));

    // The code comes before the filler, so it lies within the part that is shown.
    std::string body = "Hello,\nYour verification code is 482913.\n";
    while (body.size() < 5 * 1024 * 1024) body += "Karibu sana. This line is here to make the message long. ";
    standin.process.deliver({{"address", model.selectedMailbox()->address}, {"subject", "Huge"}, {"text_body", body}});
    model.refresh();
    ASSERT_TRUE(runUntil([&] { return !model.refreshing() && !model.messages().empty(); }));
    // The model having the message does not mean the widgets do; pending work is run before they
    // are looked up.
    drainLoop();
    auto* text = findNamed<Gtk::TextView>(*view, "Message body");
    ASSERT_TRUE(text);
    // Of a body of 5 MiB the buffer may hold 1 MiB and 1024 bytes more. The size is taken in
    // bytes, since length() would count characters.
    EXPECT_LE(text->get_buffer()->get_text().bytes(), 1024u * 1024u + 1024u);
    auto* copy = findNamed<Gtk::Button>(*view, "Copy code 482913");
    ASSERT_TRUE(copy);
    copy->clicked();
    // wait_for_text() runs the main loop until the clipboard answers, so no separate wait is
    // needed.
    EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text().raw(), "482913");

    EXPECT_TRUE(model.ticking());
    window.hide();
    // Checked without turning the loop: hiding and showing must reach the model within the call
    // itself.
    EXPECT_FALSE(model.ticking());
    window.show();
    EXPECT_TRUE(model.ticking());
}

TEST(TempoViews, TheDraftKeepsItsLinesAndTheSaveButtonFollowsTheModel) {
    if (!displayReady()) GTEST_SKIP() << "no display";
    TempoStandin standin(120);
    TempoClient client(standin, "/apps/automations");
    Gtk::Window window;
    auto* view = Gtk::make_managed<ui::AutomationsView>(client.context);
    window.add(*view);
    window.show_all();
    auto& model = view->model();
    ASSERT_TRUE(runUntil([&] { return model.config().has_value() && !model.busy(); }));
    auto* save = findNamed<Gtk::Button>(*view, "Save automation");
    auto* generate = findNamed<Gtk::Button>(*view, "Generate draft");
    ASSERT_TRUE(save && generate);
    EXPECT_TRUE(save->get_sensitive());
    // There is nothing to draft from yet; the button becomes usable once the trial's subject and
    // text are filled in.
    EXPECT_FALSE(generate->get_sensitive());
    auto* text = findNamed<Gtk::TextView>(*view, "Paste the received message text");
    ASSERT_TRUE(text);
    model.setTrialSubject("Delivery");
    // Setting the buffer stands for typing, and the model must receive the text with its blank
    // line intact.
    text->get_buffer()->set_text("When will the beans arrive?\n\nThanks,\nNeema");
    EXPECT_EQ(model.trialText(), "When will the beans arrive?\n\nThanks,\nNeema");
    EXPECT_TRUE(generate->get_sensitive());
    generate->clicked();
    ASSERT_TRUE(runUntil([&] { return !model.draft().empty(); }));
    auto* draft = findNamed<Gtk::Label>(*view, "Reply draft");
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->get_text().raw(), model.draft());
    // The name is taken from the sign-off on the message's last line. As the label equals the
    // draft, the blank line after the greeting is kept on screen too.
    EXPECT_NE(model.draft().find("Hello Neema,\n\n"), std::string::npos);
}

}  // namespace
