/*
 * Shows a translated screen name above the current route, both centred. The route is read once, at
 * construction, so the label doesn't follow later navigation.
 */
#include "ui/common/placeholder_view.hpp"

#include <gtkmm/label.h>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"

namespace quillhaven::ui {

PlaceholderView::PlaceholderView(AppContext& context, const std::string& screenName, bool workspace)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
    // Only a workspace placeholder holds a guard, which lives as long as the view; for other
    // screens it stays empty.
    if (workspace) guard_.emplace(context);
    set_valign(Gtk::ALIGN_CENTER);
    set_halign(Gtk::ALIGN_CENTER);
    auto* title = Gtk::make_managed<Gtk::Label>(_(screenName.c_str()));  // a name from the route table
    addClass(*title, "qh-placeholder");
    auto* where = Gtk::make_managed<Gtk::Label>(context.router.current().str());
    addClass(*where, "dim-label");
    where->set_selectable(true);
    pack_start(*title, Gtk::PACK_SHRINK);
    pack_start(*where, Gtk::PACK_SHRINK);
    show_all_children();
}

}  // namespace quillhaven::ui
