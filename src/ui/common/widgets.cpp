#include "ui/common/widgets.hpp"

#include <gdkmm/pixbuf.h>

namespace quillhaven::ui {

Glib::RefPtr<Gtk::Builder> loadBuilder(const std::string& resourcePath) {
    return Gtk::Builder::create_from_resource(resourcePath);
}

void setAccessible(Gtk::Widget& widget, const std::string& name, Atk::Role role) {
    auto atk = widget.get_accessible();
    if (!atk) return;
    atk->set_name(name);
    if (role != Atk::ROLE_INVALID) atk->set_role(role);
}

Glib::RefPtr<Gdk::Pixbuf> packagedImage(const std::string& name, int width, int height) {
    return Gdk::Pixbuf::create_from_resource("/quillhaven/images/" + name, width, height, true);
}

}  // namespace quillhaven::ui
