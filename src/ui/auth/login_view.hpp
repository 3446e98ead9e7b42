/*
 * Declares the sign-in page, which owns its model and keeps pointers to the widgets that refresh()
 * updates.
 */
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "ui/auth/auth_widgets.hpp"
#include "ui/auth/login_model.hpp"

namespace quillhaven::ui {

class LoginView : public AuthPage {
public:
    explicit LoginView(AppContext& context);

    LoginModel& model() { return model_; }

private:
    void refresh();
    void onSubmit();

    LoginModel model_;
    Gtk::Entry* identifier_;
    PasswordField password_;
    Gtk::Label* error_;
    Gtk::Button* submit_;
    // Stays null without a Google client id, so test it before use.
    Gtk::Button* google_ = nullptr;
};

}  // namespace quillhaven::ui
