// The shared building blocks on a real display: copy buttons and the clipboard, the confirmation
// dialog, status lines, pager and tabs; the not-found and error pages; and the scroll-to-top
// button of the sign-in, registration and verification pages.

#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "display_helpers.hpp"
#include "display_ready.hpp"
#include "host/screens.hpp"
#include "ui/common/confirmation.hpp"
#include "ui/common/copy_button.hpp"
#include "ui/common/pager.hpp"
#include "ui/common/status_lines.hpp"
#include "ui/common/tab_strip.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/app_context.hpp"
#include "ui/core/events.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/preferences.hpp"
#include "ui/core/router.hpp"
#include "ui/misc/missing_page_view.hpp"
#include "client_under_test.hpp"

using namespace quillhaven;
using namespace std::chrono_literals;
using test::displayReady;
using test::findFirst;
using test::findNamed;
using test::drainLoop;
using test::runUntil;

namespace {

// The texts of the labels under `root` that are set to show, in order, joined by "|".
std::string shownText(Gtk::Widget& root) {
    // A label ends the descent and its text comes back even when empty. The visibility of `root`
    // itself is not looked at; hidden widgets are left out only as children, below.
    if (auto* label = dynamic_cast<Gtk::Label*>(&root)) return label->get_text();
    std::string out;
    // Goes depth first in the order of get_children(). An empty text adds neither words nor a
    // separator, so an icon beside the label "Copy" still gives just "Copy". get_visible() is the
    // widget's own flag, not whether it is on screen, so this also works on widgets that are in no
    // window.
    if (auto* container = dynamic_cast<Gtk::Container*>(&root))
        for (Gtk::Widget* child : container->get_children())
            if (child->get_visible())
                if (std::string text = shownText(*child); !text.empty()) out += (out.empty() ? "" : "|") + text;
    return out;
}

// Looks at the style class set on the widget itself, not at the colour it ends up with.
bool hasClass(Gtk::Widget& widget, const char* name) { return widget.get_style_context()->has_class(name); }

// The confirmation dialogs on show.
std::vector<Gtk::MessageDialog*> openDialogs() {
    // list_toplevels() spans the whole process, so a dialog left over from an earlier step would
    // be counted too. The pointers are not owned and hold only as long as the dialogs do.
    std::vector<Gtk::MessageDialog*> found;
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
        if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window); dialog && dialog->get_visible())
            found.push_back(dialog);
    return found;
}

// No token is stored, so nothing is ever sent to this address.
class CommonViewTest : public ::testing::Test, public quillhaven::testing::ClientUnderTest {
protected:
    CommonViewTest() : ClientUnderTest("/apps/developers?tab=webhooks", "http://127.0.0.1:9") {}
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests can build widgets without
        // asking for a display themselves.
        if (!displayReady()) GTEST_SKIP() << "no display";
    }
};

// A clipboard that says no.
class RefusedCopyButton : public ui::CopyButton {
public:
    using CopyButton::CopyButton;

protected:
    // Leaves the clipboard untouched, so a click takes the refusal path whatever the display would
    // have allowed.
    bool writeClipboard(const std::string&) override { return false; }
};

// Three buttons share one CopyMarks, so at most one of them should read "Copied". The test moves
// the mark by clicking, tries a refused copy, lets the mark run out, and finally destroys the
// button that holds it.
TEST_F(CommonViewTest, CopyButtonsShareOneCopiedMarkThatGoesBackToCopy) {
    Gtk::Window window;
    Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
    auto marks = std::make_shared<ui::CopyMarks>();
    // Held here rather than managed by the box, because the end of the test destroys this button
    // while its mark is still timing. The other two are managed and belong to the box.
    auto hostOwned = std::make_unique<ui::CopyButton>(marks, "mail.kilima.co.tz",
                                                      ui::CopyButton::Options{.accessibleName = "Copy MX host"});
    ui::CopyButton* host = hostOwned.get();
    // The mark lasts just 50 ms here, so that the test can wait for it to run out. `host` keeps
    // the default time.
    auto* value =
        Gtk::make_managed<ui::CopyButton>(marks, "v=spf1 include:quillhaven.test ~all",
                                          ui::CopyButton::Options{.accessibleName = "Copy TXT value", .markFor = 50ms});
    auto* refused = Gtk::make_managed<RefusedCopyButton>(
        marks, "secret", ui::CopyButton::Options{.accessibleName = "Copy address", .label = "Copy address"});
    int refusals = 0;
    refused->signalRefused().connect([&] { ++refusals; });
    box.pack_start(*host);
    box.pack_start(*value);
    box.pack_start(*refused);
    window.add(box);
    window.show_all();
    ASSERT_TRUE(runUntil([&] { return window.get_mapped(); }));
    EXPECT_EQ(shownText(*host), "Copy");
    EXPECT_EQ(shownText(*refused), "Copy address");
    EXPECT_FALSE(marks->timing()) << "nothing waits at rest";

    host->clicked();
    EXPECT_EQ(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text(), "mail.kilima.co.tz");
    EXPECT_EQ(shownText(*host), "Copied");
    EXPECT_EQ(host->get_accessible()->get_name(), "Copy MX host");
    // The same image is looked at again after the mark has moved, so this relies on the button
    // keeping its image widget and changing only the class on it.
    auto* check = findFirst<Gtk::Image>(*host);
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(hasClass(*check, "qh-success"));

    value->clicked();  // the mark moves
    EXPECT_EQ(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text(), "v=spf1 include:quillhaven.test ~all");
    EXPECT_EQ(shownText(*host), "Copy");
    EXPECT_FALSE(hasClass(*check, "qh-success"));
    EXPECT_EQ(shownText(*value), "Copied");

    // `value` still holds the mark at this point. A refused copy must not take it away, as the
    // clipboard still has the text of `value`.
    refused->clicked();  // says so, and marks nothing
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(shownText(*refused), "Copy address");
    EXPECT_TRUE(value->copied());

    // Nothing is clicked here: running the main loop lets the timer fire, which puts the label
    // back and leaves no timer behind.
    ASSERT_TRUE(runUntil([&] { return !value->copied(); }));
    EXPECT_EQ(shownText(*value), "Copy");
    EXPECT_FALSE(marks->timing());

    // A button that goes while it reads "Copied" takes its timer with it.
    host->clicked();
    EXPECT_TRUE(marks->timing());
    // No main loop runs between this and the next check, so the timer has to be stopped by the
    // destruction itself. `marks` lives on, as the test holds a share of it too.
    hostOwned.reset();
    EXPECT_FALSE(marks->timing());
    EXPECT_EQ(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text(), "mail.kilima.co.tz")
        << "the clipboard keeps its own copy";
    // Takes the box out while both it and the window are alive; both are locals of this test,
    // destroyed in reverse order of declaration.
    window.remove();
}

// Goes through the ways a user can end the dialog. Only OK counts as a yes; Cancel, Escape and
// closing the dialog each have to arrive as one `false`, not as silence.
TEST_F(CommonViewTest, ConfirmationAsksOverTheWindowWithCancelAsTheDefault) {
    const struct {
        const char* how;
        // Zero is free to serve as the mark for Escape because GTK's own response ids are
        // negative.
        int response;  // 0: press Escape
        bool confirmed;
    } answers[] = {
        {"OK", Gtk::RESPONSE_OK, true},
        {"Cancel", Gtk::RESPONSE_CANCEL, false},
        {"Escape", 0, false},
        {"closed", Gtk::RESPONSE_DELETE_EVENT, false},
    };
    Gtk::Window window;
    Gtk::Button remove("Delete");
    window.add(remove);
    window.show_all();
    // One object asks all four questions in turn, so an answer that left the earlier question open
    // would show up in the next round.
    ui::Confirmation confirmation;
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.how);
        // A list and not a single flag, so that a second answer to the same question would be seen
        // as well.
        std::vector<bool> given;
        confirmation.ask(
            remove, "Delete “Welcome”?", [&](bool confirmed) { given.push_back(confirmed); }, "Email templates");
        // ask() returns before there is an answer, so the dialog has to be waited for. The
        // reference taken next is not used once the answer has been given, since the dialog may be
        // gone by then.
        ASSERT_TRUE(runUntil([&] { return openDialogs().size() == 1 && openDialogs()[0]->get_mapped(); }));
        Gtk::MessageDialog& dialog = *openDialogs()[0];
        EXPECT_EQ(dialog.property_text().get_value(), "Delete “Welcome”?");
        // ask() was handed only the Delete button, so the parent window has to be found from the
        // widget's place in the tree.
        EXPECT_EQ(dialog.get_transient_for(), &window);
        EXPECT_TRUE(dialog.get_modal());
        // Focus and default widget are two separate settings in GTK, and both have to be Cancel:
        // then neither a stray Space nor a stray Enter deletes anything.
        EXPECT_EQ(dialog.get_focus(), dialog.get_widget_for_response(Gtk::RESPONSE_CANCEL));
        Gtk::Widget* fallback = dialog.get_default_widget();
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(dialog.get_response_for_widget(*fallback), Gtk::RESPONSE_CANCEL);
        EXPECT_TRUE(given.empty()) << "nothing is answered before the user does";

        if (answer.response)
            dialog.response(answer.response);
        else
            test::sendKey(dialog, GDK_KEY_Escape, GdkModifierType(0));  // answered once idle
        ASSERT_TRUE(runUntil([&] { return !given.empty(); }));
        EXPECT_EQ(given, std::vector<bool>{answer.confirmed});
        EXPECT_FALSE(confirmation.asking());
        // Lets whatever is still queued run before counting again. An answer given twice, say once
        // for the response and once for the closing, would make the size 2.
        drainLoop();
        EXPECT_TRUE(openDialogs().empty());
        EXPECT_EQ(given.size(), 1u);
    }

    // A screen that goes while it asks takes its question with it, unanswered.
    bool answered = false;
    // This owner is separate from `confirmation` above so that it can be destroyed in the middle
    // of a question. The dialog is counted without running the loop, so ask() has to show it at
    // once.
    auto owner = std::make_unique<ui::Confirmation>();
    owner->ask(remove, "Delete “Welcome”?", [&](bool) { answered = true; });
    ASSERT_EQ(openDialogs().size(), 1u);
    owner.reset();
    drainLoop();
    EXPECT_TRUE(openDialogs().empty());
    EXPECT_FALSE(answered);
    window.remove();
}

// The spinner depends on two things, being busy and being mapped. The test changes one at a time
// to show that neither is enough alone.
TEST_F(CommonViewTest, StatusLinesShowWhatIsSetAndSpinOnlyWhileBusyOnScreen) {
    Gtk::Window window;
    ui::StatusLines lines;
    window.add(lines);
    // Sets the visible flag of the lines while the window is still hidden, so they count as
    // visible but are not mapped.
    lines.show();
    EXPECT_EQ(lines.errorLine().get_accessible()->get_role(), Atk::ROLE_ALERT);
    EXPECT_EQ(lines.successLine().get_accessible()->get_role(), Atk::ROLE_STATUSBAR);
    EXPECT_TRUE(hasClass(lines.successLine(), "qh-success"));

    lines.setBusy(true);  // not on screen yet
    EXPECT_FALSE(lines.spinning());
    window.show();
    ASSERT_TRUE(runUntil([&] { return lines.get_mapped(); }));
    EXPECT_TRUE(lines.spinning());
    // Hiding stops the spinner but not the busy state: when the window is shown again it spins
    // without another setBusy().
    window.hide();
    EXPECT_FALSE(lines.spinning());
    window.show();
    ASSERT_TRUE(runUntil([&] { return lines.spinning(); }));
    // Takes the busy state, the error and the success text together, so ending the work and
    // reporting it is one step.
    lines.set(false, "Could not delete the template.", "");
    EXPECT_FALSE(lines.spinning());
    EXPECT_EQ(shownText(lines), "Could not delete the template.");

    // get_text() gives back the text after any markup is parsed. Had the tags been taken as
    // markup, they would be missing from the result.
    lines.set(false, "", "<b>Template deleted.</b>");  // network text is never markup
    EXPECT_EQ(shownText(lines), "<b>Template deleted.</b>");
    // shownText() passes over empty labels whether they are hidden or not, so hiding the empty
    // error line needs a check of its own.
    EXPECT_FALSE(lines.errorLine().get_visible());
    window.remove();
}

// Needs no window: the texts, sensitivity and signals of the pager can be read from widgets that
// were never shown.
TEST_F(CommonViewTest, PagerCountsPagesAndOffersOnlyTheWaysThatExist) {
    ui::Pager pager;
    int previous = 0, next = 0;
    pager.signalPrevious().connect([&] { ++previous; });
    pager.signalNext().connect([&] { ++next; });
    auto* back = findNamed<Gtk::Button>(pager, "Previous");
    auto* on = findNamed<Gtk::Button>(pager, "Next");
    ASSERT_TRUE(back && on);
    // No pages at all still reads as page 1 of 1 with both ways closed. Otherwise Previous needs a
    // page above 1 and Next a page below the count, so 3 of 3 offers only Previous.
    const struct {
        long page, pages;
        const char* shown;
        bool previous, next;
    } cases[] = {
        {1, 0, "Page 1 of 1|Previous|Next", false, false},
        {1, 3, "Page 1 of 3|Previous|Next", false, true},
        {3, 3, "Page 3 of 3|Previous|Next", true, false},
    };
    for (const auto& c : cases) {
        pager.setPaging({c.page, c.pages});
        EXPECT_EQ(shownText(pager), c.shown);
        EXPECT_EQ(back->get_sensitive(), c.previous) << c.shown;
        EXPECT_EQ(on->get_sensitive(), c.next) << c.shown;
    }
    // The last case left Next insensitive, but clicked() emits the signal directly and does not
    // ask. These calls check which button raises which signal, not what a user could press.
    back->clicked();
    on->clicked();
    on->clicked();
    EXPECT_EQ(previous, 1);
    EXPECT_EQ(next, 2);
}

// A click does not select a tab directly. It changes the route, the router announces that, and
// follow() then makes the strip show the tab named there. Back and links therefore move the strip
// the same way as a click.
TEST_F(CommonViewTest, TabStripFollowsTheRouteAndChoosesThroughIt) {
    const std::vector<ui::TabStrip::Tab> tabs = {
        {"keys", "API keys"}, {"webhooks", "Webhooks"}, {"sandbox", "Sandbox"}, {"sms", "SMS"}};
    for (const auto history : {ui::TabStrip::History::Add, ui::TabStrip::History::Replace}) {
        SCOPED_TRACE(history == ui::TabStrip::History::Add ? "adding history" : "replacing");
        // The extra `q=x` is there to show that choosing a tab changes its own parameter and keeps
        // the rest of the query. The history is measured after this call, since it goes on growing
        // from round to round.
        router.replace("/apps/developers?tab=webhooks&q=x");
        const std::size_t entries = router.history().size();
        ui::TabStrip strip(router, "tab", tabs, history);
        EXPECT_EQ(strip.selected(), "webhooks");
        // The connection made below captures `strip` by reference, and the router outlives it. It
        // has to be cut before the round ends, or the next route change would reach a destroyed
        // strip.
        std::vector<std::string> selected;
        strip.signalSelected().connect([&](const std::string& tab) { selected.push_back(tab); });
        // As the window does for a screen that takes query changes.
        sigc::connection following = router.signalChanged().connect([&] { strip.follow(router.current()); });

        auto* sms = findNamed<Gtk::RadioButton>(strip, "SMS");
        ASSERT_NE(sms, nullptr);
        EXPECT_EQ(sms->get_accessible()->get_role(), Atk::ROLE_PAGE_TAB);
        sms->clicked();
        EXPECT_EQ(router.current().str(), "/apps/developers?tab=sms&q=x");
        EXPECT_EQ(router.history().size(), history == ui::TabStrip::History::Add ? entries + 1 : entries);
        EXPECT_EQ(strip.selected(), "sms");
        // The click goes out to the router and comes back through follow(), yet it must be
        // announced just once.
        EXPECT_EQ(selected, std::vector<std::string>{"sms"});

        router.navigate("/apps/developers?tab=nonsense");  // names no tab: the first one
        EXPECT_EQ(strip.selected(), "keys");
        EXPECT_TRUE(findNamed<Gtk::RadioButton>(strip, "API keys")->get_active());
        router.navigate("/apps/developers?tab=keys&page=2");  // the tab stays: no signal
        // The unknown name fell back to "keys" and announced it. The route after that changed only
        // `page`, so no second "keys" is added.
        EXPECT_EQ(selected, (std::vector<std::string>{"sms", "keys"}));

        // Nobody passes the route on: the strip keeps showing the tab the route names.
        following.disconnect();
        // A clicked radio button turns itself on. As the strip is not told of the new route, it
        // has to turn "API keys" back on, or the buttons and selected() would disagree.
        findNamed<Gtk::RadioButton>(strip, "Sandbox")->clicked();
        EXPECT_EQ(router.current().param("tab"), "sandbox");
        EXPECT_EQ(strip.selected(), "keys");
        EXPECT_TRUE(findNamed<Gtk::RadioButton>(strip, "API keys")->get_active());
    }
}

// Two routes lead to the illustrated page and one to the page with a heading. All come from the
// same view class and share the text and the button.
TEST_F(CommonViewTest, NotFoundAndErrorPagesLeadHome) {
    const struct {
        const char* route;
        const char* heading;  // the error page's; the not-found page has an illustration
    } pages[] = {
        {"/404", nullptr},
        {"/_not-found", nullptr},
        {"/pages/misc/error-page", "4🥴4"},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.route);
        router.replace(page.route);
        // makeScreen() is given no route of its own, so the router has to be on the page before
        // this call.
        std::unique_ptr<Gtk::Widget> screen = host::makeScreen(context);
        ASSERT_NE(dynamic_cast<ui::MissingPageView*>(screen.get()), nullptr);
        const std::string text = shownText(*screen);
        if (page.heading) {
            EXPECT_EQ(text,
                      std::string(page.heading) + "|We couldn't find the page you are looking for|Go back to home");
            // The text compared above would be the same for an ordinary label; the heading role is
            // what lets a screen reader user jump to it.
            EXPECT_NE(findNamed<Gtk::Label>(*screen, page.heading), nullptr);
            EXPECT_EQ(findNamed<Gtk::Label>(*screen, page.heading)->get_accessible()->get_role(), Atk::ROLE_HEADING);
        } else {
            EXPECT_EQ(text, "We couldn't find the page you are looking for|Go back to home");
            // shownText() sees nothing but labels, so the drawing has to be found by its widget
            // type.
            auto* art = findFirst<Gtk::DrawingArea>(*screen);
            ASSERT_NE(art, nullptr);
            int width = 0, height = 0;
            // Reads the size the widget asks for, which is there without any layout. The screen is
            // not put in a window in this test, so an allocated size would say nothing.
            art->get_size_request(width, height);
            EXPECT_GE(height, 160) << "a large illustration";
        }
        auto* home = findNamed<Gtk::Button>(*screen, "Go back to home");
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(home->get_accessible()->get_role(), Atk::ROLE_LINK);
        home->clicked();
        EXPECT_EQ(router.current().str(), "/");
    }
}

// The button has to appear only past 320 px, sit in the corner, and take the page back to the top,
// after which it hides again.
TEST_F(CommonViewTest, SignInRegistrationAndVerificationOfferScrollToTopWhenScrolledDown) {
    const struct {
        const char* route;
        bool tall;  // the failed verification's card is too short to scroll 320 px at any size
    } pages[] = {
        {"/pages/auth/login", true},
        {"/pages/auth/register", true},
        {"/verify-email", false},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.route);
        router.replace(page.route);
        Gtk::Window window;
        std::unique_ptr<Gtk::Widget> screen = host::makeScreen(context);
        window.add(*screen);
        window.resize(640, 200);  // much shorter than the cards
        window.show_all();
        ASSERT_TRUE(runUntil([&] { return screen->get_mapped(); }));
        auto* toTop = findNamed<Gtk::Button>(*screen, "Scroll to top");
        ASSERT_NE(toTop, nullptr);
        // The button's parent holds the scrolled page first and the button over it. If that layout
        // changes, the cast gives null and the assertion below stops the test.
        auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(toTop->get_parent()->get_children().front());
        ASSERT_NE(scroller, nullptr) << "the button floats over the page's scrolled area";
        EXPECT_FALSE(toTop->get_visible());
        if (!page.tall) {
            window.remove();
            continue;
        }
        auto adjustment = scroller->get_vadjustment();
        // Upper minus page size is the furthest the page can scroll, and set_value() clamps to it.
        // Without this wait for the layout, asking for 340 might set less and the button would
        // rightly stay hidden.
        ASSERT_TRUE(runUntil([&] { return adjustment->get_upper() - adjustment->get_page_size() > 340; }));

        // The limit itself does not count. The visibility is checked straight after each
        // set_value(), without running the loop, so the button has to react within the change.
        adjustment->set_value(320);
        EXPECT_FALSE(toTop->get_visible()) << "320 px is not yet more than 320 px";
        adjustment->set_value(340);
        ASSERT_TRUE(toTop->get_visible());
        // At the lower right of the page, 16 px from the right and 32 px from the bottom.
        int x = -1, y = -1;
        // A button that has just become visible has no place yet. Its position can be trusted only
        // once it is mapped and has been given a size.
        ASSERT_TRUE(runUntil([&] {
            return toTop->get_mapped() && toTop->get_allocated_width() > 1 &&
                   toTop->translate_coordinates(*scroller, 0, 0, x, y);
        }));
        // Measured from the far edges of both widgets. With a page 640 wide and a button 40 wide
        // at x = 584, the gap is 640 - (584 + 40) = 16.
        EXPECT_EQ(scroller->get_allocated_width() - (x + toTop->get_allocated_width()), 16);
        EXPECT_EQ(scroller->get_allocated_height() - (y + toTop->get_allocated_height()), 32);

        toTop->clicked();
        // The way back to the top may take several turns of the main loop, so it is waited for.
        // The button is hidden by the same rule as before, as 0 is not above 320.
        ASSERT_TRUE(runUntil([&] { return adjustment->get_value() == 0; }));
        EXPECT_FALSE(toTop->get_visible());
        window.remove();
    }
}

}  // namespace
