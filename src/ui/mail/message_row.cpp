/*
 * Builds one list entry from an InboxRow and afterwards changes nothing but its read-state
 * styling. The constructor fills the labels once and hands the first styling to setUnread(), which
 * the list calls again on later renders.
 */
#include "ui/mail/message_row.hpp"

#include "ui/common/widgets.hpp"

namespace quillhaven::ui {

MessageRow::MessageRow(const InboxRow& row) : id(row.message.id), box_(Gtk::ORIENTATION_HORIZONTAL, 12) {
    // The accessible name joins sender and subject, as in "Shop, Your order"; with no sender it is
    // the subject alone, without a leading comma.
    setAccessible(*this, (row.sender().empty() ? std::string() : row.sender() + ", ") + row.displaySubject());

    avatar_.set_text(row.initials);
    addClass(avatar_, "qh-avatar");
    addClass(avatar_, "qh-inbox-avatar");
    avatar_.set_valign(Gtk::ALIGN_START);
    box_.pack_start(avatar_, Gtk::PACK_SHRINK);

    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    sender_ = makeOneLineLabel(row.sender());
    auto* time = Gtk::make_managed<Gtk::Label>();
    time->set_text(row.timeLabel);
    addClass(*time, "qh-muted");
    addClass(*time, "qh-inbox-small");
    top->pack_start(*sender_, Gtk::PACK_EXPAND_WIDGET);
    top->pack_end(*time, Gtk::PACK_SHRINK);
    text->pack_start(*top, Gtk::PACK_SHRINK);

    subject_ = makeOneLineLabel(row.displaySubject());
    text->pack_start(*subject_, Gtk::PACK_SHRINK);

    auto* preview = makeOneLineLabel(row.previewLine());
    addClass(*preview, "qh-muted");
    addClass(*preview, "qh-inbox-small");
    text->pack_start(*preview, Gtk::PACK_SHRINK);
    box_.pack_start(*text, Gtk::PACK_EXPAND_WIDGET);

    add(box_);
    // Must come after sender_ and subject_ are created, because setUnread() dereferences both.
    setUnread(row.unread());
    show_all();
}

void MessageRow::setUnread(bool unread) {
    // unread_ starts empty, so the first call applies the classes even for a read message; later
    // calls with the same state return early.
    if (unread_ && *unread_ == unread) return;
    unread_ = unread;
    setClass(*sender_, "qh-inbox-unread", unread);
    setClass(*sender_, "qh-muted", !unread);
    setClass(*subject_, "qh-inbox-unread", unread);
}

}  // namespace quillhaven::ui
