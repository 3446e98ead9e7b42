#pragma once

#include <gtkmm/box.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>

#include <cstddef>
#include <memory>

#include "ui/mail/inbox_model.hpp"

namespace quillhaven::ui {

// The attachments of the message in the reader: "Attachments (<n>)", one button per file that
// saves it through a save dialog, and the lines that report a save.
class AttachmentList : public Gtk::Box {
public:
    explicit AttachmentList(InboxModel& model);
    ~AttachmentList() override;

    // Builds the buttons for the message of `row`; hidden when it has no attachments.
    void rebuild(const InboxRow& row);
    // The error and notice lines, and whether a save may start.
    void render();

private:
    void chooseSaveTarget(std::size_t index);

    InboxModel& model_;
    Gtk::Label heading_;
    Gtk::Box buttons_;
    Gtk::Label error_;
    Gtk::Label notice_;
    // The desktop's own dialog (through the portal where there is one).
    Glib::RefPtr<Gtk::FileChooserNative> saveDialog_;
};

}  // namespace quillhaven::ui
