/*
 * Builds the reply form and keeps it in step with the InboxModel in both directions. Edits pass
 * through onChanged to the model, and render copies the model's text, placeholder, error and
 * button state back into the widgets. The rendering_ flag separates the two paths, so a render
 * does not write to the model. The model is held by reference and must outlive the box.
 */
#include "ui/mail/reply_box.hpp"

#include <gtkmm/separator.h>

#include "ui/common/spell_check.hpp"
#include "ui/common/widgets.hpp"

namespace quillhaven::ui {

ReplyBox::ReplyBox(InboxModel& model) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), model_(model) {
    pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

    // The text, with a placeholder over it while it is empty.
    text_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    // Tab moves the focus on to the next widget instead of typing a tab.
    text_.set_accepts_tab(false);
    text_.set_left_margin(8);
    text_.set_right_margin(8);
    text_.set_top_margin(6);
    text_.set_bottom_margin(6);
    enableSpellChecking(text_);
    text_.get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &ReplyBox::onChanged));
    // Ctrl+Enter sends, as in the compose dialogs of most mail clients.
    text_.signal_key_press_event().connect(
        [this](GdkEventKey* event) {
            // The mask leaves out Caps Lock and Num Lock, which must not block the shortcut; with
            // Shift or Alt also held, the keys do not send.
            const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
            if (mods != GDK_CONTROL_MASK || (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter))
                return false;
            model_.sendReply();
            // Connected to run before the text view's own handler, so returning true also keeps
            // the Enter from adding a line.
            return true;
        },
        false);
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_.set_min_content_height(90);
    scroller_.add(text_);
    addClass(scroller_, "qh-inbox-reply");
    placeholder_.set_xalign(0);
    placeholder_.set_yalign(0);
    placeholder_.set_halign(Gtk::ALIGN_START);
    placeholder_.set_valign(Gtk::ALIGN_START);
    placeholder_.set_margin_start(9);
    placeholder_.set_margin_top(7);
    placeholder_.set_ellipsize(Pango::ELLIPSIZE_END);
    addClass(placeholder_, "qh-muted");
    // Keeps a show_all on a parent from revealing the placeholder over typed text; render and
    // onChanged decide when it shows.
    placeholder_.set_no_show_all(true);
    overlay_.add(scroller_);
    overlay_.add_overlay(placeholder_);
    // Clicks on the placeholder go through to the text field under it.
    overlay_.set_overlay_pass_through(placeholder_, true);
    pack_start(overlay_, Gtk::PACK_SHRINK);

    error_.set_xalign(0);
    error_.set_line_wrap(true);
    error_.set_no_show_all(true);
    addClass(error_, "qh-error");
    setAccessible(error_, "", Atk::ROLE_ALERT);
    pack_start(error_, Gtk::PACK_SHRINK);

    addClass(send_, "qh-primary");
    send_.set_halign(Gtk::ALIGN_END);
    send_.signal_clicked().connect(sigc::mem_fun(model_, &InboxModel::sendReply));
    pack_start(send_, Gtk::PACK_SHRINK);
}

void ReplyBox::render(std::int64_t messageId) {
    // set_text below emits the buffer's change signal before it returns, so the flag must be up
    // first.
    rendering_ = true;
    // A fresh reply per message: the field takes the model's text when the message changes, and
    // when the model has emptied it (a reply went out).
    if (shownFor_ != messageId || (model_.replyText().empty() && !text_.get_buffer()->get_text().empty())) {
        // Reached only for another message, after forget(), or when the model's text is empty and
        // the field's is not. In other renders the field is left alone, which keeps the cursor
        // where the user has it.
        shownFor_ = messageId;
        text_.get_buffer()->set_text(model_.replyText());
    }
    placeholder_.set_text(model_.replyPlaceholder());
    placeholder_.set_visible(text_.get_buffer()->size() == 0);
    setAccessible(text_, model_.replyPlaceholder());
    error_.set_text(model_.replyError());
    error_.get_accessible()->set_name(model_.replyError());
    error_.set_visible(!model_.replyError().empty());
    send_.set_label(model_.replyButtonLabel());
    send_.set_sensitive(model_.replyEnabled());
    // The text cannot be edited while the reply is on its way.
    text_.set_sensitive(!model_.sendingReply());
    rendering_ = false;
}

void ReplyBox::onChanged() {
    placeholder_.set_visible(text_.get_buffer()->size() == 0);
    // The placeholder follows every change, but only those made outside render reach the model.
    if (!rendering_) model_.setReplyText(text_.get_buffer()->get_text());
}

bool ReplyBox::focusText() {
    // A field that is hidden, locked during sending or not on screen cannot usefully take the
    // focus; false tells the caller that it did not move.
    if (!text_.is_visible() || !text_.is_sensitive() || !text_.get_mapped()) return false;
    text_.grab_focus();
    return true;
}

}  // namespace quillhaven::ui
