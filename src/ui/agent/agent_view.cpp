/*
 * Draws the help-agent chat from an AgentModel and turns clicks and keys into calls on it. Control
 * runs in a circle: a handler calls the model, the model's change signal runs render, and render
 * copies the model's state back into the widgets. Message bubbles are appended once and kept,
 * while the other parts are set again on each pass. Two flags steer this: syncing_ keeps render's
 * own text writes from going back to the model, and followEnd_ decides whether the list moves to
 * its end.
 */
#include "ui/agent/agent_view.hpp"

#include <gdk/gdkkeysyms.h>
#include <giomm/themedicon.h>
#include <gtkmm/flowboxchild.h>
#include <sigc++/adaptors/track_obj.h>

#include <quillhaven/settings.hpp>

#include "ui/agent/agent_avatar.hpp"
#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

// Builds the widget tree, connects the handlers, and only then renders once, so the first frame
// already shows the model's starting state.
AgentView::AgentView(AgentModel::Setup setup)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      model_(std::move(setup)),
      documentation_(_("Documentation")),
      heading_(_("Quillhaven Agent"), _("Get help with sending, receiving, DNS, developer integrations, and billing."),
               &documentation_),
      card_(Gtk::ORIENTATION_VERTICAL, 0),
      split_(Gtk::ORIENTATION_VERTICAL),
      upper_(Gtk::ORIENTATION_VERTICAL, 0),
      list_(Gtk::ORIENTATION_VERTICAL, 12),
      messages_(Gtk::ORIENTATION_VERTICAL, 14),
      thinking_(Gtk::ORIENTATION_HORIZONTAL, 6),
      inputRow_(Gtk::ORIENTATION_HORIZONTAL, 8),
      errorRow_(Gtk::ORIENTATION_HORIZONTAL, 0),
      dismiss_(_("Dismiss")) {
    // Beside the theme sheet: bubbles, chips and the input have shapes of their own.
    installScreenStyles("agent.css", GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    addClass(*this, "qh-agent");

    documentation_.set_image_from_icon_name("web-browser-symbolic", Gtk::ICON_SIZE_BUTTON);
    documentation_.set_always_show_image(true);
    documentation_.set_image_position(Gtk::POS_RIGHT);
    addClass(documentation_, "qh-outline");
    pack_start(heading_, Gtk::PACK_SHRINK);

    // The chat card fills the rest of the screen.
    addClass(card_, "qh-card");
    addClass(card_, "qh-agent-card");
    buildHeaderStrip();

    messages_.set_valign(Gtk::ALIGN_START);
    list_.pack_start(messages_, Gtk::PACK_SHRINK);
    sparkle_.set_from_icon_name("starred-symbolic", Gtk::ICON_SIZE_BUTTON);
    addClass(sparkle_, "qh-agent-sparkle");
    thinking_.pack_start(sparkle_, Gtk::PACK_SHRINK);
    auto* thinkingText = Gtk::make_managed<Gtk::Label>(_("Thinking\u2026"));
    addClass(*thinkingText, "qh-muted");
    thinking_.pack_start(*thinkingText, Gtk::PACK_SHRINK);
    thinking_.get_accessible()->set_role(Atk::ROLE_STATUSBAR);
    thinking_.get_accessible()->set_name(_("Thinking\u2026"));
    // The constructor ends with show_all_children, which would reveal this row with no question
    // waiting. Because the row is left out of that call, its label and icon are shown one by one
    // here, and render switches the row itself.
    thinking_.set_no_show_all(true);
    thinkingText->show();
    sparkle_.show();
    list_.pack_start(thinking_, Gtk::PACK_SHRINK);
    addClass(list_, "qh-agent-list");
    // With no horizontal scrolling, the list is held to the scroller's width and long messages
    // have to wrap.
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_.add(list_);
    scroller_.set_vexpand(true);
    upper_.pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

    suggestions_.set_selection_mode(Gtk::SELECTION_NONE);
    suggestions_.set_max_children_per_line(4);
    suggestions_.set_column_spacing(8);
    suggestions_.set_row_spacing(8);
    suggestions_.set_homogeneous(false);
    addClass(suggestions_, "qh-agent-suggestions");
    // A chosen question is sent as it is shown.
    for (const char* suggestion : AgentModel::kSuggestions) {
        const std::string question = _(suggestion);
        auto* chip = Gtk::make_managed<Gtk::Button>(question);
        addClass(*chip, "qh-agent-chip");
        chip->set_halign(Gtk::ALIGN_START);
        // The slot keeps its own copy of the translated question, and track_obj drops the slot
        // when the view is destroyed, so `this` cannot dangle in it.
        chip->signal_clicked().connect(sigc::track_obj([this, question] { model_.send(question); }, *this));
        suggestions_.add(*chip);
        // A flow box wraps each child in a FlowBoxChild that takes keyboard focus itself. Turning
        // that off leaves one Tab stop per chip, the button.
        if (auto* holder = dynamic_cast<Gtk::FlowBoxChild*>(chip->get_parent())) holder->set_can_focus(false);
    }
    suggestions_.set_no_show_all(true);
    upper_.pack_start(suggestions_, Gtk::PACK_SHRINK);

    // The upper pane takes the extra height when the window grows, and neither pane can be dragged
    // below its minimum size.
    split_.pack1(upper_, true, false);
    buildInputRow();
    split_.pack2(inputRow_, false, false);
    card_.pack_start(split_, Gtk::PACK_EXPAND_WIDGET);
    pack_start(card_, Gtk::PACK_EXPAND_WIDGET);

    // The error line under the card, with its "Dismiss".
    error_.set_xalign(0);
    error_.set_line_wrap(true);
    error_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    addClass(error_, "qh-error");
    error_.get_accessible()->set_role(Atk::ROLE_ALERT);
    errorRow_.pack_start(error_, Gtk::PACK_SHRINK);
    dismiss_.set_relief(Gtk::RELIEF_NONE);
    addClass(dismiss_, "qh-agent-dismiss");
    errorRow_.pack_start(dismiss_, Gtk::PACK_SHRINK);
    errorRow_.set_no_show_all(true);
    error_.show();
    dismiss_.show();
    pack_start(errorRow_, Gtk::PACK_SHRINK);

    documentation_.signal_clicked().connect(sigc::mem_fun(*this, &AgentView::openDocumentation));
    dismiss_.signal_clicked().connect(sigc::mem_fun(model_, &AgentModel::dismissError));
    // A new bubble has no height yet when render runs, so scrolling there reaches only the old
    // end. The adjustment signals a change once layout has given the list its new height, and this
    // second call then reaches the real end.
    scroller_.get_vadjustment()->signal_changed().connect(sigc::mem_fun(*this, &AgentView::scrollToEnd));
    // Once the person scrolls, the list stays where they put it until something new arrives.
    scroller_.signal_scroll_event().connect(
        sigc::track_obj([this](GdkEventScroll*) { return followEnd_ = false; }, *this), false);
    changed_ = model_.signalChanged().connect(sigc::mem_fun(*this, &AgentView::render));

    // This order matters: render settles which optional rows are visible, and show_all_children
    // then skips those marked no_show_all.
    render();
    show_all_children();
}

AgentView::~AgentView() {
    // Disconnected first, so that a change signalled while the reading is being stopped does not
    // run render on a view that is being destroyed.
    changed_.disconnect();
    model_.stopSpeaking();
}

// Must run before split_ is packed, since the card stacks its children in packing order. No part
// of the strip is kept in a member, so render leaves it as built, the state pill included.
void AgentView::buildHeaderStrip() {
    auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    addClass(*strip, "qh-agent-header");
    strip->pack_start(*Gtk::make_managed<AgentAvatar>(40), Gtk::PACK_SHRINK);
    auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    names->set_valign(Gtk::ALIGN_CENTER);
    auto* name = Gtk::make_managed<Gtk::Label>(_("Quillhaven Agent"));
    name->set_xalign(0);
    addClass(*name, "qh-agent-name");
    names->pack_start(*name, Gtk::PACK_SHRINK);
    auto* about = makeOneLineLabel(_("Your email setup assistant \u00b7 English and Swahili"));
    addClass(*about, "qh-muted");
    names->pack_start(*about, Gtk::PACK_SHRINK);
    strip->pack_start(*names, Gtk::PACK_EXPAND_WIDGET);
    auto* pill = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    pill->set_valign(Gtk::ALIGN_CENTER);
    addClass(*pill, "qh-agent-ready");
    auto* dot = Gtk::make_managed<Gtk::Box>();
    dot->set_valign(Gtk::ALIGN_CENTER);
    addClass(*dot, "qh-agent-dot");
    pill->pack_start(*dot, Gtk::PACK_SHRINK);
    // TRANSLATORS: the agent's state, in a small pill beside its name.
    pill->pack_start(*Gtk::make_managed<Gtk::Label>(C_("agent state", "Ready")), Gtk::PACK_SHRINK);
    strip->pack_end(*pill, Gtk::PACK_SHRINK);
    card_.pack_start(*strip, Gtk::PACK_SHRINK);
}

// Fills inputRow_ but leaves placing it to the constructor, which packs it as the lower pane.
void AgentView::buildInputRow() {
    addClass(inputRow_, "qh-agent-input-row");
    input_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    // Tab moves on to the buttons instead of typing a tab character, so the keyboard can leave the
    // input.
    input_.set_accepts_tab(false);
    input_.set_top_margin(8);
    input_.set_bottom_margin(8);
    input_.set_left_margin(10);
    input_.set_right_margin(10);
    addClass(input_, "qh-agent-input");
    setAccessible(input_, _("Ask the Quillhaven Agent"));
    inputScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    inputScroller_.set_min_content_height(56);
    inputScroller_.set_shadow_type(Gtk::SHADOW_NONE);
    inputScroller_.add(input_);
    inputOverlay_.add(inputScroller_);
    placeholder_.set_xalign(0);
    placeholder_.set_yalign(0);
    placeholder_.set_halign(Gtk::ALIGN_START);
    placeholder_.set_valign(Gtk::ALIGN_START);
    // Gtk::TextView has no placeholder of its own here, so a label lies over it. These margins
    // follow the text view's 10 and 8 pixel margins; change them together, or the hint no longer
    // sits where typing starts.
    placeholder_.set_margin_start(12);
    placeholder_.set_margin_top(9);
    addClass(placeholder_, "qh-muted");
    inputOverlay_.add_overlay(placeholder_);
    // Lets clicks on the hint through to the text view below, which would otherwise not get the
    // focus from them.
    inputOverlay_.set_overlay_pass_through(placeholder_, true);
    inputRow_.pack_start(inputOverlay_, Gtk::PACK_EXPAND_WIDGET);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    buttons->set_valign(Gtk::ALIGN_END);
    addClass(voice_, "qh-outline");
    addClass(voice_, "qh-agent-icon-button");
    buttons->pack_start(voice_, Gtk::PACK_SHRINK);
    send_.set_image_from_icon_name("document-send-symbolic", Gtk::ICON_SIZE_BUTTON);
    addClass(send_, "suggested-action");
    addClass(send_, "qh-agent-icon-button");
    setAccessible(send_, _("Send message"));
    send_.set_tooltip_text(_("Send message"));
    buttons->pack_start(send_, Gtk::PACK_SHRINK);
    inputRow_.pack_start(*buttons, Gtk::PACK_SHRINK);

    // The false connects this ahead of the text view's own handler, which would otherwise insert
    // the line break before onInputKey could claim the key.
    input_.signal_key_press_event().connect(sigc::mem_fun(*this, &AgentView::onInputKey), false);
    input_.get_buffer()->signal_changed().connect(sigc::track_obj(
        [this] {
            // Setting the buffer from render fires this signal too. Without the check, the model
            // would be handed its own text back, and possibly the empty text between the removal
            // and the insertion.
            if (!syncing_) model_.setInput(input_.get_buffer()->get_text());
        },
        *this));
    voice_.signal_clicked().connect(sigc::mem_fun(model_, &AgentModel::toggleVoice));
    send_.signal_clicked().connect(sigc::track_obj(
        [this] {
            model_.sendButton();
            // Clicking moves the focus to the button; this returns it so that the next question
            // can be typed straight away.
            input_.grab_focus();
        },
        *this));
}

// Returning true ends the handling of the key, even when the model declines to send, so Enter
// without Shift never adds a line break. Returning false passes the key on to the text view.
bool AgentView::onInputKey(GdkEventKey* event) {
    const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
    if (!enter || (event->state & GDK_SHIFT_MASK)) return false;  // Shift+Enter: a line break
    model_.sendInput();
    return true;
}

// A failed launch is reported through the model, so it can appear in the error line that render
// fills from errorText. The GError belongs to the caller and is freed before that.
void AgentView::openDocumentation() {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(settings::kDocsUrl, nullptr, &error)) {
        g_clear_error(&error);
        model_.documentationFailed();
    }
}

// Reads the whole state again, so whoever signals a change need not say what changed. Messages go
// first because a new bubble sets followEnd_, which the last step acts on.
void AgentView::render() {
    renderMessages();

    const bool waiting = model_.waiting();
    thinking_.set_visible(waiting);
    setClass(sparkle_, "qh-agent-pulsing", waiting);  // animates only while a question waits
    // The "Thinking" row appearing or going away also counts as something new, so the list follows
    // its end again even if the person had scrolled up. Comparing with the last shown value keeps
    // other changes, such as typing, from pulling the list down.
    if (waiting != waitingShown_) {
        waitingShown_ = waiting;
        followEnd_ = true;
    }
    suggestions_.set_visible(model_.showSuggestions());
    // no_show_all on the flow box also kept the constructor's show_all_children away from the
    // chips, so they are shown here.
    if (model_.showSuggestions()) suggestions_.show_all_children();

    // While the person types, the model already holds the same text and nothing is written.
    // Setting it anyway would move the cursor on each key; a write happens only when the model
    // changed the text itself, as when it clears the input.
    if (input_.get_buffer()->get_text() != model_.input()) {
        syncing_ = true;
        input_.get_buffer()->set_text(model_.input());
        syncing_ = false;
    }
    placeholder_.set_text(model_.placeholder());
    placeholder_.set_visible(model_.input().empty());

    voice_.set_sensitive(model_.voiceEnabled());
    // The image is rebuilt only when the state flips. The flag starts as false, the same as a
    // model that is not listening, so the missing image is what makes the first render create one.
    if (model_.listening() != voiceIconListening_ || !voice_.get_image()) {
        voiceIconListening_ = model_.listening();
        // The crossed-out microphone where the icon theme has one.
        const char* listening[] = {"microphone-disabled-symbolic", "microphone-sensitivity-muted-symbolic",
                                   "media-playback-stop-symbolic", nullptr};
        const char* idle[] = {"audio-input-microphone-symbolic", nullptr};
        // The theme is asked for the names in order and the first one it has is used. The -1 means
        // the array ends at its nullptr. Glib::wrap takes over the new reference, so nothing is
        // released here.
        GIcon* icon = g_themed_icon_new_from_names(const_cast<char**>(voiceIconListening_ ? listening : idle), -1);
        auto* image = Gtk::make_managed<Gtk::Image>(Glib::wrap(icon), Gtk::ICON_SIZE_BUTTON);
        image->show();
        voice_.set_image(*image);
    }
    setAccessible(voice_, model_.voiceLabel());
    voice_.set_tooltip_text(model_.voiceAvailable() ? model_.voiceLabel() : _(AgentModel::kVoiceUnavailableText));
    send_.set_sensitive(model_.canSend());

    error_.set_text(model_.errorText());
    errorRow_.set_visible(!model_.errorText().empty());
    if (followEnd_) scrollToEnd();
}

void AgentView::renderMessages() {
    const auto& conversation = model_.conversation();
    // The conversation only grows while the screen is shown: new messages are appended.
    for (std::size_t i = bubbles_.size(); i < conversation.size(); ++i) {
        // Starts at the number of bubbles already made: with 1 bubble and 3 messages, it builds
        // those at 1 and 2. The index captured for "Listen" stays right only while messages are
        // neither removed nor reordered.
        auto* bubble = Gtk::make_managed<ChatBubble>(conversation[i].role, conversation[i].content);
        if (auto* listen = bubble->listenButton())
            listen->signal_clicked().connect(sigc::track_obj([this, i] { model_.listen(i); }, *this));
        messages_.pack_start(*bubble, Gtk::PACK_SHRINK);
        bubble->show_all();
        bubbles_.push_back(bubble);
        followEnd_ = true;
    }
    const auto speaking = model_.speaking();
    // An empty optional equals no index, so the mark is cleared from all bubbles when nothing is
    // being read.
    for (std::size_t i = 0; i < bubbles_.size(); ++i) bubbles_[i]->setSpeaking(speaking == i);
}

// Runs from render and from the adjustment's change signal; the check keeps a resize from moving a
// list the person has scrolled.
void AgentView::scrollToEnd() {
    if (!followEnd_) return;
    auto adjustment = scroller_.get_vadjustment();
    // The value is the top edge of the visible part: with an upper of 900 and a page of 300, the
    // end is at 600.
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
}

}  // namespace quillhaven::ui
