/*
 * Builds the widgets the auth screens have in common and gives them their style classes and
 * accessible names. Widgets made here are managed, so the container they are packed into owns them
 * and callers hold plain pointers. None of them knows a model: the screens connect the signals and
 * pass state in.
 */
#include "ui/auth/auth_widgets.hpp"


#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

AuthPage::AuthPage() : toTop_(scroller_) {
    installScreenStyles("auth.css", GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // With horizontal scrolling off, the card's minimum width becomes the page's minimum, while
    // tall content scrolls.
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    addClass(*this, "qh-auth");
    card_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    addClass(*card_, "qh-card");
    addClass(*card_, "qh-auth-card");
    card_->set_halign(Gtk::ALIGN_CENTER);
    card_->set_valign(Gtk::ALIGN_CENTER);
    card_->set_size_request(420, -1);
    card_->set_margin_top(32);
    card_->set_margin_bottom(32);
    scroller_.add(*card_);
    add(scroller_);
    add_overlay(toTop_);
}

Gtk::Button* makeBrandLink() {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_relief(Gtk::RELIEF_NONE);
    button->set_halign(Gtk::ALIGN_CENTER);
    addClass(*button, "qh-auth-brand");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    auto* logo = Gtk::make_managed<Gtk::Image>(packagedImage("logo.png", 40, 40));
    auto* name = makeLabel("Quillhaven", "qh-auth-brand-name");
    row->pack_start(*logo, Gtk::PACK_SHRINK);
    row->pack_start(*name, Gtk::PACK_SHRINK);
    button->add(*row);
    setAccessible(*button, _("Quillhaven home"), Atk::ROLE_LINK);
    return button;
}

Gtk::Label* makeLabel(const std::string& text, const char* styleClass) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0.0);
    label->set_line_wrap(true);
    // Caps the natural width, so a long text wraps instead of widening the card.
    label->set_max_width_chars(48);
    if (styleClass) addClass(*label, styleClass);
    return label;
}

Gtk::Label* makeFieldLabel(const std::string& text, Gtk::Widget& field) {
    auto* label = makeLabel(text, "qh-field-label");
    label->set_mnemonic_widget(field);
    return label;
}




// Takes the toggle's name and icon from the caller, so they must be passed to match the
// visibility.
void PasswordField::show(bool visible, const std::string& toggleName, const std::string& iconName) {
    entry->set_visibility(visible);
    icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
    toggle->set_tooltip_text(toggleName);
    setAccessible(*toggle, toggleName);
}

PasswordField makePasswordField() {
    // The toggle has neither icon nor accessible name until show() is called, so a screen calls it
    // once before display.
    PasswordField field{};
    field.row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    addClass(*field.row, "linked");
    field.entry = Gtk::make_managed<Gtk::Entry>();
    field.entry->set_visibility(false);
    field.entry->set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
    field.entry->set_placeholder_text(kPasswordPlaceholder);
    field.entry->set_hexpand(true);
    field.toggle = Gtk::make_managed<Gtk::Button>();
    field.icon = Gtk::make_managed<Gtk::Image>();
    field.toggle->add(*field.icon);
    // A click on the toggle leaves the keyboard focus in the entry, so typing can go on.
    field.toggle->set_focus_on_click(false);
    field.row->pack_start(*field.entry, Gtk::PACK_EXPAND_WIDGET);
    field.row->pack_start(*field.toggle, Gtk::PACK_SHRINK);
    return field;
}


}  // namespace quillhaven::ui
