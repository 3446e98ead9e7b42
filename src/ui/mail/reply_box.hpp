#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <cstdint>
#include <optional>

#include "ui/mail/inbox_model.hpp"

namespace quillhaven::ui {

// The reply box under a message in the reader: the text with its "Reply to …" placeholder, the
// reply's error line and the send button.
class ReplyBox : public Gtk::Box {
public:
    explicit ReplyBox(InboxModel& model);

    // Puts the keyboard focus in the reply field, when it is on show.
    bool focusText();

    // Shows the model's reply to `messageId`; a message other than the last one shown starts
    // from the model's text.
    void render(std::int64_t messageId);
    // No message is shown: the next one starts afresh.
    void forget() { shownFor_.reset(); }
    // The message whose reply is shown, if any.
    std::optional<std::int64_t> shownFor() const { return shownFor_; }

private:
    void onChanged();

    InboxModel& model_;
    bool rendering_ = false;
    std::optional<std::int64_t> shownFor_;
    Gtk::Overlay overlay_;
    Gtk::ScrolledWindow scroller_;
    Gtk::TextView text_;
    Gtk::Label placeholder_;
    Gtk::Label error_;
    Gtk::Button send_;
};

}  // namespace quillhaven::ui
