/*
 * Shows a paging state as a counter and two buttons, and passes their clicks on as signals. A
 * click changes nothing here: the owner answers it by calling setPaging() with the new state.
 */
#include "ui/common/pager.hpp"

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

Pager::Pager() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), previous_(C_("pager", "Previous")), next_(C_("pager", "Next")) {
    addClass(*this, "qh-pager");
    text_.set_xalign(0);
    addClass(text_, "qh-muted");
    pack_start(text_, Gtk::PACK_EXPAND_WIDGET);
    // Widgets packed at the end run from the right edge inwards, so "Next" goes first to stand
    // right of "Previous".
    pack_end(next_, Gtk::PACK_SHRINK);
    pack_end(previous_, Gtk::PACK_SHRINK);
    previous_.signal_clicked().connect(previousClicked_.make_slot());
    next_.signal_clicked().connect(nextClicked_.make_slot());
    setPaging(paging_);
    show_all_children();
}

void Pager::setPaging(const Paging& paging) {
    paging_ = paging;
    text_.set_text(paging_.text());
    previous_.set_sensitive(paging_.hasPrevious());
    next_.set_sensitive(paging_.hasNext());
}

}  // namespace quillhaven::ui
