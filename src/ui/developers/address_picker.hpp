#pragma once

#include <gtkmm/comboboxtext.h>

#include <string>

#include "ui/developers/developers_model.hpp"

namespace quillhaven::ui {

// The "Receiving address" drop-down, bound to the selection the webhooks and SMS alerts tabs share.
class AddressPicker : public Gtk::ComboBoxText {
public:
    explicit AddressPicker(DevelopersModel& model);
    void render();

private:
    DevelopersModel& model_;
    std::string shown_;
    bool rendering_ = false;
};

}  // namespace quillhaven::ui
