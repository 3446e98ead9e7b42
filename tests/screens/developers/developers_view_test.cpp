// The developer tools screen under a display: the tab bar in the route, the key shown once, and
// the controls a person finds by their accessible names.
#include "ui/developers/developers_view.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/window.h>

#include <memory>
#include <vector>

#include "developers_fixture.hpp"
#include "display_helpers.hpp"
#include "display_ready.hpp"

using namespace quillhaven;
using namespace quillhaven::test;

namespace {

// Walks the tree depth first and adds each label before its children. The root itself is tested
// too, and a label inside a button is reached because a button is a container. Results are
// appended to what `out` already holds, and the pointers are good only while the widgets live.
void collectLabels(Gtk::Widget& root, std::vector<Gtk::Label*>& out) {
    if (auto* l = dynamic_cast<Gtk::Label*>(&root)) out.push_back(l);
    if (auto* c = dynamic_cast<Gtk::Container*>(&root))
        for (auto* child : c->get_children()) collectLabels(*child, out);
}

bool showsText(Gtk::Widget& root, const std::string& text) {
    std::vector<Gtk::Label*> labels;
    collectLabels(root, labels);
    for (auto* l : labels) {
        // The whole text has to match, so a label that merely contains the words does not count.
        if (l->get_text() != text) continue;
        // Drawable means visible and mapped, so a label on a hidden page is passed over. The
        // search then goes on, as another label may carry the same text on screen.
        if (l->get_is_drawable()) return true;
    }
    return false;
}

class DevelopersViewTest : public DevelopersScreenTest {
protected:
    // The screen in a window, following its route's query as the main window does.
    ui::DevelopersView* show(const std::string& route) {
        // The route is set before the handler below is connected, so this first change does not
        // reach the view through takeQuery(); only later ones do.
        client->router.replace(route);
        window = std::make_unique<Gtk::Window>();
        // Managed, so the window owns the screen once it is added. `view` is a borrowed pointer
        // that dies with the window.
        view = Gtk::make_managed<ui::DevelopersView>(client->context);
        follow = client->router.signalChanged().connect([this] { view->takeQuery(client->router.current()); });
        window->add(*view);
        window->show_all();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(runUntil([&] { return !view->model().busy(); }));
        drainLoop();
        return view;
    }
    void TearDown() override {
        // Cut first, because the handler dereferences `view`. After a skipped test show() never
        // ran, and disconnecting an empty connection or resetting a null window does nothing.
        follow.disconnect();
        window.reset();  // the screen goes before the client it uses
        view = nullptr;
        DevelopersScreenTest::TearDown();
    }
    std::unique_ptr<Gtk::Window> window;
    ui::DevelopersView* view = nullptr;
    sigc::connection follow;
};

TEST_F(DevelopersViewTest, TabsLiveInTheRouteAndTheKeyIsShownUntilAnotherTab) {
    if (!displayReady()) GTEST_SKIP() << "no display";
    show("/apps/developers?tab=keys");
    EXPECT_TRUE(showsText(*view, "No API keys yet."));
    auto* name = findNamed<Gtk::Entry>(*view, "Key name");
    auto* create = findNamed<Gtk::Button>(*view, "Create key");
    // The pointers are checked together here, since the lines below dereference them and a missing
    // control would otherwise crash the test.
    ASSERT_TRUE(name && create && findNamed<Gtk::ComboBoxText>(*view, "API key expiration"));
    EXPECT_FALSE(create->get_sensitive());
    name->set_text("Staging");
    EXPECT_TRUE(create->get_sensitive());
    create->clicked();
    // Waits for the key and for the model to be idle, so that the labels are read after the whole
    // step has ended.
    ASSERT_TRUE(runUntil([&] { return !view->model().newKey().empty() && !view->model().busy(); }));
    drainLoop();
    EXPECT_NE(findNamed<Gtk::Button>(*view, "Copy API key"), nullptr);
    EXPECT_TRUE(showsText(*view, view->model().newKey()));
    EXPECT_TRUE(showsText(*view, "API key created."));
    // Copied now, because the last checks look for this very text after the tab has changed twice.
    const std::string key = view->model().newKey();

    auto* sandbox = findNamed<Gtk::RadioButton>(*view, "Sandbox");
    ASSERT_TRUE(sandbox);
    // Taken just before the click: a replaced entry leaves the size as it was, a pushed one would
    // make it grow by one.
    const auto entries = client->router.history().size();
    sandbox->clicked();
    EXPECT_EQ(client->router.current().str(), "/apps/developers?tab=sandbox");
    EXPECT_EQ(client->router.history().size(), entries) << "the tab replaces the history entry";
    EXPECT_EQ(view->model().tab(), "sandbox");
    ASSERT_TRUE(runUntil([&] { return !view->model().busy(); }));
    drainLoop();
    EXPECT_TRUE(showsText(*view, "No sandbox messages received."));
    EXPECT_NE(findNamed<Gtk::Button>(*view, "Regenerate SMTP credentials"), nullptr);

    // Comes back through the router instead of a click, so the tab change has to travel through
    // the handler that show() connected.
    client->router.replace("/apps/developers?tab=keys");
    ASSERT_TRUE(runUntil([&] { return !view->model().busy(); }));
    drainLoop();
    EXPECT_EQ(view->model().tab(), "keys");
    // The keys tab is open again, yet the key and its copy button must be gone.
    EXPECT_FALSE(showsText(*view, key));
    EXPECT_EQ(findNamed<Gtk::Button>(*view, "Copy API key"), nullptr);
}

TEST_F(DevelopersViewTest, TheWebhookFormWaitsForAnAbsoluteUrlAndASecret) {
    if (!displayReady()) GTEST_SKIP() << "no display";
    show("/apps/developers?tab=webhooks");
    auto* url = findNamed<Gtk::Entry>(*view, "Endpoint URL");
    auto* secret = findNamed<Gtk::Entry>(*view, "Signing secret");
    auto* add = findNamed<Gtk::Button>(*view, "Add webhook");
    ASSERT_TRUE(url && secret && add && findNamed<Gtk::ComboBoxText>(*view, "Receiving address"));
    EXPECT_TRUE(secret->get_visibility()) << "the signing secret is typed in the clear";
    EXPECT_TRUE(showsText(*view, "No webhooks for this receiving address."));
    EXPECT_TRUE(showsText(*view, "Trigger delivery for a recent message"));
    url->set_text("hooks.example.com/quillhaven-hook");
    secret->set_text("s");
    EXPECT_FALSE(add->get_sensitive());
    url->set_text("https://hooks.example.com/quillhaven-hook");
    EXPECT_TRUE(add->get_sensitive());
    auto* trigger = findNamed<Gtk::Button>(*view, "Trigger");
    ASSERT_TRUE(trigger);
    EXPECT_FALSE(trigger->get_sensitive()) << "no webhook yet";
    add->clicked();
    ASSERT_TRUE(runUntil([&] { return view->model().webhooks().size() == 1 && !view->model().busy(); }));
    drainLoop();
    EXPECT_EQ(secret->get_text(), "");
    EXPECT_TRUE(showsText(*view, "https://hooks.example.com/quillhaven-hook"));
    // The button is looked up again instead of using `trigger`, so the check holds even if adding
    // a webhook rebuilt that part of the screen.
    EXPECT_TRUE(findNamed<Gtk::Button>(*view, "Trigger")->get_sensitive());
}

}  // namespace
