// The agent screen under a display: the names assistive technology reads, Enter and Shift+Enter in
// the input, and replies that are drawn as plain text within their share of the list's width.
#include "ui/agent/agent_view.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "display_helpers.hpp"
#include "display_ready.hpp"
#include "fake_server.hpp"
#include "ui/agent/chat_text.hpp"

using namespace quillhaven;
using namespace quillhaven::test;

namespace {

// Walks the tree depth first, adding the root itself before its descendants, so the list is in
// tree order. Labels are appended without clearing `out`. The pointers are borrowed from the
// widget tree and hold only while those widgets live.
void collectLabels(Gtk::Widget& root, std::vector<Gtk::Label*>& out) {
    if (auto* l = dynamic_cast<Gtk::Label*>(&root)) out.push_back(l);
    if (auto* c = dynamic_cast<Gtk::Container*>(&root))
        for (auto* child : c->get_children()) collectLabels(*child, out);
}

// The comparison is exact and the first match in tree order wins; null means there is none. Hidden
// labels match too, so finding one proves that it exists, not that a person can see it. `onShow`
// answers that second question.
Gtk::Label* labelWithText(Gtk::Widget& root, const std::string& text) {
    std::vector<Gtk::Label*> labels;
    collectLabels(root, labels);
    for (auto* l : labels)
        if (l->get_text() == text) return l;
    return nullptr;
}

Gtk::TextView* textViewWithText(Gtk::Widget& root, const std::string& text) {
    // The root is tested before its children, so a text view passed in directly is found as well.
    // The whole buffer must equal `text`; a view that merely contains it doesn't count.
    if (auto* v = dynamic_cast<Gtk::TextView*>(&root); v && v->get_buffer()->get_text() == text) return v;
    if (auto* c = dynamic_cast<Gtk::Container*>(&root))
        for (auto* child : c->get_children())
            if (auto* found = textViewWithText(*child, text)) return found;
    return nullptr;
}

// Only the endpoint is filled in. With no recogniser finder supplied, the voice button stays off
// in the tests that use this setup unchanged.
AgentModel::Setup setupFor(const FakeServer& agent) {
    AgentModel::Setup setup;
    setup.endpoint = agent.baseUrl() + "/chat";
    return setup;
}

// An agent view in a realised window, with its two main controls looked up. The window owns the
// managed view, so `view`, `input` and `send` are borrowed and go with it. Tests declare the
// FakeServer first, so that it outlives the view that talks to it.
struct Shown {
    explicit Shown(FakeServer& agent) : view(Gtk::make_managed<ui::AgentView>(setupFor(agent))) {
        window.set_default_size(1000, 700);
        window.add(*view);
        window.show_all();
        // Pending GTK work is finished before the controls are looked up and the focus is moved.
        drainLoop();
        input = findNamed<Gtk::TextView>(*view, "Ask the Quillhaven Agent");
        send = findNamed<Gtk::Button>(*view, "Send message");
        // Keys are sent to the window, which hands them to the focused widget, so `press` depends
        // on this. The null check lets the constructor finish when the input isn't found; the
        // test's own assertion then reports it.
        if (input) input->grab_focus();
    }
    // Replaces the whole text at once and bypasses key handling, so only `press` exercises the
    // Enter rules.
    void type(const std::string& text) { input->get_buffer()->set_text(text); }
    bool press(guint key, GdkModifierType state = GdkModifierType(0)) { return sendKey(window, key, state); }

    Gtk::Window window;
    ui::AgentView* view;
    Gtk::TextView* input = nullptr;
    Gtk::Button* send = nullptr;
};

TEST(AgentView, ControlsCarryTheirNames) {
    if (!displayReady()) GTEST_SKIP() << "no display";
    FakeServer agent([](const RecordedRequest&) { return Reply{200, R"({"reply": "Sawa"})"}; });
    Shown shown(agent);
    ASSERT_TRUE(shown.input);
    ASSERT_TRUE(shown.send);
    EXPECT_FALSE(shown.send->get_sensitive());  // nothing typed yet
    auto* voice = findNamed<Gtk::Button>(*shown.view, "Start voice input");
    ASSERT_TRUE(voice);
    // An unavailable microphone disables the button but keeps it in place, with the reason as its
    // tooltip.
    EXPECT_FALSE(voice->get_sensitive());
    EXPECT_EQ(voice->get_tooltip_text(), AgentModel::kVoiceUnavailableText);
    EXPECT_TRUE(findNamed<Gtk::Button>(*shown.view, "Read response aloud"));
    EXPECT_TRUE(findNamed<Gtk::Button>(*shown.view, "Documentation"));
    for (const char* question : AgentModel::kSuggestions) {
        auto* chip = findNamed<Gtk::Button>(*shown.view, question);
        ASSERT_TRUE(chip) << question;
        EXPECT_TRUE(chip->is_visible());
    }
    EXPECT_TRUE(labelWithText(*shown.view, "Ready"));
    EXPECT_TRUE(labelWithText(*shown.view, "Your email setup assistant \u00b7 English and Swahili"));
}

TEST(AgentView, EnterSendsAndShiftEnterBreaksTheLine) {
    if (!displayReady()) GTEST_SKIP() << "no display";
    FakeServer agent([](const RecordedRequest&) { return Reply{200, R"({"reply": "Sawa"})"}; });
    Shown shown(agent);
    ASSERT_TRUE(shown.input);
    auto& model = shown.view->model();

    // Enter on a blank input sends nothing.
    shown.type("   ");
    EXPECT_TRUE(shown.press(GDK_KEY_Return));
    drainLoop();
    // The conversation starts with one entry before anyone has written, so a size of 1 means
    // nothing was added.
    EXPECT_EQ(model.conversation().size(), 1u);
    EXPECT_EQ(agent.requests().size(), 0u);

    // Shift+Enter is a line break in the input.
    shown.type("Habari");
    // The cursor goes to the end explicitly, because the break is inserted at the cursor and the
    // expected text has it after the word.
    shown.input->get_buffer()->place_cursor(shown.input->get_buffer()->end());
    shown.press(GDK_KEY_Return, GDK_SHIFT_MASK);
    EXPECT_EQ(shown.input->get_buffer()->get_text(), "Habari\n");
    EXPECT_EQ(model.input(), "Habari\n");
    EXPECT_TRUE(shown.send->get_sensitive());
    EXPECT_EQ(model.conversation().size(), 1u);

    // Enter sends it; the input clears and the suggestions go.
    EXPECT_TRUE(shown.press(GDK_KEY_Return));
    // Checked without running the loop first: the input has to clear during the key press itself,
    // not when the reply arrives.
    EXPECT_EQ(shown.input->get_buffer()->get_text(), "");
    // Three entries are the opening one, the question and the reply.
    ASSERT_TRUE(runUntil([&] { return model.conversation().size() == 3; }));
    drainLoop();
    // The input held "Habari\n" when Enter was pressed, yet the request carries "Habari":
    // surrounding white space is dropped on sending.
    EXPECT_EQ(nlohmann::json::parse(agent.requests().at(0).body)["messages"][1]["content"], "Habari");
    EXPECT_FALSE(findNamed<Gtk::Button>(*shown.view, AgentModel::kSuggestions[0])->is_visible());
}

// A widget's own visible flag stays set while a parent is hidden, so each ancestor up to and
// including `root` is checked. A widget that isn't under `root` counts as not shown.
bool onShow(Gtk::Widget& widget, Gtk::Widget& root) {
    for (Gtk::Widget* w = &widget; w; w = w->get_parent()) {
        if (!w->get_visible()) return false;
        if (w == &root) return true;
    }
    return false;
}

TEST(AgentView, WhileWaitingThinkingShowsAndSendingIsOff) {
    if (!displayReady()) GTEST_SKIP() << "no display";
    FakeServer agent([](const RecordedRequest&) {
        return Reply{200, R"({"reply": "Sawa"})", "application/json", 1500};
    });
    Shown shown(agent);
    // The label exists from the start and is only shown or hidden, so this one pointer serves for
    // the whole test.
    Gtk::Label* thinking = labelWithText(*shown.view, "Thinking\u2026");
    ASSERT_TRUE(thinking);
    EXPECT_FALSE(onShow(*thinking, *shown.view));

    // Clicking a suggestion sends it at once, without passing through the input.
    findNamed<Gtk::Button>(*shown.view, AgentModel::kSuggestions[3])->clicked();
    // With text in the input, the disabled Send button below can only be due to the wait, not to
    // an empty input.
    shown.type("And by phone?");
    drainLoop();
    EXPECT_TRUE(onShow(*thinking, *shown.view));
    EXPECT_FALSE(shown.send->get_sensitive());
    EXPECT_FALSE(findNamed<Gtk::Button>(*shown.view, "Start voice input")->get_sensitive());
    EXPECT_TRUE(labelWithText(*shown.view, AgentModel::kSuggestions[3]));  // the question, in the list

    ASSERT_TRUE(runUntil([&] { return !shown.view->model().waiting(); }));
    drainLoop();
    EXPECT_FALSE(onShow(*thinking, *shown.view));
    EXPECT_TRUE(shown.send->get_sensitive());  // what was typed meanwhile can go now
}

// Starts successfully and never reports any speech, so the view keeps listening until the button
// is pressed again.
class StartingRecogniser : public SpeechRecogniser {
public:
    bool start() override { return true; }
    void stop() override {}
};

TEST(AgentView, TheVoiceButtonNamesWhatItWillDo) {
    if (!displayReady()) GTEST_SKIP() << "no display";
    FakeServer agent([](const RecordedRequest&) { return Reply{200, R"({"reply": "Sawa"})"}; });
    AgentModel::Setup setup = setupFor(agent);
    // The finder accepts any language, which makes the voice button available. `Shown` builds its
    // own setup, so this test assembles its window by hand.
    setup.findRecogniser = [](const std::string&) { return std::make_unique<StartingRecogniser>(); };
    Gtk::Window window;
    auto* view = Gtk::make_managed<ui::AgentView>(std::move(setup));
    window.add(*view);
    window.show_all();
    auto* voice = findNamed<Gtk::Button>(*view, "Start voice input");
    ASSERT_TRUE(voice);
    EXPECT_TRUE(voice->get_sensitive());
    EXPECT_EQ(voice->get_tooltip_text(), "Start voice input");
    voice->clicked();
    // The same button changes its name with its state, so the pointer found earlier is used; a
    // search for the old name would miss it now.
    EXPECT_EQ(voice->get_accessible()->get_name(), "Stop voice input");
    EXPECT_TRUE(labelWithText(*view, "Listening in Swahili or English\u2026"));
    ASSERT_TRUE(voice->get_image());
    // GTK can hide button images, so having an image set isn't enough.
    EXPECT_TRUE(voice->get_image()->get_visible());
    voice->clicked();
    EXPECT_EQ(voice->get_accessible()->get_name(), "Start voice input");
}

TEST(AgentView, RepliesAreDrawnAsPlainTextWithinTheirShare) {
    if (!displayReady()) GTEST_SKIP() << "no display";
    // If this were parsed as markup, the tags would vanish and "&amp;" would become "&", and the
    // search for the exact text would fail.
    const std::string markup = "<b>not bold</b> <span foreground='red'>x</span> &amp;";
    FakeServer agent([&](const RecordedRequest&) {
        // The second line is 102,400 letters without a space, so it offers no ordinary place to
        // wrap and would push a careless layout far too wide.
        return Reply{200, nlohmann::json{{"reply", markup + "\n" + std::string(100 * 1024, 'w')}}.dump()};
    });
    Shown shown(agent);
    shown.view->model().send("Hello");
    ASSERT_TRUE(runUntil([&] { return shown.view->model().conversation().size() == 3; }));
    drainLoop();
    // Short text is a label, long text a text view: both plain text.
    Gtk::Label* first = labelWithText(*shown.view, "Hello");
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->get_use_markup());
    // The expected text goes through the same function as the displayed one, since the drawn text
    // has break opportunities added to the reply.
    const std::string shownText = chat::withBreakOpportunities(markup + "\n" + std::string(100 * 1024, 'w'));
    Gtk::TextView* reply = nullptr;
    // The model can hold the reply before its text view exists, so the widget is waited for
    // separately.
    ASSERT_TRUE(runUntil([&] { return (reply = textViewWithText(*shown.view, shownText)) != nullptr; }));
    EXPECT_FALSE(reply->get_editable());
    // The bubble keeps to its share of the list however long its text.
    const int list = shown.view->get_allocated_width();
    EXPECT_GT(reply->get_allocated_width(), 0);
    // The limit is measured against the width of the whole view: at 1000 pixels the reply may take
    // at most 780.
    EXPECT_LE(reply->get_allocated_width(), list * 0.78);
}

}  // namespace
