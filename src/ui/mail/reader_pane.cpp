#include "ui/mail/reader_pane.hpp"

#include <gtkmm/grid.h>
#include <gtkmm/separator.h>

#include <algorithm>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

namespace {
constexpr int kBodyMaxHeight = 460;
}  // namespace

ReaderPane::ReaderPane(InboxModel& model)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      model_(model),
      reader_(Gtk::ORIENTATION_VERTICAL, 12),
      attachments_(model),
      reply_(model) {
    addClass(*this, "qh-card");
    addClass(*this, "qh-inbox-pane");
    set_hexpand(true);

    // "Back to messages": the narrow layout's way back to the list.
    back_.set_label(InboxModel::backLabel());
    back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
    back_.set_always_show_image(true);
    back_.set_relief(Gtk::RELIEF_NONE);
    back_.set_halign(Gtk::ALIGN_START);
    back_.set_margin_start(8);
    back_.set_margin_top(8);
    back_.set_no_show_all(true);
    back_.signal_clicked().connect(sigc::mem_fun(model_, &InboxModel::clearSelection));
    pack_start(back_, Gtk::PACK_SHRINK);

    // No message chosen.
    auto* nothing = Gtk::make_managed<Gtk::Label>(InboxModel::nothingSelectedText());
    addClass(*nothing, "qh-muted");
    nothing->set_valign(Gtk::ALIGN_CENTER);
    stack_.add(*nothing, "none");

    // The message: read state and time, then subject, addresses, sender, body, attachments, reply.
    reader_.pack_start(buildHeader(), Gtk::PACK_SHRINK);
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    inner->set_margin_start(16);
    inner->set_margin_end(16);
    inner->set_margin_top(12);
    inner->set_margin_bottom(16);
    subject_.set_xalign(0);
    subject_.set_line_wrap(true);
    subject_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    subject_.set_selectable(true);
    addClass(subject_, "qh-inbox-subject");
    inner->pack_start(subject_, Gtk::PACK_SHRINK);
    inner->pack_start(buildAddresses(), Gtk::PACK_SHRINK);
    inner->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    inner->pack_start(buildSender(), Gtk::PACK_SHRINK);
    setUpBody();
    // Said before the text, where it is seen.
    inner->pack_start(truncated_, Gtk::PACK_SHRINK);
    inner->pack_start(bodyScroller_, Gtk::PACK_SHRINK);
    inner->pack_start(attachments_, Gtk::PACK_SHRINK);
    inner->pack_start(reply_, Gtk::PACK_SHRINK);
    reader_.pack_start(*inner, Gtk::PACK_SHRINK);
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_.add(reader_);
    stack_.add(scroller_, "reader");

    stack_.set_vexpand(true);
    pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
}

Gtk::Widget& ReaderPane::buildHeader() {
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    addClass(*bar, "qh-inbox-pane-head");
    bar->pack_start(readIcon_, Gtk::PACK_SHRINK);
    addClass(readState_, "qh-inbox-pane-title");
    bar->pack_start(readState_, Gtk::PACK_SHRINK);
    addClass(time_, "qh-muted");
    addClass(time_, "qh-inbox-small");
    bar->pack_end(time_, Gtk::PACK_SHRINK);
    return *bar;
}

Gtk::Widget& ReaderPane::buildAddresses() {
    auto* table = Gtk::make_managed<Gtk::Grid>();
    table->set_column_spacing(16);
    table->set_row_spacing(4);
    // TRANSLATORS: the caption of a received message's sender.
    auto* fromName = Gtk::make_managed<Gtk::Label>(_("From"));
    // TRANSLATORS: the caption of a received message's recipient.
    auto* toName = Gtk::make_managed<Gtk::Label>(_("To"));
    // TRANSLATORS: the recipient of a received message: the user.
    auto* toValue = Gtk::make_managed<Gtk::Label>(_("Me"));
    for (Gtk::Label* l : {fromName, toName}) {
        l->set_xalign(0);
        addClass(*l, "qh-inbox-fieldname");
    }
    fromValue_.set_xalign(0);
    fromValue_.set_selectable(true);
    fromValue_.set_line_wrap(true);
    fromValue_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    fromValue_.set_hexpand(true);
    toValue->set_xalign(0);
    table->attach(*fromName, 0, 0);
    table->attach(fromValue_, 1, 0);
    table->attach(*toName, 0, 1);
    table->attach(*toValue, 1, 1);
    return *table;
}

// Avatar, sender and time, and the sender's address.
Gtk::Widget& ReaderPane::buildSender() {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    addClass(avatar_, "qh-avatar");
    addClass(avatar_, "qh-inbox-avatar");
    avatar_.set_valign(Gtk::ALIGN_START);
    auto* who = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* whoTop = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    senderName_.set_xalign(0);
    senderName_.set_ellipsize(Pango::ELLIPSIZE_END);
    addClass(senderName_, "qh-inbox-unread");
    addClass(senderTime_, "qh-muted");
    addClass(senderTime_, "qh-inbox-small");
    whoTop->pack_start(senderName_, Gtk::PACK_SHRINK);
    whoTop->pack_start(senderTime_, Gtk::PACK_SHRINK);
    senderAddress_.set_xalign(0);
    senderAddress_.set_ellipsize(Pango::ELLIPSIZE_END);
    senderAddress_.set_selectable(true);
    addClass(senderAddress_, "qh-muted");
    addClass(senderAddress_, "qh-inbox-small");
    who->pack_start(*whoTop, Gtk::PACK_SHRINK);
    who->pack_start(senderAddress_, Gtk::PACK_SHRINK);
    line->pack_start(avatar_, Gtk::PACK_SHRINK);
    line->pack_start(*who, Gtk::PACK_EXPAND_WIDGET);
    return *line;
}

// The body: always plain text, line breaks and runs of spaces as sent. Its own scroller keeps a
// long body from making the whole reader as tall as the text.
void ReaderPane::setUpBody() {
    body_.set_editable(false);
    body_.set_cursor_visible(false);
    body_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    body_.set_left_margin(0);
    addClass(body_, "qh-inbox-body");
    setAccessible(body_, _("Message body"));
    bodyScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    bodyScroller_.set_propagate_natural_height(true);
    bodyScroller_.set_max_content_height(kBodyMaxHeight);
    bodyScroller_.add(body_);
    // A short body takes the height of its text and the reader scrolls as a whole; a long one
    // scrolls inside this box. Its height follows the laid-out text, which a text view works out
    // a little at a time, so no body, however long, stalls the window on layout.
    bodyScroller_.get_vadjustment()->signal_changed().connect(sigc::mem_fun(*this, &ReaderPane::fitBody));
    truncated_.set_xalign(0);
    truncated_.set_line_wrap(true);
    addClass(truncated_, "qh-muted");
    truncated_.set_no_show_all(true);
}

void ReaderPane::fitBody() {
    // The laid-out height of the text itself (the adjustment's upper bound never drops below the
    // box's own height).
    int y = 0, height = 0;
    body_.get_line_yrange(body_.get_buffer()->end(), y, height);
    const int content = y + height + body_.get_top_margin() + body_.get_bottom_margin();
    const int wanted = std::min(content, kBodyMaxHeight);
    if (wanted != bodyScroller_.get_min_content_height()) bodyScroller_.set_min_content_height(wanted);
}

void ReaderPane::setBackShown(bool shown) {
    if (back_.get_visible() != shown) back_.set_visible(shown);
}

void ReaderPane::render() {
    const InboxRow* row = model_.selectedRow();
    stack_.set_visible_child(row ? "reader" : "none");
    if (!row) {
        readerSeen_ = model_.readerGeneration();
        reply_.forget();
        return;
    }
    if (readerSeen_ != model_.readerGeneration()) {
        readerSeen_ = model_.readerGeneration();
        rebuild(*row);
    }
    reply_.render(row->message.id);
    attachments_.render();
}

void ReaderPane::rebuild(const InboxRow& row) {
    const InboundMessage& m = row.message;
    readIcon_.set_from_icon_name(row.unread() ? "mail-unread-symbolic" : "mail-read-symbolic", Gtk::ICON_SIZE_MENU);
    readState_.set_text(model_.readStateText());
    time_.set_text(row.timeLabel);
    subject_.set_text(m.displaySubject());
    setAccessible(subject_, m.displaySubject(), Atk::ROLE_HEADING);
    fromValue_.set_text(m.from_addr + " <" + m.from_addr + ">");
    avatar_.set_text(row.initials);
    senderName_.set_text(m.from_addr);
    senderTime_.set_text(row.timeLabel);
    senderAddress_.set_text(m.from_addr);

    if (body_.get_buffer()->get_text() != model_.shownBody()) body_.get_buffer()->set_text(model_.shownBody());
    bodyScroller_.set_visible(!model_.shownBody().empty());
    truncated_.set_text(model_.bodyTruncatedNotice());
    truncated_.set_visible(model_.bodyTruncated());

    attachments_.rebuild(row);
    // A new message starts at its top; a refreshed record of the same one keeps the place.
    if (reply_.shownFor() != m.id) scroller_.get_vadjustment()->set_value(0);
}

}  // namespace quillhaven::ui
