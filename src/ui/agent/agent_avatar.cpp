/*
 * Draws a packaged picture clipped to a circle, loading it once at the screen's pixel density and
 * scaling it back to the widget's size on each draw.
 */
#include "ui/agent/agent_avatar.hpp"

#include <gdkmm/general.h>

#include <cmath>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

AgentAvatar::AgentAvatar(int size) : size_(size) {
    set_size_request(size, size);
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_START);
    // At scale factor 2, a 40-unit avatar loads an 80-pixel picture, so it stays sharp.
    const int scale = std::max(1, get_scale_factor());
    picture_ = packagedImage("Mail-Agent.png", size * scale, size * scale);
    setAccessible(*this, _("Quillhaven Agent"), Atk::ROLE_IMAGE);
}

bool AgentAvatar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    const double r = size_ / 2.0;
    cr->arc(r, r, r, 0, 2 * M_PI);
    cr->clip();
    if (picture_) {
        // Maps picture pixels back to widget units: 40 / 80 gives 0.5. Without a picture, nothing
        // is painted.
        const double scale = static_cast<double>(size_) / picture_->get_width();
        cr->scale(scale, scale);
        Gdk::Cairo::set_source_pixbuf(cr, picture_, 0, 0);
        cr->paint();
    }
    return true;
}

}  // namespace quillhaven::ui
