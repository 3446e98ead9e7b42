/*
 * Builds small widgets and the round logo image. The widgets are created with make_managed, so the
 * container they are added to takes ownership and callers keep plain pointers. makeAvatar() is
 * different in that it places a label the caller owns, whose text can be changed later without
 * rebuilding the avatar.
 */
#include "ui/frame/frame_widgets.hpp"

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gdkmm/general.h>
#include <gtkmm/box.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/overlay.h>

#include <cmath>

#include "ui/common/widgets.hpp"

namespace quillhaven::ui {

Gtk::Image* makeIcon(std::string_view name, std::string_view fallback) {
    const auto theme = Gtk::IconTheme::get_default();
    std::string chosen(name);
    // The theme is asked only when there is a fallback; without one the name is used as it is.
    if (!fallback.empty() && theme && !theme->has_icon(chosen)) chosen = std::string(fallback);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(chosen, Gtk::ICON_SIZE_BUTTON);
    return image;
}

Glib::RefPtr<Gdk::Pixbuf> roundLogo(int size) {
    auto logo = packagedImage("logo.png", size, size);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, size, size);
    auto cr = Cairo::Context::create(surface);
    // The clip must be set before painting. For size 32 the circle has its centre at (16, 16) and
    // radius 16, and the corners outside it stay transparent.
    cr->arc(size / 2.0, size / 2.0, size / 2.0, 0, 2 * M_PI);
    cr->clip();
    Gdk::Cairo::set_source_pixbuf(cr, logo, 0, 0);
    cr->paint();
    return Gdk::Pixbuf::create(surface, 0, 0, size, size);
}

Gtk::Button* makeRowButton(const std::string& label, Gtk::Image* icon, Atk::Role role) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_relief(Gtk::RELIEF_NONE);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    if (icon) box->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* text = Gtk::make_managed<Gtk::Label>(label);
    // Left-aligned and ellipsized, so rows line up and a long label is cut instead of widening the
    // menu or sidebar.
    text->set_xalign(0);
    text->set_ellipsize(Pango::ELLIPSIZE_END);
    box->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    button->add(*box);
    setAccessible(*button, label, role);
    return button;
}

Gtk::Widget* makeAvatar(Gtk::Label& initials, bool large) {
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    addClass(initials, "qh-avatar");
    if (large) addClass(initials, "qh-avatar-large");
    initials.set_halign(Gtk::ALIGN_CENTER);
    initials.set_valign(Gtk::ALIGN_CENTER);
    // A widget has one parent, so each avatar needs its own label.
    overlay->add(initials);
    auto* dot = Gtk::make_managed<Gtk::Box>();
    addClass(*dot, "qh-avatar-dot");
    dot->set_halign(Gtk::ALIGN_END);
    dot->set_valign(Gtk::ALIGN_END);
    overlay->add_overlay(*dot);
    // Clicks on the dot go through to what lies beneath it.
    overlay->set_overlay_pass_through(*dot, true);
    overlay->set_halign(Gtk::ALIGN_CENTER);
    overlay->set_valign(Gtk::ALIGN_CENTER);
    return overlay;
}

}  // namespace quillhaven::ui
