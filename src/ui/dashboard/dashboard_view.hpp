/*
 * Declares a box widget that holds both its model and the widgets that present it. A figure is a
 * pair of labels made by addFigure(), and drawing is split between render() and renderRecent().
 */
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include <string>

#include "ui/common/heading_block.hpp"
#include "ui/dashboard/dashboard_model.hpp"

namespace quillhaven::ui {

// The Dashboard: greeting, figures, quick actions, recent sent mail, snapshot time and notice.
class DashboardView : public Gtk::Box {
public:
    explicit DashboardView(AppContext& context);
    ~DashboardView() override;

    // The reference lives no longer than the view, which holds the model by value.
    DashboardModel& model() { return model_; }

private:
    struct Figure {
        Gtk::Label* value = nullptr;
        Gtk::Label* note = nullptr;
    };
    Figure addFigure(const std::string& label, const char* icon);
    void render();
    void renderRecent();

    // Declared before the widgets, so it is constructed first and destroyed after them.
    DashboardModel model_;
    Gtk::Button compose_;
    HeadingBlock heading_;
    Gtk::Grid figures_;
    Figure received_, addresses_, domains_, balance_;
    Gtk::FlowBox actions_;
    Gtk::Box recentCard_;
    Gtk::Button viewSent_;
    Gtk::Box recentRows_;
    Gtk::Label snapshot_;
    Gtk::Label notice_;
    std::string shownRecent_;
    sigc::connection changed_;
};

}  // namespace quillhaven::ui
