/*
 * Builds a pill centred in whatever space the parent gives, and ties its spinner to the widget
 * being mapped. Construction leaves the spinner still; mapping starts it and unmapping stops it,
 * as often as the indicator comes and goes.
 */
#include "ui/common/loading_indicator.hpp"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

LoadingIndicator::LoadingIndicator(const std::string& label)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), pill_(Gtk::ORIENTATION_HORIZONTAL, 10) {
    installScreenStyles("loading_indicator.css");
    // The box fills the area while the pill inside is centred, so the pill sits in the middle of
    // the whole screen area.
    set_halign(Gtk::ALIGN_FILL);
    set_valign(Gtk::ALIGN_FILL);
    set_hexpand(true);
    set_vexpand(true);
    setAccessible(*this, label, Atk::ROLE_STATUSBAR);
    get_accessible()->set_description(_("Loading"));

    addClass(pill_, "qh-loading-pill");
    pill_.set_halign(Gtk::ALIGN_CENTER);
    pill_.set_valign(Gtk::ALIGN_CENTER);
    pill_.set_vexpand(true);

    auto* logo = Gtk::make_managed<Gtk::Image>(packagedImage("logo.png", 28, 28));
    auto* name = Gtk::make_managed<Gtk::Label>("Quillhaven");
    addClass(*name, "qh-loading-name");

    pill_.pack_start(*logo, Gtk::PACK_SHRINK);
    pill_.pack_start(*name, Gtk::PACK_SHRINK);
    pill_.pack_start(spinner_, Gtk::PACK_SHRINK);
    pack_start(pill_, Gtk::PACK_EXPAND_WIDGET);
    show_all_children();
}

void LoadingIndicator::on_map() {
    Gtk::Box::on_map();
    spinner_.start();
}

void LoadingIndicator::on_unmap() {
    spinner_.stop();
    Gtk::Box::on_unmap();
}

}  // namespace quillhaven::ui
