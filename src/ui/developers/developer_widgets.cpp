/*
 * Builds the widgets shared by the developer tabs and looks after the secrets they show. The
 * builders return managed widgets, so the container they are packed into takes them over. They
 * rest on each other: code() adapts text(), while card(), field() and secretBox() assemble labels
 * and controls around it. clear() empties a box before it is filled again.
 */
#include "ui/developers/developer_widgets.hpp"

#include <gtkmm/clipboard.h>

#include "ui/common/copy_button.hpp"

namespace quillhaven::ui::devui {

Gtk::Label* text(const std::string& content, const char* styleClass) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_text(content);
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // A tiny natural width stops long text from widening the window; with hexpand the label takes
    // the width it is given and wraps there.
    label->set_max_width_chars(1);
    label->set_hexpand(true);
    if (styleClass) addClass(*label, styleClass);
    return label;
}

Gtk::Label* code(const std::string& content, const char* styleClass) {
    auto* label = text(content, styleClass);
    // Replaces the word-based wrapping from text(), since keys and similar strings may have no
    // spaces to break at.
    label->set_line_wrap_mode(Pango::WRAP_CHAR);
    label->set_selectable(true);
    return label;
}

// A null icon, an empty description or a null headerAction is left out, without an empty slot in
// its place.
Gtk::Box* card(const char* icon, const std::string& title, const std::string& description, Gtk::Widget* headerAction) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    addClass(*box, "qh-card");
    addClass(*box, "qh-dev-card");
    auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    if (icon) titleRow->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
    auto* heading = text(title, "qh-card-title");
    setAccessible(*heading, title, Atk::ROLE_HEADING);
    titleRow->pack_start(*heading, Gtk::PACK_EXPAND_WIDGET);
    texts->pack_start(*titleRow, Gtk::PACK_SHRINK);
    if (!description.empty()) texts->pack_start(*text(description, "qh-muted"), Gtk::PACK_SHRINK);
    head->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    if (headerAction) {
        // Keeps the action level with the title when the description runs over several lines.
        headerAction->set_valign(Gtk::ALIGN_START);
        head->pack_start(*headerAction, Gtk::PACK_SHRINK);
    }
    box->pack_start(*head, Gtk::PACK_SHRINK);
    return box;
}

Gtk::Button* button(const std::string& label, const char* icon) {
    auto* b = Gtk::make_managed<Gtk::Button>(label);
    if (icon) {
        b->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
        b->set_always_show_image(true);
    }
    b->set_valign(Gtk::ALIGN_CENTER);
    return b;
}

Gtk::Box* field(const std::string& caption, Gtk::Widget& control) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    auto* label = text(caption, "qh-field-caption");
    // Ties the caption to the control, so a mnemonic on the label would focus it.
    label->set_mnemonic_widget(control);
    control.get_accessible()->set_name(caption);
    box->pack_start(*label, Gtk::PACK_SHRINK);
    box->pack_start(control, Gtk::PACK_SHRINK);
    return box;
}

// An empty heading adds no caption row. The copy button receives the same secret that the label
// displays.
Gtk::Box* secretBox(const std::string& heading, const std::string& secret, const std::string& copyName,
                    std::shared_ptr<CopyMarks> marks, const std::string& copyLabel) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    addClass(*box, "qh-dev-secret");
    if (!heading.empty()) box->pack_start(*text(heading, "qh-field-caption"), Gtk::PACK_SHRINK);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*code(secret), Gtk::PACK_EXPAND_WIDGET);
    auto* copy = Gtk::make_managed<CopyButton>(
        std::move(marks), secret, CopyButton::Options{copyName, std::chrono::milliseconds(1500), copyLabel});
    copy->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*copy, Gtk::PACK_SHRINK);
    box->pack_start(*row, Gtk::PACK_SHRINK);
    return box;
}

void clear(Gtk::Box& box) {
    // get_children() returns a separate list, so deleting a child, which also removes it from the
    // box, does not disturb the loop.
    for (Gtk::Widget* child : box.get_children()) delete child;
}

void forgetOnClipboard(const std::string& secret) {
    auto clipboard = Gtk::Clipboard::get();
    // The text arrives asynchronously, possibly after this function has returned, so the callback
    // holds its own copies of the secret and the clipboard handle. Comparing on arrival leaves
    // anything else the user has copied alone.
    clipboard->request_text([clipboard, secret](const Glib::ustring& held) {
        if (held.raw() == secret) clipboard->set_text("");
    });
}

void installDeveloperStyles() { installScreenStyles("developers.css"); }

}  // namespace quillhaven::ui::devui
