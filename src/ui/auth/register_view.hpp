/*
 * Declares the registration page, which owns its model and keeps the widgets that refresh()
 * updates and onSubmit() focuses.
 */
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "ui/auth/auth_widgets.hpp"
#include "ui/auth/register_model.hpp"

namespace quillhaven::ui {

class RegisterView : public AuthPage {
public:
    explicit RegisterView(AppContext& context);

private:
    void refresh();
    void onSubmit();

    RegisterModel model_;
    Gtk::Entry* name_;
    Gtk::Entry* email_;
    // Each field has its own entry and visibility toggle.
    PasswordField password_;
    PasswordField confirm_;
    Gtk::Label* error_;
    Gtk::Button* submit_;
};

}  // namespace quillhaven::ui
