#pragma once

#include <gtkmm/box.h>
#include <gtkmm/radiobutton.h>

#include <string>
#include <vector>

#include "ui/common/tab_route.hpp"

namespace quillhaven::ui {

// A row of tabs kept in a query parameter of the route (`tab` of `/apps/developers?tab=keys`).
// Choosing a tab goes to the same route with the new value; the route decides what is shown. The
// screen hands each new route on through follow() (from its QueryAware::takeQuery), and the strip
// raises signalSelected when that selects another tab, so the screen changes its content in place.
class TabStrip : public Gtk::Box {
public:
    struct Tab {
        std::string value;  // in the query
        std::string label;  // on the tab
        std::string icon;   // an icon name shown before the label; none when empty
    };
    enum class History { Add, Replace };

    TabStrip(Router& router, std::string key, const std::vector<Tab>& tabs, History history = History::Add);

    const std::string& selected() const { return selected_; }
    // Selects the tab `route` names (the first one when it names none).
    void follow(const Route& route);

    sigc::signal<void(const std::string&)>& signalSelected() { return selectedChanged_; }

private:
    void onToggled(Gtk::RadioButton& button, const std::string& value);
    void showSelected();

    Router& router_;
    TabRoute tabRoute_;
    History history_;
    std::string selected_;
    std::vector<Gtk::RadioButton*> buttons_;
    bool following_ = false;
    sigc::signal<void(const std::string&)> selectedChanged_;
};

}  // namespace quillhaven::ui
