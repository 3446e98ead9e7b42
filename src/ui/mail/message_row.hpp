#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>

#include <cstdint>
#include <optional>

#include "ui/mail/inbox_model.hpp"

namespace quillhaven::ui {

// One entry of the Inbox list: avatar, sender and time, subject, preview. A change of read state
// restyles the entry in place.
class MessageRow : public Gtk::ListBoxRow {
public:
    explicit MessageRow(const InboxRow& row);

    void setUnread(bool unread);

    const std::int64_t id;

private:
    Gtk::Box box_;
    Gtk::Label avatar_;
    Gtk::Label* sender_ = nullptr;
    Gtk::Label* subject_ = nullptr;
    std::optional<bool> unread_;
};

}  // namespace quillhaven::ui
