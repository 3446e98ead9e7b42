#pragma once
// Pieces the frame's sidebar, header and menus share.

#include <gdkmm/pixbuf.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <string>
#include <string_view>

namespace quillhaven::ui {

inline constexpr int kRem = 16;

// A themed icon at button size; `fallback` when the icon theme lacks `name`.
Gtk::Image* makeIcon(std::string_view name, std::string_view fallback = {});

// The logo as a circle.
Glib::RefPtr<Gdk::Pixbuf> roundLogo(int size);

// A flat button whose content is an optional icon and a label, as the sidebar and menus use.
Gtk::Button* makeRowButton(const std::string& label, Gtk::Image* icon, Atk::Role role = Atk::ROLE_PUSH_BUTTON);

// A round avatar showing `initials`, with a small green dot at its lower right.
Gtk::Widget* makeAvatar(Gtk::Label& initials, bool large);

}  // namespace quillhaven::ui
