#pragma once

#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

namespace quillhaven::ui {

// A round button for a Gtk::Overlay over `scroller`: it sits 16 px from the right and 32 px from
// the bottom, shows while the view is scrolled more than 320 px down, and glides back to the top
// when activated.
class ScrollToTop : public Gtk::Button {
public:
    static constexpr double kShowAfter = 320.0;

    explicit ScrollToTop(Gtk::ScrolledWindow& scroller);
    ~ScrollToTop() override;

private:
    void updateVisibility();
    void onActivate();
    bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);
    void stopAnimation();

    Gtk::ScrolledWindow& scroller_;
    Glib::RefPtr<Gtk::Adjustment> adjustment_;
    sigc::connection valueChanged_;
    sigc::connection rangeChanged_;
    guint tick_ = 0;
    gint64 startTime_ = 0;
    double startValue_ = 0;
    double lastSet_ = 0;
};

}  // namespace quillhaven::ui
