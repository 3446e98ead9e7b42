#pragma once
// Small building blocks shared by the screens of this folder.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <string>

#include "ui/common/widgets.hpp"

namespace quillhaven::ui::domainui {

// Wrapping text, set as plain text (never markup).
inline Gtk::Label* text(const std::string& content, const char* styleClass = nullptr) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_text(content);
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_max_width_chars(1);
    if (styleClass) addClass(*label, styleClass);
    return label;
}

// A card's title with an icon in front, announced as a heading.
inline Gtk::Box* cardTitle(const char* icon, const std::string& title) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    if (icon) row->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
    auto* label = text(title, "qh-card-title");
    label->set_hexpand(true);
    setAccessible(*label, title, Atk::ROLE_HEADING);
    row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    return row;
}

inline Gtk::Box* card() {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    addClass(*box, "qh-card");
    addClass(*box, "qh-domains-card");
    return box;
}

// A button with an icon and a text.
inline void decorate(Gtk::Button& button, const char* icon) {
    button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    button.set_always_show_image(true);
}

// A caption tied to its field, which takes the caption as its accessible name.
inline Gtk::Label* caption(const std::string& content, Gtk::Widget& field) {
    auto* label = text(content, "qh-field-caption");
    label->set_mnemonic_widget(field);
    field.get_accessible()->set_name(content);
    return label;
}

void installDomainStyles();

}  // namespace quillhaven::ui::domainui
