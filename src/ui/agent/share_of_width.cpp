/*
 * Measures and places one child at a capped part of the width on offer. The height queries and the
 * allocation all go through childWidth, so the height reported is the one that fits the width the
 * child later gets. A missing or hidden child measures zero and is not allocated.
 */
#include "ui/agent/share_of_width.hpp"

#include <algorithm>

namespace quillhaven::ui {

ShareOfWidth::ShareOfWidth(Side side) : side_(side) { set_has_window(false); }

Gtk::SizeRequestMode ShareOfWidth::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void ShareOfWidth::get_preferred_width_vfunc(int& minimum, int& natural) const {
    minimum = natural = 0;
    if (const Gtk::Widget* child = get_child(); child && child->get_visible())
        child->get_preferred_width(minimum, natural);
}

int ShareOfWidth::childWidth(int width) const {
    const Gtk::Widget* child = get_child();
    if (!child) return 0;
    int minimum = 0, natural = 0;
    child->get_preferred_width(minimum, natural);
    const int share = static_cast<int>(width * shareFor(width));
    // At width 1000 the share is 780: a natural width of 300 stays 300, and 900 is cut to 780. The
    // child's minimum wins over the share, and the available width wins over both.
    return std::min(width, std::max(minimum, fillsShare_ ? share : std::min(natural, share)));
}

void ShareOfWidth::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
    minimum = natural = 0;
    if (const Gtk::Widget* child = get_child(); child && child->get_visible())
        child->get_preferred_height_for_width(childWidth(width), minimum, natural);
}

void ShareOfWidth::get_preferred_height_vfunc(int& minimum, int& natural) const {
    int width = 0, unused = 0;
    get_preferred_width_vfunc(width, unused);
    get_preferred_height_for_width_vfunc(width, minimum, natural);
}

void ShareOfWidth::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
    get_preferred_width_vfunc(minimum, natural);
}

void ShareOfWidth::on_size_allocate(Gtk::Allocation& allocation) {
    set_allocation(allocation);
    Gtk::Widget* child = get_child();
    if (!child || !child->get_visible()) return;
    Gtk::Allocation inner = allocation;
    inner.set_width(childWidth(allocation.get_width()));
    // A child 300 wide in an area 1000 wide starting at x 0 is moved to x 700.
    if (side_ == Side::End) inner.set_x(allocation.get_x() + allocation.get_width() - inner.get_width());
    child->size_allocate(inner);
}

}  // namespace quillhaven::ui
