#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>

#include "ui/common/scroll_to_top.hpp"
#include "ui/common/window_actions.hpp"
#include "ui/core/analytics.hpp"
#include "ui/core/app_context.hpp"
#include "ui/frame/frame_header.hpp"
#include "ui/frame/frame_model.hpp"

namespace quillhaven::ui {

class SidebarPane;

// The frame around every workspace screen: skip link, sidebar (docked, icon strip or slide-over
// panel), header bar and the scrolling main area. It lives while the user moves between
// workspace screens; the window hands it each new screen through setContent. It offers the
// window the commands "win.compose", "win.toggle-sidebar" and "win.theme".
class FrameView : public Gtk::Box {
public:
    explicit FrameView(AppContext& context, AnalyticsTracker& analytics = noAnalytics());
    ~FrameView() override;

    // Shows `screen` in the main area instead of the previous one, which is only removed: its
    // owner destroys it.
    void setContent(Gtk::Widget& screen);

    FrameModel& model() { return model_; }
    // What is on show, for tests.
    bool dockedSidebarShown() const;
    bool panelShown() const;
    // Moves the keyboard focus to the main area, as the skip link does.
    void skipToContent();

protected:
    void on_size_allocate(Gtk::Allocation& allocation) override;
    void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

private:
    void setUpSkipLink();
    void setUpMainArea();
    void setUpPanel();
    void render();
    void renderTheme();
    void updateSkipLink();
    bool onWindowKey(GdkEventKey* event);

    FrameModel model_;
    Preferences& preferences_;
    WindowActions actions_;

    Gtk::Overlay root_;
    Gtk::Button skip_;
    Gtk::Box row_;
    Gtk::Box docked_;
    SidebarPane* full_ = nullptr;
    SidebarPane* strip_ = nullptr;
    Gtk::Box column_;
    FrameHeader header_;

    Gtk::Overlay main_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_;
    ScrollToTop toTop_;  // after scroller_: it lets go of the scroller's clock first

    Gtk::EventBox backdrop_;
    Gtk::Revealer panel_;
    SidebarPane* panelPane_ = nullptr;
    bool panelWasShown_ = false;

    sigc::connection windowKey_;
    sigc::connection focusVisible_;
    sigc::connection modeCheck_;
};

}  // namespace quillhaven::ui
