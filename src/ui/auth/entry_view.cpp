/*
 * Lays out the splash screen in one centred column and adds an invisible link to the Inbox. The
 * timed move to the Inbox runs in the model, which starts it on construction; the link offers the
 * same route without the wait.
 */
#include "ui/auth/entry_view.hpp"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/linkbutton.h>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"

namespace quillhaven::ui {

EntryView::EntryView(AppContext& context) : model_(context) {
    addClass(*this, "qh-entry");
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
    column->set_halign(Gtk::ALIGN_CENTER);
    column->set_valign(Gtk::ALIGN_CENTER);

    auto* tile = Gtk::make_managed<Gtk::Box>();
    addClass(*tile, "qh-entry-tile");
    tile->set_halign(Gtk::ALIGN_CENTER);
    auto* logo = Gtk::make_managed<Gtk::Image>(packagedImage("logo.png", 96, 96));
    setAccessible(*logo, "Quillhaven", Atk::ROLE_IMAGE);
    tile->pack_start(*logo, Gtk::PACK_SHRINK);

    auto* name = Gtk::make_managed<Gtk::Label>("Quillhaven");
    addClass(*name, "qh-entry-name");
    auto* tagline = Gtk::make_managed<Gtk::Label>(_("Email workspace"));
    addClass(*tagline, "qh-entry-tagline");

    // For screen readers only: present in the accessibility tree, never seen.
    auto* inboxLink = Gtk::make_managed<Gtk::LinkButton>(EntryModel::kInboxRoute, _("Open Quillhaven Inbox"));
    // Transparent rather than hidden, because a hidden widget would not be offered to screen
    // readers.
    inboxLink->set_opacity(0.0);
    inboxLink->set_size_request(1, 1);
    // The false connects this handler ahead of GTK's own, and returning true ends the emission
    // there; otherwise GTK would try to open the route as a URI in another program.
    inboxLink->signal_activate_link().connect(
        [&router = context.router] {
            router.navigate(EntryModel::kInboxRoute);
            return true;
        },
        false);

    column->pack_start(*tile, Gtk::PACK_SHRINK);
    column->pack_start(*name, Gtk::PACK_SHRINK);
    column->pack_start(*tagline, Gtk::PACK_SHRINK);
    column->pack_start(*inboxLink, Gtk::PACK_SHRINK);
    add(*column);
    show_all_children();
}

}  // namespace quillhaven::ui
