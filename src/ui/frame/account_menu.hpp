#pragma once

#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>

#include "ui/frame/frame_model.hpp"

namespace quillhaven::ui {

// The avatar at the right of the header and its menu: who is signed in, "Account settings",
// "Domains", "Start at login" (where the host offers it) and "Sign out".
class AccountMenu : public Gtk::MenuButton {
public:
    explicit AccountMenu(FrameModel& model);

    void render();

private:
    Gtk::Popover& buildMenu();

    FrameModel& model_;
    Gtk::Label avatarInitials_;
    Gtk::Label menuInitials_;
    Gtk::Label menuName_;
    Gtk::Label menuContact_;
    Gtk::Label storageNotice_;
    Gtk::CheckButton loginStart_;
    Gtk::Label* loginStartError_ = nullptr;
    sigc::connection loginStartToggled_;
};

}  // namespace quillhaven::ui
