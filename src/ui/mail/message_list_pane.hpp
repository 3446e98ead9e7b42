#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <cstdint>
#include <map>
#include <vector>

#include "ui/mail/inbox_model.hpp"
#include "ui/mail/message_row.hpp"

namespace quillhaven::ui {

// The Inbox's list pane: "Messages" with the count shown, and the page's entries as the filters
// let them through (or "No messages"). Choosing an entry opens its message.
class MessageListPane : public Gtk::Box {
public:
    explicit MessageListPane(InboxModel& model);

    void render();

    // The keyboard's way through the list: the next (+1) or previous (-1) shown message opens and
    // takes the focus; from no chosen message, the first or the last.
    void step(int delta);
    // The message whose entry has the focus opens (as Enter does).
    void openFocused();
    // The focus goes to the chosen message's entry, else to the first shown one.
    void focusChosen();

private:
    void rebuildRows();
    void openRow(Gtk::ListBoxRow* row);
    std::vector<Gtk::ListBoxRow*> shownRows();

    InboxModel& model_;
    bool rendering_ = false;
    unsigned pageSeen_ = ~0u;
    Gtk::Label shownCount_;
    Gtk::Stack stack_;
    Gtk::ScrolledWindow scroller_;
    Gtk::ListBox list_;
    std::map<std::int64_t, MessageRow*> rowsById_;
};

}  // namespace quillhaven::ui
