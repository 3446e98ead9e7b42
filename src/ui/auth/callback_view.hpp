/*
 * A one-line page that owns the sign-in callback's model, so the two end together.
 */
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "ui/auth/callback_model.hpp"

namespace quillhaven::ui {

class CallbackView : public Gtk::Box {
public:
    explicit CallbackView(AppContext& context);

private:
    void refresh();

    CallbackModel model_;
    Gtk::Label* line_;
};

}  // namespace quillhaven::ui
