#include "ui/common/placeholder_view.hpp"

#include <gtkmm/label.h>

namespace quillhaven::ui {

PlaceholderView::PlaceholderView(const std::string& screenName, const std::string& route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
    set_valign(Gtk::ALIGN_CENTER);
    set_halign(Gtk::ALIGN_CENTER);
    auto* title = Gtk::make_managed<Gtk::Label>(screenName);
    title->get_style_context()->add_class("qh-placeholder");
    auto* where = Gtk::make_managed<Gtk::Label>(route);
    where->get_style_context()->add_class("dim-label");
    pack_start(*title, Gtk::PACK_SHRINK);
    pack_start(*where, Gtk::PACK_SHRINK);
    show_all_children();
}

}  // namespace quillhaven::ui
