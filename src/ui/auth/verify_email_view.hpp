/*
 * Shows a verification check in progress, then its result, both drawn from a model the view owns.
 */
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include "ui/auth/auth_widgets.hpp"
#include "ui/auth/verify_email_model.hpp"

namespace quillhaven::ui {

class VerifyEmailView : public Gtk::Stack {
public:
    explicit VerifyEmailView(AppContext& context);

private:
    void refresh();

    VerifyEmailModel model_;
    // Assigned in the constructor, before refresh first uses them.
    Gtk::Label* title_;
    Gtk::Label* description_;
    Gtk::Button* button_;
    Gtk::Label* error_;
    Gtk::Label* status_;
};

}  // namespace quillhaven::ui
