/*
 * Shows the sandbox tab as three cards: SMTP access, API credentials and the inbox with its
 * reader. The constructor builds the fixed frame once, and render() then fills the changing parts
 * from the model. Each part joins what it depends on into a signature string and rebuilds its
 * widgets only when that differs from the last one, so an unrelated change leaves buttons, focus
 * and selection alone. Clicks go straight to the model, and their results appear with the next
 * render().
 */
#include "ui/developers/sandbox_tab.hpp"

#include <glibmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/adaptors/track_obj.h>

#include <cstdio>

#include "ui/common/copy_button.hpp"
#include "ui/core/i18n.hpp"
#include "ui/developers/developer_widgets.hpp"

namespace quillhaven::ui {

using namespace devui;

namespace {

// The value takes the caption as its accessible name, so a screen reader can tell which setting it
// belongs to. The tile is a managed widget, owned by the container it is put into.
Gtk::Widget* tile(const std::string& caption, const std::string& value) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    addClass(*box, "qh-dev-tile");
    box->pack_start(*text(caption, "qh-muted"), Gtk::PACK_SHRINK);
    auto* shown = code(value);
    shown->get_accessible()->set_name(caption);
    box->pack_start(*shown, Gtk::PACK_SHRINK);
    return box;
}

// Counts 1048576 bytes to the megabyte: 1572864 bytes give "1.50 MB", and sizes below about 5 KB
// round to "0.00 MB". The largest 64-bit size needs 19 characters, so 32 are enough.
std::string megabytes(long long bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / 1048576.0);
    return text;
}

}  // namespace

SandboxTab::SandboxTab(DevelopersModel& model, std::shared_ptr<CopyMarks> marks)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      model_(model),
      marks_(std::move(marks)),
      tiles_(Gtk::ORIENTATION_VERTICAL, 8),
      passwordArea_(Gtk::ORIENTATION_HORIZONTAL, 8),
      newSecret_(Gtk::ORIENTATION_VERTICAL, 0),
      credentials_(Gtk::ORIENTATION_VERTICAL, 8),
      messages_(Gtk::ORIENTATION_VERTICAL, 0),
      reader_(Gtk::ORIENTATION_VERTICAL, 8) {
    auto* smtp = card("mail-send-symbolic", _("SMTP sandbox"),
                      _("Test integrations safely. Sandbox messages are isolated from real inboxes."));
    smtp->pack_start(tiles_, Gtk::PACK_SHRINK);
    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    actions->pack_start(passwordArea_, Gtk::PACK_SHRINK);
    regenerate_ = button(_("Regenerate SMTP credentials"), "view-refresh-symbolic");
    actions->pack_start(*regenerate_, Gtk::PACK_SHRINK);
    smtp->pack_start(*actions, Gtk::PACK_SHRINK);
    pack_start(*smtp, Gtk::PACK_SHRINK);

    auto* scoped = card("dialog-password-symbolic", _("Sandbox API credentials"),
                        _("Issue and revoke scoped credentials for isolated test sending."));
    createCredential_ = button(_("Create test credential"));
    createCredential_->set_halign(Gtk::ALIGN_START);
    scoped->pack_start(*createCredential_, Gtk::PACK_SHRINK);
    scoped->pack_start(newSecret_, Gtk::PACK_SHRINK);
    scoped->pack_start(credentials_, Gtk::PACK_SHRINK);
    pack_start(*scoped, Gtk::PACK_SHRINK);

    // Created ahead of its card because card() takes the button as an argument.
    clear_ = button(_("Clear inbox"), "user-trash-symbolic");
    auto* inbox =
        card("mail-inbox-symbolic", _("Sandbox inbox"), _("Messages delivered to your sandbox address."), clear_);
    inbox->pack_start(reader_, Gtk::PACK_SHRINK);
    inbox->pack_start(messages_, Gtk::PACK_SHRINK);
    empty_.set_text(_("No sandbox messages received."));
    empty_.set_xalign(0);
    addClass(empty_, "qh-muted");
    // Keeps show_all_children() from showing the line; renderMessages() shows it only while the
    // message list is empty.
    empty_.set_no_show_all(true);
    inbox->pack_start(empty_, Gtk::PACK_SHRINK);
    pack_start(*inbox, Gtk::PACK_SHRINK);

    regenerate_->signal_clicked().connect(sigc::track_obj(
        [this] {
            // Regenerating makes the current password useless, so the model is called only after a
            // confirmed answer; any other answer changes nothing.
            confirm_.ask(*this, _(DevelopersModel::kRegenerateQuestion), [this](bool confirmed) {
                if (confirmed) model_.regenerateSmtp();
            });
        },
        *this));
    // These two slots hold a plain reference to the model, which does not disconnect them when it
    // goes, so the model has to outlive this tab. DevelopersView ensures that by declaring its
    // model before its tabs.
    createCredential_->signal_clicked().connect(sigc::mem_fun(model_, &DevelopersModel::createCredential));
    clear_->signal_clicked().connect(sigc::mem_fun(model_, &DevelopersModel::clearInbox));
    show_all_children();
}

// The busy state is in none of the signatures, so the buttons are set on each call, even when
// nothing was rebuilt. This follows renderCredentials(), which may have replaced the buttons in
// revokes_; new ones then get the right state at once.
void SandboxTab::render() {
    renderSmtp();
    renderCredentials();
    renderMessages();
    renderReader();
    const bool busy = model_.busy();
    regenerate_->set_sensitive(!busy);
    createCredential_->set_sensitive(!busy);
    clear_->set_sensitive(!busy);
    for (auto* revoke : revokes_) revoke->set_sensitive(!busy);
}

// No credentials give an empty signature, while present ones contain at least the separators, so
// the two cannot be confused. The password is part of the signature, so the tiles and the copy
// button are rebuilt when it appears, changes or is dropped.
void SandboxTab::renderSmtp() {
    const auto& smtp = model_.smtp();
    std::string sig;
    if (smtp)
        sig = smtp->host + "|" + std::to_string(smtp->port) + "|" + smtp->username + "|" +
              DevelopersModel::passwordStatus(*smtp) + "|" + (smtp->password ? *smtp->password : "");
    if (sig == shownSmtp_) return;
    shownSmtp_ = sig;
    // Both areas are emptied before the check for missing credentials, so no old tile or copy
    // button stays behind when the model has none.
    clear(tiles_);
    clear(passwordArea_);
    passwordArea_.set_visible(smtp && smtp->password);
    if (!smtp) return;
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(8);
    grid->set_column_spacing(8);
    grid->set_column_homogeneous(true);
    std::vector<std::pair<std::string, std::string>> items = {
        {_("Host"), smtp->host},
        {_("Port"), std::to_string(smtp->port)},
        {_("Username"), smtp->username},
        {_("Password status"), DevelopersModel::passwordStatus(*smtp)},
    };
    // The password is optional in the record: without it there are four tiles and no copy button.
    // With it, the fifth tile has index 4 and lands in column 0 of row 2, below the two full rows.
    if (smtp->password) items.emplace_back(_("Password"), *smtp->password);
    for (std::size_t i = 0; i < items.size(); ++i)
        grid->attach(*tile(items[i].first, items[i].second), static_cast<int>(i % 2), static_cast<int>(i / 2));
    tiles_.pack_start(*grid, Gtk::PACK_SHRINK);
    tiles_.show_all();
    if (smtp->password) {
        auto* copy = Gtk::make_managed<CopyButton>(
            marks_, *smtp->password,
            CopyButton::Options{_("Copy new password"), std::chrono::milliseconds(1500), _("Copy new password")});
        passwordArea_.pack_start(*copy, Gtk::PACK_SHRINK);
        passwordArea_.show_all();
    }
}

void SandboxTab::renderCredentials() {
    // The box for a new secret is compared apart from the rows, so it can come and go without
    // rebuilding them. When the model drops the secret, the comparison differs, the box is cleared
    // and nothing replaces it.
    if (model_.newCredentialSecret() != shownSecret_) {
        shownSecret_ = model_.newCredentialSecret();
        clear(newSecret_);
        if (!shownSecret_.empty()) {
            newSecret_.pack_start(*secretBox(fill(_("Client secret of %1 — shown once"), {model_.newCredentialId()}),
                                             shownSecret_, _("Copy client secret"), marks_),
                                  Gtk::PACK_SHRINK);
            newSecret_.show_all();
        }
    }
    std::string sig;
    for (const auto& c : model_.sandboxCredentials())
        sig += c.id + "|" + c.client_id + "|" + c.client_secret + "|" + DevelopersModel::credentialDetails(c) + "\n";
    // Set before the early return, so visibility is right even when the rows are unchanged. A
    // visible but empty box would still take up the card's spacing.
    newSecret_.set_visible(!shownSecret_.empty());
    credentials_.set_visible(!model_.sandboxCredentials().empty());
    if (sig == shownCredentials_) return;
    shownCredentials_ = sig;
    clear(credentials_);
    // These pointers belong to the rows just cleared. Keeping them would make render() call
    // set_sensitive() on buttons that are gone.
    revokes_.clear();
    for (const auto& c : model_.sandboxCredentials()) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
        addClass(*row, "qh-dev-row");
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
        texts->pack_start(*text(fill(_("Client %1"), {c.client_id}), "qh-dev-strong"), Gtk::PACK_SHRINK);
        auto* secret = code(c.client_secret);
        addClass(*secret, "qh-dev-small");
        texts->pack_start(*secret, Gtk::PACK_SHRINK);
        texts->pack_start(*text(DevelopersModel::credentialDetails(c), "qh-muted"), Gtk::PACK_SHRINK);
        row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
        // A revoked credential keeps its row but gets no button. Its details text switches from
        // Active to Revoked, which changes the signature and so rebuilds the row.
        if (!c.revoked) {
            auto* revoke = button(_("Revoke"), "user-trash-symbolic");
            // The id is copied into the slot because c refers into the model's list, which may be
            // replaced while the row is still on screen.
            revoke->signal_clicked().connect(
                sigc::track_obj([this, id = c.id] { model_.revokeCredential(id); }, *this));
            row->pack_start(*revoke, Gtk::PACK_SHRINK);
            revokes_.push_back(revoke);
        }
        credentials_.pack_start(*row, Gtk::PACK_SHRINK);
    }
    credentials_.show_all();
}

// Only the ids and their order count: messages "a" and "b" give "a\nb\n". A message whose other
// fields change under the same id keeps its old row.
void SandboxTab::renderMessages() {
    std::string sig;
    for (const auto& m : model_.sandboxMessages()) sig += m.id + "\n";
    empty_.set_visible(model_.sandboxMessages().empty());
    if (sig == shownMessages_) return;
    shownMessages_ = sig;
    clear(messages_);
    for (const auto& m : model_.sandboxMessages()) {
        auto* row = Gtk::make_managed<Gtk::Button>();
        row->set_relief(Gtk::RELIEF_NONE);
        addClass(*row, "qh-dev-message");
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
        const std::string subject = m.subject.empty() ? _("(No subject)") : m.subject;
        texts->pack_start(*text(subject, "qh-dev-strong"), Gtk::PACK_SHRINK);
        texts->pack_start(*text(DevelopersModel::sandboxMessageLine(m), "qh-muted"), Gtk::PACK_SHRINK);
        auto* body = text(m.text_body);
        // The line limit goes together with ellipsizing, to keep each row a short preview;
        // renderReader() shows the full text.
        body->set_lines(2);
        body->set_ellipsize(Pango::ELLIPSIZE_END);
        texts->pack_start(*body, Gtk::PACK_SHRINK);
        row->add(*texts);
        // The button holds a box instead of a label, so it has no name of its own to offer
        // assistive technology.
        setAccessible(*row, subject);
        row->set_tooltip_text(_("Open in the reader"));
        row->signal_clicked().connect(sigc::track_obj([this, id = m.id] { model_.openSandboxMessage(id); }, *this));
        messages_.pack_start(*row, Gtk::PACK_SHRINK);
    }
    messages_.show_all();
}

// Rebuilds only when another message is opened or the open one is closed. Otherwise each model
// change would scroll the page and pull the focus back to the close button. The message pointer
// belongs to the model and is used only during this call; the idle slot below does not capture it.
void SandboxTab::renderReader() {
    const SandboxMessage* m = model_.openMessage();
    const std::string sig = m ? m->id : "";
    if (sig == shownReader_) return;
    shownReader_ = sig;
    clear(reader_);
    reader_.set_visible(m != nullptr);
    if (!m) return;
    auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    addClass(*panel, "qh-dev-reader");
    auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    const std::string subject = m->subject.empty() ? _("(No subject)") : m->subject;
    auto* title = text(subject, "qh-card-title");
    setAccessible(*title, subject, Atk::ROLE_HEADING);
    head->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
    auto* close = button(_("Close message"), "window-close-symbolic");
    close->signal_clicked().connect(sigc::mem_fun(model_, &DevelopersModel::closeSandboxMessage));
    head->pack_start(*close, Gtk::PACK_SHRINK);
    panel->pack_start(*head, Gtk::PACK_SHRINK);
    panel->pack_start(*text(fill(_("From %1"), {m->from_addr}), "qh-muted"), Gtk::PACK_SHRINK);
    panel->pack_start(*text(fill(_("To %1"), {m->to_addr}), "qh-muted"), Gtk::PACK_SHRINK);
    panel->pack_start(*text(developerDateTime(m->received_at), "qh-muted"), Gtk::PACK_SHRINK);
    for (const auto& a : m->attachments)
        panel->pack_start(*text(fill(_("Attachment: %1 (%2, %3)"), {a.filename, a.content_type, megabytes(a.size)})),
                          Gtk::PACK_SHRINK);
    // The HTML part is only mentioned; the body below is filled from the plain text alone.
    if (m->has_html)
        panel->pack_start(*text(_("This message also has an HTML part, which is not shown."), "qh-muted"),
                          Gtk::PACK_SHRINK);
    // A text view instead of a label, read-only but still selectable. Its wrap mode also breaks
    // inside a word too long for the line, such as a long URL.
    auto* body = Gtk::make_managed<Gtk::TextView>();
    body->set_editable(false);
    body->set_cursor_visible(false);
    body->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    body->get_buffer()->set_text(m->text_body);
    setAccessible(*body, _("Message text"));
    panel->pack_start(*body, Gtk::PACK_SHRINK);
    reader_.pack_start(*panel, Gtk::PACK_SHRINK);
    reader_.show_all();
    // The opened message comes into view, with the focus on its close button, once it has its place.
    Glib::signal_idle().connect_once(sigc::track_obj(
                                         [this, close] {
                                             // The low priority lets GTK's pending layout run
                                             // first, as positions are not known before that. The
                                             // tab has no scroller of its own, so the nearest one
                                             // around it is looked up; if there is none, only the
                                             // focus moves.
                                             Gtk::Widget* up = reader_.get_parent();
                                             while (up && !dynamic_cast<Gtk::ScrolledWindow*>(up))
                                                 up = up->get_parent();
                                             if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(up)) {
                                                 int x = 0, y = 0;
                                                 if (reader_.translate_coordinates(*scroller->get_child(), 0, 0, x, y))
                                                     scroller->get_vadjustment()->set_value(y);
                                             }
                                             // The slot is tied to this button as well as to the
                                             // tab. If the reader is closed or rebuilt before the
                                             // idle call runs, the destroyed button disables the
                                             // slot and this pointer is not used.
                                             close->grab_focus();
                                         },
                                         *this, *close),
                                     Glib::PRIORITY_LOW);
}

}  // namespace quillhaven::ui
