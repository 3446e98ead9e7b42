#pragma once

#include <gtkmm/box.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/togglebutton.h>

#include "ui/mail/inbox_model.hpp"

namespace quillhaven::ui {

// The row under the Inbox heading: the address picker, the unread switch and the search field.
class InboxToolbar : public Gtk::Box {
public:
    explicit InboxToolbar(InboxModel& model);

    void render();
    void focusSearch() { search_.grab_focus(); }

private:
    void onAddressChanged();

    InboxModel& model_;
    bool rendering_ = false;
    Gtk::ComboBoxText addressPicker_;
    Gtk::ToggleButton unreadSwitch_;
    Gtk::SearchEntry search_;
};

}  // namespace quillhaven::ui
