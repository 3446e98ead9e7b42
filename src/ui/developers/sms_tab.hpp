#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/common/copy_marks.hpp"
#include "ui/developers/address_picker.hpp"
#include "ui/developers/developers_model.hpp"

namespace quillhaven::ui {

// The SMS alerts tab: the alert form for the chosen receiving address with the notification key's
// box, and the alerts with their deliveries.
class SmsTab : public Gtk::Box {
public:
    SmsTab(DevelopersModel& model, std::shared_ptr<CopyMarks> marks);
    void render();

private:
    DevelopersModel& model_;
    std::shared_ptr<CopyMarks> marks_;
    AddressPicker picker_;
    Gtk::Entry phone_;
    Gtk::Entry key_;
    Gtk::Button* enable_ = nullptr;
    Gtk::Box keyBox_;
    std::string shownKey_;
    bool keyShown_ = false;
    Gtk::Box rows_;
    Gtk::Label empty_;
    std::string shownRows_;
    std::vector<Gtk::Button*> revokes_;
};

}  // namespace quillhaven::ui
