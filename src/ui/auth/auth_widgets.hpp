#pragma once
// Pieces the sign-in, registration, verification and callback screens share.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <string>

#include "ui/common/scroll_to_top.hpp"
#include "ui/common/widgets.hpp"

namespace quillhaven::ui {

// The page every auth screen sits on: a scrolled area with the card centred in it, and the
// scroll-to-top button over it.
class AuthPage : public Gtk::Overlay {
public:
    AuthPage();
    // The centred card to fill, top to bottom.
    Gtk::Box& card() { return *card_; }
    Gtk::ScrolledWindow& scroller() { return scroller_; }

private:
    Gtk::ScrolledWindow scroller_;
    Gtk::Box* card_;
    ScrollToTop toTop_;  // after scroller_: it lets go of the scroller's clock first
};

// The logo and the product name, together a link to the entry page.
Gtk::Button* makeBrandLink();

Gtk::Label* makeLabel(const std::string& text, const char* styleClass = nullptr);
// A field caption that names its field for assistive technology.
Gtk::Label* makeFieldLabel(const std::string& text, Gtk::Widget& field);

// A masked field with the show/hide button at its end.
struct PasswordField {
    Gtk::Box* row;
    Gtk::Entry* entry;
    Gtk::Button* toggle;
    Gtk::Image* icon;
    // Shows the model's state: visibility, the toggle's accessible name and icon.
    void show(bool visible, const std::string& toggleName, const std::string& iconName);
};
PasswordField makePasswordField();
inline constexpr const char* kPasswordPlaceholder = "••••••••••••••••";


}  // namespace quillhaven::ui
