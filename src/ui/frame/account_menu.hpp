#pragma once

#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/radiobutton.h>

#include "ui/frame/frame_model.hpp"

namespace quillhaven::ui {

// The avatar at the right of the header and its menu: who is signed in, "Account settings",
// "Domains", "Start at login" (where the host offers it), the interface language and "Sign out".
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
    Gtk::RadioButton english_;
    Gtk::RadioButton swahili_;
    Gtk::Label* languageError_ = nullptr;
    bool renderingLanguage_ = false;
};

}  // namespace quillhaven::ui
