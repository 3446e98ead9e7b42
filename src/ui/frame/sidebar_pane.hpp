#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>

#include <string>
#include <vector>

#include "ui/frame/frame_model.hpp"
#include "ui/frame/nav.hpp"

namespace quillhaven::ui {

// One rendering of the sidebar: the full sidebar (docked or in the panel) or the icon strip.
// Built once; refresh() re-marks what is active and open, so a button that was just activated is
// never destroyed under its own handler. Its compose button is the window's "win.compose".
class SidebarPane : public Gtk::Box {
public:
    SidebarPane(FrameModel& model, bool strip);

    // Keyboard focus to the head, the first control of the pane.
    void focusFirst() { head_->grab_focus(); }
    void refresh();

private:
    struct Entry {
        Gtk::Widget* widget;
        std::string target;
        bool child = false;
        const nav::NavItem* branch = nullptr;
    };
    struct Branch {
        std::string label;
        Gtk::ToggleButton* toggle;
        Gtk::Revealer* revealer;
        Gtk::Image* arrow;
    };

    void buildHead();
    void buildCompose();
    void buildGroup(const nav::NavGroup& group);
    void buildItem(const nav::NavItem& item);
    void buildBranch(const nav::NavItem& item);
    void buildStripBranch(const nav::NavItem& item);

    FrameModel& model_;
    const bool strip_;
    Gtk::Button* head_ = nullptr;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 2};
    std::vector<Entry> entries_;
    std::vector<Branch> branches_;
    bool updating_ = false;
};

}  // namespace quillhaven::ui
