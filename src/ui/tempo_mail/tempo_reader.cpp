/*
 * Shows one temporary message at a time in widgets that are built once and refilled for each new
 * message. show() fills the heading and the body, then showFindings() replaces the code and link
 * buttons with those found in the message. A link button passes its address to askToOpen(), which
 * stores it in pending_; the open button later takes it from there and hands it to opener_. While
 * a message is on screen, each change of pending_ must be followed by renderPending(), because
 * that is what keeps the confirmation panel in step with it.
 */
#include "ui/tempo_mail/tempo_reader.hpp"

#include <gtkmm/image.h>
#include <sigc++/adaptors/track_obj.h>

#include "ui/common/copy_button.hpp"
#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"
#include "ui/mail/mail_text.hpp"
#include "ui/tempo_mail/verification_finder.hpp"

namespace quillhaven::ui {

namespace {

// The box and the caption are managed, so their containers own them. The value label is a member
// of the reader, passed by reference so that show() can change its text later.
Gtk::Box* row(const char* caption, Gtk::Label& value) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* name = Gtk::make_managed<Gtk::Label>(caption);
    name->set_xalign(0);
    name->set_size_request(72, -1);
    addClass(*name, "qh-muted");
    box->pack_start(*name, Gtk::PACK_SHRINK);
    value.set_xalign(0);
    value.set_selectable(true);
    value.set_line_wrap(true);
    value.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // The tiny natural width together with hexpand makes a long address wrap inside the space it
    // is given, instead of asking for a wider window.
    value.set_max_width_chars(1);
    value.set_hexpand(true);
    box->pack_start(value, Gtk::PACK_EXPAND_WIDGET);
    return box;
}

}  // namespace

// Packs the widgets from top to bottom in reading order. Two children share the reader: none_ as
// placeholder and message_ with everything else. show() keeps one of them visible at a time.
TempoReader::TempoReader(std::shared_ptr<CopyMarks> marks, Opener opener)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      marks_(std::move(marks)),
      opener_(std::move(opener)),
      message_(Gtk::ORIENTATION_VERTICAL, 8),
      findings_(Gtk::ORIENTATION_HORIZONTAL, 8),
      confirm_(Gtk::ORIENTATION_VERTICAL, 6),
      openNow_(_("Open in browser")),
      cancel_(_("Cancel")) {
    addClass(*this, "qh-tempo-reader");
    none_.set_text(_("Choose a message to read it."));
    addClass(none_, "qh-muted");
    none_.set_valign(Gtk::ALIGN_CENTER);
    none_.set_vexpand(true);
    pack_start(none_, Gtk::PACK_EXPAND_WIDGET);

    subject_.set_xalign(0);
    subject_.set_line_wrap(true);
    subject_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    subject_.set_max_width_chars(1);
    subject_.set_selectable(true);
    addClass(subject_, "qh-card-title");
    message_.pack_start(subject_, Gtk::PACK_SHRINK);
    message_.pack_start(*row(_("From"), from_), Gtk::PACK_SHRINK);
    message_.pack_start(*row(_("To"), to_), Gtk::PACK_SHRINK);
    message_.pack_start(*row(_("Received"), received_), Gtk::PACK_SHRINK);

    findings_.set_margin_top(4);
    message_.pack_start(findings_, Gtk::PACK_SHRINK);

    // The whole address, before anything opens.
    addClass(confirm_, "qh-tempo-open-link");
    auto* question = Gtk::make_managed<Gtk::Label>(_("This link opens in your web browser:"));
    question->set_xalign(0);
    confirm_.pack_start(*question, Gtk::PACK_SHRINK);
    confirmAddress_.set_xalign(0);
    confirmAddress_.set_selectable(true);
    confirmAddress_.set_line_wrap(true);
    confirmAddress_.set_line_wrap_mode(Pango::WRAP_CHAR);
    confirmAddress_.set_max_width_chars(1);
    addClass(confirmAddress_, "qh-tempo-address");
    confirm_.pack_start(confirmAddress_, Gtk::PACK_SHRINK);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    openNow_.set_image_from_icon_name("web-browser-symbolic", Gtk::ICON_SIZE_BUTTON);
    openNow_.set_always_show_image(true);
    addClass(openNow_, "suggested-action");
    buttons->pack_start(openNow_, Gtk::PACK_SHRINK);
    buttons->pack_start(cancel_, Gtk::PACK_SHRINK);
    confirm_.pack_start(*buttons, Gtk::PACK_SHRINK);
    // Keeps a show_all() on a parent from revealing an empty question. From here on
    // renderPending() decides whether the panel is visible.
    confirm_.set_no_show_all(true);
    message_.pack_start(confirm_, Gtk::PACK_SHRINK);

    truncated_.set_xalign(0);
    truncated_.set_line_wrap(true);
    addClass(truncated_, "qh-muted");
    truncated_.set_no_show_all(true);
    message_.pack_start(truncated_, Gtk::PACK_SHRINK);

    body_.set_editable(false);
    body_.set_cursor_visible(false);
    body_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    body_.set_monospace(true);
    body_.set_left_margin(8);
    body_.set_right_margin(8);
    body_.set_top_margin(8);
    body_.set_bottom_margin(8);
    setAccessible(body_, _("Message body"));
    addClass(body_, "qh-tempo-body");
    scroller_.add(body_);
    // Lines wrap in the text view, so only vertical scrolling is offered.
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.set_min_content_height(200);
    message_.pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
    message_.set_no_show_all(true);
    pack_start(message_, Gtk::PACK_EXPAND_WIDGET);

    openNow_.signal_clicked().connect(sigc::track_obj(
        [this] {
            // The address is taken out and the panel closed before the opener runs, so one
            // confirmation opens a link at most once, and a failed attempt leaves nothing pending.
            const std::string address = std::exchange(pending_, {});
            renderPending();
            if (!address.empty() && !opener_(address)) openFailed_.emit(address);
        },
        *this));
    cancel_.signal_clicked().connect(sigc::track_obj(
        [this] {
            pending_.clear();
            renderPending();
        },
        *this));
    // The outer containers refuse show_all(), so their children are shown here one by one. Those
    // that refuse it themselves, confirm_ and truncated_, stay hidden.
    for (Gtk::Widget* child : message_.get_children()) child->show_all();
    // Shown and hidden as a whole (show_all() passes over it): its contents always show.
    for (Gtk::Widget* child : confirm_.get_children()) child->show_all();
    none_.show();
}

// The id decides whether anything is redrawn. Content that changes under the same id is therefore
// not picked up, while an open question and the scroll position survive repeated calls.
void TempoReader::show(const TempoMessage* message) {
    if (!message) {
        // shownAny_ tells "nothing shown" from a message whose id is an empty string; shownId_
        // alone could not. The old body is dropped here so that its text is not kept in the
        // buffer.
        if (shownAny_ || !shownId_.empty()) {
            shownAny_ = false;
            shownId_.clear();
            pending_.clear();
            body_.get_buffer()->set_text("");
        }
        message_.hide();
        none_.show();
        return;
    }
    if (shownAny_ && shownId_ == message->id) return;
    shownAny_ = true;
    shownId_ = message->id;
    // A link waiting from the previous message must not stay open for confirmation under the new
    // one.
    pending_.clear();
    renderPending();

    subject_.set_text(message->subject.empty() ? _("(no subject)") : message->subject);
    from_.set_text(message->from_addr.empty() ? _("Unknown sender") : message->from_addr);
    to_.set_text(message->to_addr);
    received_.set_text(mail::localDateTime(message->received_at));

    std::string text;
    bool truncated = false;
    if (!message->text_body.empty()) {
        // A text view lays out what it is given at once: a body of megabytes is shown in part.
        const std::string_view shown = mail::utf8Prefix(message->text_body, mail::kBodyDisplayLimit);
        // Compared before breakLongLines() runs, so that only the cut made by the limit counts as
        // truncation.
        truncated = shown.size() < message->text_body.size();
        text = mail::breakLongLines(std::string(shown));
    } else if (!message->html_body.empty()) {
        text = _("Formatted email content is available but has no text preview.");
    } else {
        text = _("This message has no body text.");
    }
    body_.get_buffer()->set_text(text);
    // Integer division prints whole megabytes: a limit of 2 * 1024 * 1024 would give "2". The text
    // is set every time, but shown only when the body was cut.
    truncated_.set_text(fill(_("This message is too long to show in full: only its first %1 MB is shown."),
                             {std::to_string(mail::kBodyDisplayLimit / (1024 * 1024))}));
    truncated_.set_visible(truncated);
    showFindings(*message);
    none_.hide();
    message_.show();
}

void TempoReader::showFindings(const TempoMessage& message) {
    // get_children() returns a list of its own, so deleting a child, which also takes it out of
    // the box, does not disturb the loop.
    for (Gtk::Widget* child : findings_.get_children()) delete child;
    const VerificationFindings found = findVerification(message.subject, message.text_body, message.html_body);
    for (const std::string& code : found.codes) {
        const std::string label = fill(_("Copy code %1"), {code});
        auto* copy = Gtk::make_managed<CopyButton>(marks_, code,
                                                   CopyButton::Options{label, std::chrono::milliseconds(1800), label});
        addClass(*copy, "suggested-action");
        copy->signalRefused().connect(sigc::track_obj([this] { copyRefused_.emit(); }, *this));
        findings_.pack_start(*copy, Gtk::PACK_SHRINK);
    }
    for (const std::string& link : found.links) {
        auto* open = Gtk::make_managed<Gtk::Button>(_("Open link"));
        open->set_image_from_icon_name("web-browser-symbolic", Gtk::ICON_SIZE_BUTTON);
        open->set_always_show_image(true);
        open->set_tooltip_text(link);
        // The link is captured by value because found is gone by the time the button is clicked.
        open->signal_clicked().connect(sigc::track_obj([this, link] { askToOpen(link); }, *this));
        findings_.pack_start(*open, Gtk::PACK_SHRINK);
    }
    findings_.set_visible(!found.empty());
    findings_.show_all();
    // show_all() also makes the box itself visible, which would undo the set_visible(false) above
    // when there is nothing to offer.
    if (found.empty()) findings_.hide();
}

// Nothing opens here; a second link simply replaces the first one waiting. The panel is shown
// before the focus moves, so that the button is visible when it receives it.
void TempoReader::askToOpen(const std::string& address) {
    pending_ = address;
    renderPending();
    openNow_.grab_focus();
}

// An empty pending_ means no question is open, so the address doubles as the panel's visibility
// flag.
void TempoReader::renderPending() {
    confirmAddress_.set_text(pending_);
    confirm_.set_visible(!pending_.empty());
}

}  // namespace quillhaven::ui
