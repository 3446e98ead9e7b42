#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/common/confirmation.hpp"
#include "ui/common/copy_marks.hpp"
#include "ui/developers/developers_model.hpp"

#include "ui/common/sliced_rows.hpp"

namespace quillhaven::ui {

// The API keys tab: the creation form with the new key's box, and the keys with their revoke
// buttons.
class ApiKeysTab : public Gtk::Box {
public:
    ApiKeysTab(DevelopersModel& model, std::shared_ptr<CopyMarks> marks);
    void render();
    Gtk::Widget* keyRow(const ApiKey& key);

private:
    void askRevoke(std::string id, std::string question);

    DevelopersModel& model_;
    std::shared_ptr<CopyMarks> marks_;
    Gtk::Entry name_;
    Gtk::ComboBoxText expiry_;
    Gtk::Button* create_ = nullptr;
    Gtk::Box secret_;
    std::string shownSecret_;
    Gtk::Box rows_;
    Gtk::Label empty_;
    std::string shownRows_;
    std::vector<Gtk::Button*> revokes_;
    Confirmation confirm_;
    bool rendering_ = false;
    SlicedRows slices_;
};

}  // namespace quillhaven::ui
