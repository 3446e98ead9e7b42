// The views under a display: what a person finds on the templates screen and in the compose
// dialog, by the names assistive technology reads.

#include "ui/mail/templates_view.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "compose_fixture.hpp"
#include "ui/mail/compose_dialog.hpp"
#include "run_loop.hpp"

using namespace quillhaven;
using namespace quillhaven::test;
using namespace quillhaven::ui;

namespace {

// Walks the tree depth first and adds a parent before its children, so matches come out in tree
// order. Widgets that a container does not report as children are not reached.
template <typename T>
void collect(Gtk::Widget& root, std::vector<T*>& out) {
    if (auto* w = dynamic_cast<T*>(&root)) out.push_back(w);
    if (auto* container = dynamic_cast<Gtk::Container*>(&root))
        for (Gtk::Widget* child : container->get_children()) collect(*child, out);
}

// A widget's own visible flag is not enough, since a hidden ancestor hides it too. The walk
// therefore checks each parent up to and including root.
bool shown(Gtk::Widget& widget, Gtk::Widget& root) {
    for (Gtk::Widget* w = &widget; w; w = w->get_parent()) {
        if (!w->get_visible()) return false;
        if (w == &root) break;
    }
    return true;
}

// The widget of type T whose accessible name is `name` and that is on show, or null.
template <typename T>
T* findNamed(Gtk::Widget& root, const std::string& name) {
    // Hidden matches are skipped and the first one on show wins. A null result therefore means
    // either absent or hidden, and the EXPECT_FALSE checks below accept both.
    std::vector<T*> all;
    collect(root, all);
    for (auto* w : all)
        if (w->get_accessible()->get_name() == name && shown(*w, root)) return w;
    return nullptr;
}

// The whole label text must match; a label that merely contains the text does not count.
bool showsText(Gtk::Widget& root, const std::string& text) {
    std::vector<Gtk::Label*> labels;
    collect(root, labels);
    return std::any_of(labels.begin(), labels.end(),
                       [&](Gtk::Label* l) { return l->get_text() == text && shown(*l, root); });
}

// Runs the main loop five times for 30 ms, 150 ms in all, so that size allocation and the layout
// changes it causes can finish before a test looks.
void settleLayout() {
    for (int i = 0; i < 5; ++i) runFor(30);
}

class ViewTest : public ::testing::Test {
protected:
    // Skipping in SetUp also keeps the test body from running, so no widget is created without a
    // display.
    void SetUp() override {
        if (!displayReady()) GTEST_SKIP() << "no display";
        standin().resetFaults();
    }
};

TEST_F(ViewTest, TemplatesScreenListsEditsAndSwitchesLayoutAt1024) {
    Client client;
    Gtk::Window window;
    // The widths 1200 here and 900 below lie on either side of the 1024 in the test's name.
    window.set_default_size(1200, 800);
    TemplatesView view(client.context);
    window.add(view);
    window.show_all();
    // Nothing here calls load: the view starts it by itself, and the rows can be searched for once
    // the model has loaded.
    ASSERT_TRUE(runUntil([&] { return view.model().loaded(); }, 20000));
    settleLayout();

    EXPECT_TRUE(view.sideBySide());
    EXPECT_TRUE(showsText(view, "Saved templates"));
    EXPECT_TRUE(showsText(view, "Create a template"));
    auto* edit = findNamed<Gtk::Button>(view, "Edit Monthly price list");
    ASSERT_TRUE(edit);
    ASSERT_TRUE(findNamed<Gtk::Button>(view, "Delete Monthly price list"));
    edit->clicked();
    EXPECT_TRUE(showsText(view, "Edit template"));
    auto* name = findNamed<Gtk::Entry>(view, "Template name");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->get_text(), "Monthly price list");
    auto* cancel = findNamed<Gtk::Button>(view, "Cancel");
    ASSERT_TRUE(cancel);
    cancel->clicked();
    // The same entry is read again after Cancel, so the editor must clear its fields in place and
    // not rebuild them.
    EXPECT_EQ(name->get_text(), "");
    EXPECT_FALSE(findNamed<Gtk::Button>(view, "Cancel"));

    window.resize(900, 800);
    // A resize takes effect later, through the main loop, so the layout is polled for and not read
    // at once.
    ASSERT_TRUE(runUntil([&] { return !view.sideBySide(); }, 5000));
}

TEST_F(ViewTest, ComposeDialogShowsWhatTheModelHolds) {
    Client client;
    Gtk::Window parent;
    // Declared before the dialog, so the model is destroyed after the dialog that refers to it.
    ComposeModel model(client.context);
    ComposeDialog dialog(parent, model);
    dialog.open();
    runFor(30);

    // No verified sender: the note stands in for the picker.
    EXPECT_TRUE(showsText(dialog, "A verified sending address is required to choose a custom From address."));
    EXPECT_FALSE(findNamed<Gtk::ComboBoxText>(dialog, "Select sending email address"));
    Sender sender;
    sender.id = "4";
    sender.local_part = "sales";
    sender.domain = "kilimacoffee.co.tz";
    model.setSenders({sender});
    // Looked up without running the main loop: the dialog has to follow setSenders at once. The
    // first sender is preselected and shown as local part, @ and domain.
    auto* from = findNamed<Gtk::ComboBoxText>(dialog, "Select sending email address");
    ASSERT_TRUE(from);
    EXPECT_EQ(from->get_active_text(), "sales@kilimacoffee.co.tz");

    // Copies open from the link beside To.
    auto* toggle = findNamed<Gtk::Button>(dialog, "Add Cc or Bcc");
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(findNamed<Gtk::Entry>(dialog, "Cc"));
    toggle->clicked();
    EXPECT_EQ(toggle->get_label(), "Hide Cc/Bcc");
    auto* cc = findNamed<Gtk::Entry>(dialog, "Cc");
    ASSERT_TRUE(cc);
    // Typing in the entry must reach the model directly, with no save or close in between.
    cc->set_text("a@x.tz");
    EXPECT_EQ(model.cc(), "a@x.tz");

    // Template variables appear as fields named after them; scratch hides them again.
    Template t;
    t.id = 2;
    t.name = "Order confirmation";
    t.subject = "Order {{order.id}}";
    // Here order.id occurs only in the subject and first_name only in the body, so finding both
    // fields proves that both texts are searched for variables.
    t.text_body = "Hi {{first_name}} {{ first_name }}";
    model.setTemplates({t});
    model.chooseTemplate(2);
    ASSERT_TRUE(findNamed<Gtk::Entry>(dialog, "order.id"));
    auto* firstName = findNamed<Gtk::Entry>(dialog, "first_name");
    ASSERT_TRUE(firstName);
    firstName->set_text("Nuru");
    EXPECT_EQ(model.variable("first_name"), "Nuru");
    // The subject comes from the chosen template and is locked until the choice is cleared.
    EXPECT_FALSE(findNamed<Gtk::Entry>(dialog, "Subject")->get_sensitive());
    model.chooseTemplate(std::nullopt);
    EXPECT_FALSE(findNamed<Gtk::Entry>(dialog, "order.id"));
    EXPECT_TRUE(findNamed<Gtk::Entry>(dialog, "Subject")->get_sensitive());

    // Each attachment has its own remove button.
    model.setAttachments({ChosenFile("/nowhere/a.txt", "a.txt", 1572864), ChosenFile("/nowhere/b.txt", "b.txt", 10)});
    // 1,572,864 bytes is 1.5 times 1,048,576, so sizes are shown in units of 1024 × 1024 bytes
    // with two decimals.
    EXPECT_TRUE(showsText(dialog, "a.txt · 1.50 MB"));
    auto* remove = findNamed<Gtk::Button>(dialog, "Remove a.txt");
    ASSERT_TRUE(remove);
    remove->clicked();
    // The removal may finish after the click returns, so the test waits for the model's list to
    // shrink before it looks for the buttons.
    ASSERT_TRUE(runUntil([&] { return model.attachments().size() == 1; }, 5000));
    EXPECT_FALSE(findNamed<Gtk::Button>(dialog, "Remove a.txt"));
    EXPECT_TRUE(findNamed<Gtk::Button>(dialog, "Remove b.txt"));

    // Closing only hides it: what was typed stays for the next look.
    dialog.response(Gtk::RESPONSE_DELETE_EVENT);
    EXPECT_FALSE(dialog.get_visible());
    EXPECT_EQ(model.cc(), "a@x.tz");
}

}  // namespace
