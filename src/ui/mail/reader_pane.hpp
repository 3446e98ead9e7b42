#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>

#include "ui/mail/attachment_list.hpp"
#include "ui/mail/inbox_model.hpp"
#include "ui/mail/reply_box.hpp"

namespace quillhaven::ui {

// The Inbox's reader pane: the chosen message (read state and time, subject, sender, body,
// attachments) with the reply box under it, or "Select a message to read it". In the narrow
// layout a "Back to messages" button leads back to the list.
class ReaderPane : public Gtk::Box {
public:
    explicit ReaderPane(InboxModel& model);

    void render();
    void setBackShown(bool shown);
    // The reply field of the open message takes the keyboard focus; false when none is shown.
    bool focusReply() { return reply_.focusText(); }

private:
    Gtk::Widget& buildHeader();
    Gtk::Widget& buildAddresses();
    Gtk::Widget& buildSender();
    void setUpBody();
    void rebuild(const InboxRow& row);
    void fitBody();

    InboxModel& model_;
    unsigned readerSeen_ = ~0u;
    Gtk::Button back_;
    Gtk::Stack stack_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box reader_;
    Gtk::Image readIcon_;
    Gtk::Label readState_;
    Gtk::Label time_;
    Gtk::Label subject_;
    Gtk::Label fromValue_;
    Gtk::Label avatar_;
    Gtk::Label senderName_;
    Gtk::Label senderTime_;
    Gtk::Label senderAddress_;
    Gtk::ScrolledWindow bodyScroller_;
    Gtk::TextView body_;
    Gtk::Label truncated_;
    AttachmentList attachments_;
    ReplyBox reply_;
};

}  // namespace quillhaven::ui
