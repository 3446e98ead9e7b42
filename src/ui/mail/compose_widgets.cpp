/*
 * Builds the captions, plain labels and multi-line field used on the mail screens. MultiLineField
 * lays a label over a scrolled text view and shows it or hides it from the buffer's changed
 * signal, so typing and setText() both keep it right. The text lives in the view's buffer alone,
 * which text() and setText() read and write directly.
 */
#include "ui/mail/compose_widgets.hpp"


#include "ui/common/widgets.hpp"

namespace quillhaven::ui::mailform {

Gtk::Label* makeText(const std::string& text, const char* styleClass) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_text(text);
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // Wrap to the width the layout gives, instead of asking for the whole text on one line.
    label->set_max_width_chars(1);
    if (styleClass) addClass(*label, styleClass);
    return label;
}

Gtk::Label* makeCaption(const std::string& text, Gtk::Widget& field) {
    auto* label = makeText(text, "qh-field-caption");
    label->set_mnemonic_widget(field);
    field.get_accessible()->set_name(text);
    return label;
}





MultiLineField::MultiLineField(const std::string& placeholder, int minHeight) {
    addClass(*this, "qh-multiline");
    view_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    view_.set_left_margin(8);
    view_.set_right_margin(8);
    view_.set_top_margin(6);
    view_.set_bottom_margin(6);
    // Tab moves the focus on to the next widget instead of putting a tab character in the text.
    view_.set_accepts_tab(false);
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_.set_shadow_type(Gtk::SHADOW_IN);
    scroller_.set_min_content_height(minHeight);
    scroller_.add(view_);
    add(scroller_);

    placeholder_.set_text(placeholder);  // a placeholder such as "<p>…</p>" is text, never markup
    placeholder_.set_xalign(0);
    placeholder_.set_yalign(0);
    placeholder_.set_halign(Gtk::ALIGN_START);
    placeholder_.set_valign(Gtk::ALIGN_START);
    placeholder_.set_margin_start(10);
    placeholder_.set_margin_top(7);
    addClass(placeholder_, "qh-muted");
    // Without this, a show_all() on a parent would reveal the placeholder over text already
    // entered.
    placeholder_.set_no_show_all(true);
    add_overlay(placeholder_);
    // Clicks on the placeholder reach the text view beneath it, so the field still takes the focus
    // there.
    set_overlay_pass_through(placeholder_, true);
    placeholder_.get_accessible()->set_role(Atk::ROLE_INVALID);

    view_.get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &MultiLineField::updatePlaceholder));
    updatePlaceholder();
}

std::string MultiLineField::text() const { return view_.get_buffer()->get_text(true); }

void MultiLineField::setText(const std::string& text) {
    // Setting equal text would still emit the buffer's changed signal and disturb the cursor.
    if (this->text() != text) view_.get_buffer()->set_text(text);
}

void MultiLineField::setEditable(bool editable) {
    view_.set_editable(editable);
    view_.set_cursor_visible(editable);
    set_sensitive(editable);
}

// Counts characters, so a single space or line break already hides the placeholder.
void MultiLineField::updatePlaceholder() { placeholder_.set_visible(view_.get_buffer()->size() == 0); }

void installMailStyles() {
    installScreenStyles("mail_forms.css");
}

}  // namespace quillhaven::ui::mailform
