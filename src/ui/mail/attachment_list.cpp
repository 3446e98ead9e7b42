/*
 * Shows the attachments of the message in the reader and lets the user save one at a time through
 * a native dialog. rebuild() replaces the buttons for a new message, while render() updates only
 * the result lines and whether the buttons can be pressed. A click passes the attachment's index
 * to chooseSaveTarget(), whose response handler gives the model the index and the chosen path.
 */
#include "ui/mail/attachment_list.hpp"

#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

AttachmentList::AttachmentList(InboxModel& model)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), model_(model), buttons_(Gtk::ORIENTATION_VERTICAL, 4) {
    pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    heading_.set_xalign(0);
    addClass(heading_, "qh-inbox-fieldname");
    pack_start(heading_, Gtk::PACK_SHRINK);
    pack_start(buttons_, Gtk::PACK_SHRINK);
    // Both lines are left out of show_all(), so an ancestor's call cannot reveal an empty line;
    // render() alone decides when they show.
    for (Gtk::Label* line : {&error_, &notice_}) {
        line->set_xalign(0);
        line->set_line_wrap(true);
        line->set_no_show_all(true);
        pack_start(*line, Gtk::PACK_SHRINK);
    }
    addClass(error_, "qh-error");
    setAccessible(error_, "", Atk::ROLE_ALERT);
    addClass(notice_, "qh-success");
    setAccessible(notice_, "", Atk::ROLE_STATUSBAR);
}

// The file names come from the row but the heading and sizes from the model, so the row must be
// the model's selected message or the indices would not match.
void AttachmentList::rebuild(const InboxRow& row) {
    const InboundMessage& m = row.message;
    // get_children() returns a list of its own, so removing while looping is fine. Removal does
    // not free the button, hence the delete.
    for (Gtk::Widget* child : buttons_.get_children()) {
        buttons_.remove(*child);
        delete child;
    }
    heading_.set_text(model_.attachmentsHeading());
    for (std::size_t i = 0; i < m.attachments.size(); ++i) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        addClass(*button, "qh-inbox-attachment");
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name("mail-attachment-symbolic", Gtk::ICON_SIZE_BUTTON);
        auto* name = makeOneLineLabel(m.attachments[i].filename);
        auto* size = Gtk::make_managed<Gtk::Label>();
        size->set_text(model_.attachmentSizeText(i));
        addClass(*size, "qh-muted");
        box->pack_start(*icon, Gtk::PACK_SHRINK);
        box->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
        box->pack_start(*size, Gtk::PACK_SHRINK);
        button->add(*box);
        setAccessible(*button, m.attachments[i].filename + ", " + model_.attachmentSizeText(i));
        // TRANSLATORS: a button's tooltip: %1 is the attachment's file name, %2 its media type.
        button->set_tooltip_text(fill(_("Save %1 (%2)"), {model_.attachmentName(i), m.attachments[i].effectiveContentType()}));
        // The index means something only for the message shown now, which holds because each
        // rebuild replaces the buttons. track_obj drops the handler when this list is destroyed.
        button->signal_clicked().connect(sigc::track_obj([this, i] { chooseSaveTarget(i); }, *this));
        // The list may already be on screen, and new widgets start hidden.
        button->show_all();
        buttons_.pack_start(*button, Gtk::PACK_SHRINK);
    }
    set_visible(!m.attachments.empty());
}

AttachmentList::~AttachmentList() {
    // The dialog is no child widget of the list, so it would not go away with it.
    if (saveDialog_) saveDialog_->hide();
}

// Text, accessible name and visibility change together, and an empty text hides its line. While a
// save runs every button is insensitive.
void AttachmentList::render() {
    error_.set_text(model_.attachmentError());
    error_.get_accessible()->set_name(model_.attachmentError());
    error_.set_visible(!model_.attachmentError().empty());
    notice_.set_text(model_.attachmentNotice());
    notice_.get_accessible()->set_name(model_.attachmentNotice());
    notice_.set_visible(!model_.attachmentNotice().empty());
    for (Gtk::Widget* child : buttons_.get_children()) child->set_sensitive(!model_.savingAttachment());
}

void AttachmentList::chooseSaveTarget(std::size_t index) {
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    // Only one dialog is kept: an earlier one is hidden before its reference is replaced.
    if (saveDialog_) saveDialog_->hide();
    saveDialog_ = Gtk::FileChooserNative::create(_("Save attachment"), Gtk::FILE_CHOOSER_ACTION_SAVE, _("_Save"), _("_Cancel"));
    if (window && window->get_is_toplevel()) saveDialog_->set_transient_for(*window);
    saveDialog_->set_modal(true);
    saveDialog_->set_do_overwrite_confirmation(true);
    // Downloads, else home: never wherever the program happened to start.
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    // The special directory can be null when none is configured, or name a folder that does not
    // exist; both cases fall back to home.
    const std::string folder = downloads && g_file_test(downloads, G_FILE_TEST_IS_DIR) ? downloads : g_get_home_dir();
    saveDialog_->set_current_folder(folder);
    saveDialog_->set_current_name(model_.attachmentName(index));
    // Remembers which message the index belongs to: if index 1 was picked in one message and
    // another is selected by the time of the response, nothing is saved.
    const auto reader = model_.selectedMessage();
    saveDialog_->signal_response().connect(sigc::track_obj(
        [this, index, reader](int response) {
            const std::string path = response == Gtk::RESPONSE_ACCEPT ? saveDialog_->get_filename() : std::string();
            saveDialog_->hide();
            // The reader may have moved on while the dialog was open.
            if (!path.empty() && model_.selectedMessage() == reader) model_.saveAttachment(index, path);
        },
        *this));
    saveDialog_->show();
}

}  // namespace quillhaven::ui
