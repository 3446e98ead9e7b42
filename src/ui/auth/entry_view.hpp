/*
 * A splash page that owns its model, so closing it cancels the wait.
 */
#pragma once

#include <gtkmm/eventbox.h>

#include "ui/auth/entry_model.hpp"

namespace quillhaven::ui {

class EntryView : public Gtk::EventBox {
public:
    explicit EntryView(AppContext& context);

private:
    EntryModel model_;
};

}  // namespace quillhaven::ui
