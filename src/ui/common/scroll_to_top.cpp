/*
 * Shows a button once the view is scrolled far enough and animates the scroll back to the top.
 * Changes of the adjustment decide visibility, while a click starts a per-frame callback that
 * moves the same adjustment, so the button can vanish during its own animation. A nonzero tick id
 * means an animation is running.
 */
#include "ui/common/scroll_to_top.hpp"

#include <gdkmm/frameclock.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/image.h>

#include <algorithm>
#include <cmath>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

namespace {

// Frame times are in microseconds, so the glide lasts 350 ms.
constexpr double kDurationUs = 350'000.0;

}  // namespace

ScrollToTop::ScrollToTop(Gtk::ScrolledWindow& scroller) : scroller_(scroller), adjustment_(scroller.get_vadjustment()) {
    installScreenStyles("scroll_to_top.css");
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("go-up-symbolic", Gtk::ICON_SIZE_BUTTON);
    add(*icon);
    icon->show();
    addClass(*this, "qh-scroll-top");
    addClass(*this, "circular");
    set_tooltip_text(_("Scroll to top"));
    setAccessible(*this, _("Scroll to top"));
    set_halign(Gtk::ALIGN_END);
    set_valign(Gtk::ALIGN_END);
    set_margin_end(16);
    set_margin_bottom(32);
    // A show_all() on the parent must not reveal the button while the view is near the top.
    set_no_show_all(true);

    signal_clicked().connect(sigc::mem_fun(*this, &ScrollToTop::onActivate));
    valueChanged_ = adjustment_->signal_value_changed().connect(sigc::mem_fun(*this, &ScrollToTop::updateVisibility));
    rangeChanged_ = adjustment_->signal_changed().connect(sigc::mem_fun(*this, &ScrollToTop::updateVisibility));
    updateVisibility();
}

ScrollToTop::~ScrollToTop() {
    valueChanged_.disconnect();
    rangeChanged_.disconnect();
    stopAnimation();
}

void ScrollToTop::updateVisibility() { set_visible(adjustment_->get_value() > kShowAfter); }

void ScrollToTop::onActivate() {
    stopAnimation();
    // Both start at the current position, so the first tick doesn't mistake it for a scroll by the
    // user.
    startValue_ = lastSet_ = adjustment_->get_value();
    startTime_ = 0;
    // The scrolled window's clock, not ours: this button hides itself on the way up.
    tick_ = scroller_.add_tick_callback(sigc::mem_fun(*this, &ScrollToTop::onTick));
}

bool ScrollToTop::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
    // The user scrolled meanwhile: leave the view where they put it.
    if (std::abs(adjustment_->get_value() - lastSet_) > 1.0) {
        tick_ = 0;
        return false;
    }
    const gint64 now = clock->get_frame_time();
    // Time counts from the first frame after the click, with 0 meaning not started yet.
    if (startTime_ == 0) startTime_ = now;
    const double t = std::clamp((now - startTime_) / kDurationUs, 0.0, 1.0);
    // Cubic ease-out: fast at first, slow at the end. From 1000, halfway in time (t = 0.5) gives
    // eased = 0.875 and a position of 125.
    const double eased = 1.0 - std::pow(1.0 - t, 3.0);
    lastSet_ = startValue_ * (1.0 - eased);
    adjustment_->set_value(lastSet_);
    if (t < 1.0) return true;
    // Returning false makes GTK drop the callback, so the id is cleared to keep stopAnimation()
    // from removing it again.
    tick_ = 0;
    return false;
}

void ScrollToTop::stopAnimation() {
    if (tick_ == 0) return;
    scroller_.remove_tick_callback(tick_);
    tick_ = 0;
}

}  // namespace quillhaven::ui
