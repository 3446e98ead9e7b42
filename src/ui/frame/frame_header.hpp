#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "ui/core/app_context.hpp"
#include "ui/frame/account_menu.hpp"
#include "ui/frame/frame_model.hpp"

namespace quillhaven::ui {

// The bar above the workspace screens: the sidebar toggle, "Quillhaven › <screen>", and at the
// right the theme toggle, the notification bell and the account menu. The two toggles are the
// window's "win.toggle-sidebar" and "win.theme".
class FrameHeader : public Gtk::Box {
public:
    FrameHeader(AppContext& context, FrameModel& model);

    void render();
    void renderTheme(bool dark);
    void focusToggle() { toggle_.grab_focus(); }

private:
    FrameModel& model_;
    Gtk::Button toggle_;
    Gtk::Label title_;
    Gtk::Button theme_;
    Gtk::Image themeIcon_;
    AccountMenu account_;
};

}  // namespace quillhaven::ui
