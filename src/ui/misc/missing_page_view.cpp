/*
 * Builds a centred page for a place that cannot be shown: a drawing or an error heading on top,
 * depending on the kind, then a text and a link-like button that navigates to "/". The drawing is
 * made with Cairo on each draw, so it needs no image file.
 */
#include "ui/misc/missing_page_view.hpp"

#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <numbers>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"

namespace quillhaven::ui {

namespace {

// A letter that went astray: an envelope, tilted, with a question mark over its flap. Drawn in
// the text colour of the theme so it follows light and dark.
class MissingPageArt : public Gtk::DrawingArea {
public:
    MissingPageArt() {
        // A drawing area has no natural size of its own, so without this request it could shrink
        // to nothing.
        set_size_request(280, 220);
        addClass(*this, "qh-missing-art");
        get_accessible()->set_role(Atk::ROLE_IMAGE);
    }

protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
        const double width = get_allocated_width(), height = get_allocated_height();
        const Gdk::RGBA colour = get_style_context()->get_color(get_state_flags());
        // The origin moves to the middle, 12 lower to leave room for the question mark above the
        // envelope. The coordinates below count from there, so the envelope spans -100 to 100
        // across and -65 to 65 down.
        cr->translate(width / 2, height / 2 + 12);
        // In radians, about 7 degrees anticlockwise. It is set before anything is drawn, so the
        // whole picture tilts together.
        cr->rotate(-0.12);
        cr->set_line_join(Cairo::LINE_JOIN_ROUND);
        cr->set_line_cap(Cairo::LINE_CAP_ROUND);

        // Envelope body and flap.
        const double w = 200, h = 130;
        cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), 0.12);
        cr->rectangle(-w / 2, -h / 2, w, h);
        // Keeps the rectangle as the current path, so that stroke() below can outline the same
        // shape.
        cr->fill_preserve();
        cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), 0.9);
        cr->set_line_width(6);
        cr->stroke();
        cr->move_to(-w / 2, -h / 2);
        cr->line_to(0, 10);
        cr->line_to(w / 2, -h / 2);
        cr->stroke();

        // Question mark above the envelope.
        cr->set_line_width(9);
        // Angles run clockwise from the right, as y points down: the hook starts at the left,
        // passes over the top and ends at the lower right. line_to() then draws the stem to the
        // middle.
        cr->arc(0, -h / 2 - 38, 18, std::numbers::pi, std::numbers::pi * 2.35);
        cr->line_to(0, -h / 2 - 6);
        cr->stroke();
        cr->arc(0, -h / 2 + 10, 5, 0, 2 * std::numbers::pi);
        cr->fill();
        return true;
    }
};

}  // namespace

MissingPageView::MissingPageView(AppContext& context, Kind kind) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16) {
    installScreenStyles("missing_page.css");
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_CENTER);

    if (kind == Kind::NotFound) {
        pack_start(*Gtk::make_managed<MissingPageArt>(), Gtk::PACK_SHRINK);
    } else {
        auto* heading = Gtk::make_managed<Gtk::Label>(kErrorHeading);
        addClass(*heading, "qh-missing-heading");
        setAccessible(*heading, kErrorHeading, Atk::ROLE_HEADING);
        pack_start(*heading, Gtk::PACK_SHRINK);
    }

    auto* text = Gtk::make_managed<Gtk::Label>(_(kMissingText));
    text->set_line_wrap(true);
    text->set_justify(Gtk::JUSTIFY_CENTER);
    addClass(*text, "qh-missing-text");
    pack_start(*text, Gtk::PACK_SHRINK);

    auto* home = Gtk::make_managed<Gtk::Button>(_(kHomeText));
    home->set_relief(Gtk::RELIEF_NONE);
    home->set_halign(Gtk::ALIGN_CENTER);
    addClass(*home, "qh-link");
    setAccessible(*home, _(kHomeText), Atk::ROLE_LINK);
    // Captures the router itself, not the context parameter, so the router must outlive this
    // button.
    home->signal_clicked().connect([&router = context.router] { router.navigate("/"); });
    pack_start(*home, Gtk::PACK_SHRINK);

    show_all_children();
}

}  // namespace quillhaven::ui
