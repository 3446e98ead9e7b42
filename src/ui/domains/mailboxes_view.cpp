/*
 * Builds the widgets of the Mailboxes screen once, then redraws them from the model. Clicks and
 * typing go into MailboxesModel, its changed signal calls render(), and render() copies the
 * model's state back into the widgets. Rows and the workspace list are rebuilt only when a text
 * signature of what they were built from differs from the stored one; the lighter parts are
 * refreshed on each pass. Removing an address and resetting a password first pass through a
 * confirmation, and only a yes reaches the model.
 */
#include "ui/domains/mailboxes_view.hpp"

#include <gdkmm/frameclock.h>
#include <gtkmm/clipboard.h>
#include <algorithm>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/adaptors/track_obj.h>

#include "ui/common/copy_button.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"
#include "ui/domains/domain_widgets.hpp"

namespace quillhaven::ui {

using namespace domainui;

namespace {

// A dropped password leaves the clipboard too, if it is still what the clipboard holds. Touches
// nothing of the screen, which may be gone by the time the clipboard answers.
void forgetOnClipboard(const std::string& password) {
    // The answer arrives later, through the main loop, so the callback holds its own copies of the
    // clipboard handle and the password.
    auto clipboard = Gtk::Clipboard::get();
    clipboard->request_text([clipboard, password](const Glib::ustring& held) {
        // raw() compares exact bytes; comparing as Glib::ustring would use the locale's collation,
        // which can treat different texts as equal.
        if (held.raw() == password) clipboard->set_text("");
    });
}

// The button is managed, so the container it is packed into owns it. Baseline alignment lets it
// sit in one line of text with the labels around it, as the hint sentence needs.
Gtk::Button* linkButton(const std::string& label) {
    auto* button = Gtk::make_managed<Gtk::Button>(label);
    button->set_relief(Gtk::RELIEF_NONE);
    addClass(*button, "qh-link");
    button->set_valign(Gtk::ALIGN_BASELINE);
    return button;
}

}  // namespace

// The order of the last steps matters: the handlers are connected first, render() then gives the
// cards and texts a valid state before any data is there, and load() comes last so that the
// changes it reports find render() connected.
MailboxesView::MailboxesView(AppContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      context_(context),
      model_(context),
      marks_(std::make_shared<CopyMarks>()),
      heading_(_("Mailboxes"), _("Create and manage the addresses that receive email in your Quillhaven inbox."), &headerAction_),
      hint_(Gtk::ORIENTATION_HORIZONTAL, 0),
      rows_(Gtk::ORIENTATION_VERTICAL, 8) {
    installDomainStyles();
    addClass(*this, "qh-mailboxes");
    decorate(headerAction_, "list-add-symbolic");
    addClass(headerAction_, "suggested-action");
    pack_start(heading_, Gtk::PACK_SHRINK);

    // Creation.
    createCard_ = card();
    createCard_->pack_start(*cardTitle("list-add-symbolic", _("Create a new address")), Gtk::PACK_SHRINK);
    createCard_->pack_start(*text(_("Choose a verified domain and a short address name, for example hello@yourdomain.co.tz."),
                                  "qh-muted"),
                            Gtk::PACK_SHRINK);
    auto* form = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    // Adds one column to the form: the caption above its control. Every column expands, so they
    // share the spare width of the row. The form pointer is captured by value, and the form box
    // owns what is packed.
    const auto field = [form](Gtk::Widget* captionWidget, Gtk::Widget& control) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
        box->pack_start(*captionWidget, Gtk::PACK_SHRINK);
        box->pack_start(control, Gtk::PACK_SHRINK);
        box->set_hexpand(true);
        form->pack_start(*box, Gtk::PACK_EXPAND_WIDGET);
    };
    field(caption(_("Domain workspace"), workspace_), workspace_);
    // TRANSLATORS: an example address name (the part before @): lowercase a-z, 0-9 and "-" only.
    name_.set_placeholder_text(_("hello"));
    field(caption(_("Address name"), name_), name_);
    // TRANSLATORS: an example display label of a receiving address.
    label_.set_placeholder_text(_("Customer enquiries"));
    // This caption is put together by hand because its two parts are styled differently: the name
    // as a field caption, "(optional)" as muted text.
    auto* labelCaption = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    // TRANSLATORS: a field caption followed by "(optional)"; keep the closing space.
    auto* labelText = Gtk::make_managed<Gtk::Label>(_("Display label "));
    addClass(*labelText, "qh-field-caption");
    labelText->set_mnemonic_widget(label_);
    labelCaption->pack_start(*labelText, Gtk::PACK_SHRINK);
    auto* optional = Gtk::make_managed<Gtk::Label>(_("(optional)"));
    addClass(*optional, "qh-muted");
    labelCaption->pack_start(*optional, Gtk::PACK_SHRINK);
    // Only the first of the two caption labels is tied to the entry as its mnemonic label, so the
    // full name is set here for assistive technology.
    label_.get_accessible()->set_name(_("Display label (optional)"));
    field(labelCaption, label_);
    createCard_->pack_start(*form, Gtk::PACK_SHRINK);
    createCard_->pack_start(hint_, Gtk::PACK_SHRINK);
    addClass(submit_, "suggested-action");
    submit_.set_halign(Gtk::ALIGN_START);
    createCard_->pack_start(submit_, Gtk::PACK_SHRINK);
    // Keeps a show_all() from above from revealing the card; render() alone decides whether it is
    // visible. The same call skips the card's contents, which is why they are shown one by one at
    // the end of the constructor.
    createCard_->set_no_show_all(true);
    pack_start(*createCard_, Gtk::PACK_SHRINK);

    // The addresses.
    listCard_ = card();
    listCard_->pack_start(*cardTitle("mail-unread-symbolic", _("Your addresses")), Gtk::PACK_SHRINK);
    listCard_->pack_start(*text(_("Each mailbox has its own receiving address and inbox."), "qh-muted"), Gtk::PACK_SHRINK);
    rows_.set_margin_top(8);
    listCard_->pack_start(rows_, Gtk::PACK_SHRINK);
    empty_.set_text(_("No mailbox addresses yet."));
    empty_.set_xalign(0);
    addClass(empty_, "qh-muted");
    // Exempt from show_all(), so the text appears only when renderRows() finds a finished load
    // with no mailboxes.
    empty_.set_no_show_all(true);
    listCard_->pack_start(empty_, Gtk::PACK_SHRINK);
    pack_start(*listCard_, Gtk::PACK_SHRINK);

    // No workspace yet.
    connectCard_ = card();
    connectCard_->pack_start(*cardTitle("network-server-symbolic", _("Connect your domain first")), Gtk::PACK_SHRINK);
    connectCard_->pack_start(*text(_("Quillhaven creates a workspace for each domain you add."), "qh-muted"), Gtk::PACK_SHRINK);
    auto* connect = Gtk::make_managed<Gtk::Button>(_("Connect a domain"));
    decorate(*connect, "list-add-symbolic");
    connect->set_halign(Gtk::ALIGN_START);
    connect->signal_clicked().connect(sigc::track_obj([this] { context_.router.navigate(routes::kDomains); }, *this));
    connectCard_->pack_start(*connect, Gtk::PACK_SHRINK);
    connectCard_->set_no_show_all(true);
    pack_start(*connectCard_, Gtk::PACK_SHRINK);

    success_ = makeStatusLine();
    error_ = makeAlertLine();
    pack_start(*success_, Gtk::PACK_SHRINK);
    pack_start(*error_, Gtk::PACK_SHRINK);

    headerAction_.signal_clicked().connect(sigc::mem_fun(*this, &MailboxesView::onHeaderAction));
    // Emptying and refilling the combo box emits the same signal as a choice by the user, so
    // changes made during render() are ignored. The id is the decimal text that renderForm()
    // appended, which std::stoll can read; it is empty when no row is active, and std::stoll would
    // throw on that.
    workspace_.signal_changed().connect(sigc::track_obj(
        [this] {
            if (rendering_) return;
            const Glib::ustring id = workspace_.get_active_id();
            if (!id.empty()) model_.selectWorkspace(std::stoll(id.raw()));
        },
        *this));
    bindEntry(name_, *this, model_, &MailboxesModel::setAddressName);
    bindEntry(label_, *this, model_, &MailboxesModel::setLabel);
    submit_.signal_clicked().connect(sigc::mem_fun(model_, &MailboxesModel::create));
    // Enter in the name field bypasses the submit button and so its insensitive state; the same
    // canCreate() condition is therefore tested here.
    name_.signal_activate().connect(sigc::track_obj(
        [this] {
            if (model_.canCreate()) model_.create();
        },
        *this));
    changed_ = model_.signalChanged().connect(sigc::mem_fun(*this, &MailboxesView::render));
    dropped_ = model_.signalPasswordDropped().connect(sigc::ptr_fun(&forgetOnClipboard));

    render();
    show_all_children();
    // The two cards shown by turns keep their own visibility; their contents are always shown.
    for (Gtk::Box* box : {createCard_, connectCard_})
        for (Gtk::Widget* child : box->get_children()) child->show_all();
    model_.load();
}

// Disconnected before the members are destroyed, so that a late change from the model cannot call
// render() on a half-destroyed view. The dropped-password handler is a free function that uses no
// member of the view.
MailboxesView::~MailboxesView() { changed_.disconnect(); }

// With no workspace there is nothing to create an address in, so the button leads to the domains
// screen instead of the form.
void MailboxesView::onHeaderAction() {
    if (model_.workspaces().empty()) {
        context_.router.navigate(routes::kDomains);
        return;
    }
    // Brings the creation card to the top of the view and puts the cursor in it.
    Gtk::Widget* up = get_parent();
    while (up && !dynamic_cast<Gtk::ScrolledWindow*>(up)) up = up->get_parent();
    // The view may sit in no scroller at all; then the search ends at null and only the focus
    // moves.
    if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(up)) {
        int x = 0, y = 0;
        // The position is taken relative to this view, not to the visible part, so it does not
        // depend on how far the page is scrolled already. The call fails while the widgets are not
        // realized, and then nothing scrolls.
        if (createCard_->translate_coordinates(*this, 0, 0, x, y)) glideTo(*scroller, y);
    }
    name_.grab_focus();
}

// Scrolls smoothly (a quarter of a second, easing out); the frame clock ticks only meanwhile.
void MailboxesView::glideTo(Gtk::ScrolledWindow& scroller, double target) {
    auto adjustment = scroller.get_vadjustment();
    // The largest value an adjustment can show is upper minus page size. With upper 1000 and a
    // page of 600, a target of 700 becomes 400; when the content is shorter than the page the
    // difference is negative and the outer max gives 0.
    target = std::max(0.0, std::min(target, adjustment->get_upper() - adjustment->get_page_size()));
    const double start = adjustment->get_value();
    if (start == target) return;
    const gint64 begin = g_get_monotonic_time();
    // Frame time and g_get_monotonic_time() share one clock in microseconds, so 250000 is the
    // whole run. Progress follows elapsed time rather than a count of frames, so a slow display
    // takes bigger steps but ends at the same moment.
    scroller.add_tick_callback([adjustment, start, target, begin](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const double t = std::min(1.0, static_cast<double>(clock->get_frame_time() - begin) / 250000.0);
        // Cubic ease-out: halfway through the time, t = 0.5 gives 1 - 0.125 = 0.875, so a glide
        // from 100 to 300 already stands at 275.
        const double eased = 1.0 - (1.0 - t) * (1.0 - t) * (1.0 - t);
        adjustment->set_value(start + (target - start) * eased);
        // Returning false removes the callback. At t = 1 the eased value is exactly 1, so the last
        // frame lands on the target.
        return t < 1.0;
    });
}

// Runs on every model change, so it has to be cheap to repeat. rendering_ must stay set until the
// form is synchronised, or filling the combo box would be taken for a choice by the user.
void MailboxesView::render() {
    rendering_ = true;
    const bool anyWorkspace = !model_.workspaces().empty();
    // Until the first load is done an empty workspace list proves nothing, so the label stays "Add
    // address" and changes to "Connect domain" only once the list is known to be empty.
    headerAction_.set_label(anyWorkspace || !model_.loaded() ? _("Add address") : _("Connect domain"));
    createCard_->set_visible(anyWorkspace);
    // Before loading ends with no workspaces, neither card is shown, which keeps the connect card
    // from flashing up for users who have a domain.
    connectCard_->set_visible(!anyWorkspace && model_.loaded());
    renderForm();
    renderRows();
    showLine(*success_, model_.successText());
    showLine(*error_, model_.errorText());
    rendering_ = false;
}

void MailboxesView::renderForm() {
    // One "id:name" line for each workspace, for example "7:example.org". The list is refilled
    // only when this text changes, so typing in another field does not reset the combo box.
    std::string sig;
    for (const auto& w : model_.workspaces()) sig += std::to_string(w.id) + ":" + w.shownName() + "\n";
    if (sig != shownWorkspaces_) {
        shownWorkspaces_ = sig;
        workspace_.remove_all();
        for (const auto& w : model_.workspaces()) workspace_.append(std::to_string(w.id), w.shownName());
    }
    // Applied on each pass, after any refill, because remove_all() also clears the active row.
    if (auto id = model_.selectedWorkspace()) workspace_.set_active_id(std::to_string(*id));
    syncEntry(name_, model_.addressName());
    syncEntry(label_, model_.label());
    submit_.set_label(model_.createLabel());
    submit_.set_sensitive(model_.canCreate());

    // get_children() returns a separate list, so deleting the widgets while walking it is fine;
    // deleting a child also takes it out of the box.
    for (auto* child : hint_.get_children()) delete child;
    const auto plain = [this](const char* content) {
        auto* label = Gtk::make_managed<Gtk::Label>(content);
        addClass(*label, "qh-muted");
        hint_.pack_start(*label, Gtk::PACK_SHRINK);
    };
    const auto link = [this](const char* content, std::string_view route) {
        auto* button = linkButton(content);
        // The click comes long after this call, so the route is copied into a string the handler
        // owns instead of keeping the string_view.
        button->signal_clicked().connect(
            sigc::track_obj([this, r = std::string(route)] { context_.router.navigate(r); }, *this));
        hint_.pack_start(*button, Gtk::PACK_SHRINK);
    };
    switch (model_.hint()) {
        case MailboxesModel::Hint::VerifyAccount:
            // TRANSLATORS: one sentence in three pieces: this text, the link "Account settings", then
            // " before creating a receiving address."; keep the spaces at the joins.
            plain(_("Verify your email or phone in "));
            link(_("Account settings"), routes::kAccount);
            plain(_(" before creating a receiving address."));
            break;
        case MailboxesModel::Hint::DnsVerified:
            plain(_("Receiving DNS verified."));
            break;
        case MailboxesModel::Hint::DnsNotVerified:
            // TRANSLATORS: followed by the link "Review domain DNS" and a full stop; keep the closing space.
            plain(_("Receiving DNS is not verified. "));
            link(_("Review domain DNS"), routes::kDomains);
            plain(".");
            break;
    }
    hint_.show_all();
}

void MailboxesView::renderRows() {
    std::string sig = std::to_string(model_.busy()) + std::to_string(model_.removing());
    for (const auto& m : model_.mailboxes()) {
        sig += m.id + "|" + m.address() + "|" + model_.rowStatus(m) + "|";
        // A hash marks the password, so a newly issued one rebuilds the panel without its text
        // being kept in shownRows_.
        if (auto p = model_.issuedPassword(m.id)) sig += "P" + std::to_string(std::hash<std::string>{}(*p));
        sig += model_.forcedChange(m.id) ? "F\n" : "\n";
    }
    if (sig != shownRows_) {
        shownRows_ = sig;
        // The list holds plain pointers to buttons inside the rows, so it is emptied before those
        // rows are deleted.
        changeButtons_.clear();
        for (auto* child : rows_.get_children()) delete child;
        slices_.start(
            model_.mailboxes().size(),
            [this](std::size_t i) { rows_.pack_start(*row(model_.mailboxes()[i]), Gtk::PACK_SHRINK); },
            [this] {
                rows_.show_all();
                for (auto& [id, button] : changeButtons_) button->set_sensitive(model_.canChangePassword(id));
            });
    }
    // Typing changes only this state, not the signature, so the buttons are updated here even when
    // the rows stay as they are.
    for (auto& [id, button] : changeButtons_) button->set_sensitive(model_.canChangePassword(id));
    empty_.set_visible(model_.loaded() && model_.mailboxes().empty());
}

// Builds one row from the model's state at this moment. The reference points into the model's
// list, which can change later, so the click handlers capture copies of the ids and of the
// finished questions rather than the mailbox itself.
Gtk::Widget* MailboxesView::row(const WorkspaceMailbox& m) {
    auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    addClass(*outer, "qh-record");
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    line->pack_start(*Gtk::make_managed<Gtk::Image>("mail-unread-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR), Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* address = makeOneLineLabel(m.address());
    addClass(*address, "qh-card-title");
    texts->pack_start(*address, Gtk::PACK_SHRINK);
    const InboundAddress* paired = model_.pairedAddress(m);
    auto* status = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    status->pack_start(*Gtk::make_managed<Gtk::Image>(paired ? "emblem-ok-symbolic" : "dialog-warning-symbolic",
                                                      Gtk::ICON_SIZE_MENU),
                       Gtk::PACK_SHRINK);
    auto* statusText = makeOneLineLabel(model_.rowStatus(m));
    addClass(*statusText, paired ? "qh-success" : "qh-warning");
    status->pack_start(*statusText, Gtk::PACK_EXPAND_WIDGET);
    texts->pack_start(*status, Gtk::PACK_SHRINK);
    texts->set_hexpand(true);
    line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);

    // TRANSLATORS: %1 is a mailbox's e-mail address (the copy button's accessible name).
    auto* copy = Gtk::make_managed<CopyButton>(marks_, m.address(),
                                               CopyButton::Options{fill(_("Copy %1"), {m.address()}), std::chrono::milliseconds(1500), _("Copy")});
    copy->set_valign(Gtk::ALIGN_CENTER);
    line->pack_start(*copy, Gtk::PACK_SHRINK);
    auto* reset = Gtk::make_managed<Gtk::Button>(_("Reset password"));
    reset->set_relief(Gtk::RELIEF_NONE);
    reset->set_valign(Gtk::ALIGN_CENTER);
    reset->set_sensitive(!model_.busy());
    reset->signal_clicked().connect(sigc::track_obj(
        [this, id = m.id, question = model_.resetQuestion(m)] { askReset(id, question); }, *this));
    line->pack_start(*reset, Gtk::PACK_SHRINK);
    // Only a mailbox with a receiving address has something to remove; the id passed on is that of
    // the address, not of the mailbox.
    if (paired) {
        auto* remove = Gtk::make_managed<Gtk::Button>();
        remove->set_image_from_icon_name("user-trash-symbolic", Gtk::ICON_SIZE_BUTTON);
        remove->set_valign(Gtk::ALIGN_CENTER);
        // TRANSLATORS: %1 is the name part of a receiving address (before the @).
        const std::string name = fill(_("Remove %1"), {paired->local_part});
        setAccessible(*remove, name);
        remove->set_tooltip_text(name);
        // removing() covers the whole screen, so one running removal disables this button in every
        // row.
        remove->set_sensitive(!model_.removing());
        remove->signal_clicked().connect(sigc::track_obj(
            [this, id = paired->id, question = model_.removeQuestion(*paired)] { askRemove(id, question); }, *this));
        line->pack_start(*remove, Gtk::PACK_SHRINK);
    }
    outer->pack_start(*line, Gtk::PACK_SHRINK);
    if (auto password = model_.issuedPassword(m.id)) outer->pack_start(*passwordPanel(m, *password), Gtk::PACK_SHRINK);
    return outer;
}

Gtk::Widget* MailboxesView::passwordPanel(const WorkspaceMailbox& m, const std::string& password) {
    auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    addClass(*panel, "qh-password-panel");
    panel->pack_start(*text(_("New password — copy and store it securely"), "qh-field-caption"), Gtk::PACK_SHRINK);
    auto* shown = text(password, "qh-password");
    // Breaks between any two characters, since a long password may hold no space at which to wrap.
    shown->set_line_wrap_mode(Pango::WRAP_CHAR);
    shown->set_selectable(true);
    panel->pack_start(*shown, Gtk::PACK_SHRINK);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    buttons->pack_start(*Gtk::make_managed<CopyButton>(marks_, password,
                                                       CopyButton::Options{_("Copy password"), std::chrono::milliseconds(1500), _("Copy")}),
                        Gtk::PACK_SHRINK);
    auto* verify = Gtk::make_managed<Gtk::Button>(_("Verify mailbox sign-in"));
    verify->set_sensitive(!model_.busy());
    verify->signal_clicked().connect(sigc::track_obj([this, id = m.id] { model_.verifySignIn(id); }, *this));
    buttons->pack_start(*verify, Gtk::PACK_SHRINK);
    auto* dismiss = Gtk::make_managed<Gtk::Button>(_("Dismiss"));
    dismiss->signal_clicked().connect(sigc::track_obj([this, id = m.id] { model_.dismissPassword(id); }, *this));
    buttons->pack_start(*dismiss, Gtk::PACK_SHRINK);
    panel->pack_start(*buttons, Gtk::PACK_SHRINK);

    if (model_.forcedChange(m.id)) {
        auto* change = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        auto* entry = Gtk::make_managed<Gtk::Entry>();
        entry->set_visibility(false);
        entry->set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
        entry->set_placeholder_text(_("New password (at least 12 characters)"));
        setAccessible(*entry, _("New mailbox password"));
        // Puts back what was typed before a rebuild, such as the one that follows each change of
        // busy(). It is set before the changed handler is connected, so restoring the text is not
        // reported to the model as new typing.
        entry->set_text(model_.typedPassword(m.id));
        entry->set_hexpand(true);
        entry->signal_changed().connect(
            sigc::track_obj([this, entry, id = m.id] { model_.setTypedPassword(id, entry->get_text()); }, *this));
        auto* submit = Gtk::make_managed<Gtk::Button>(_("Change password"));
        addClass(*submit, "suggested-action");
        submit->set_sensitive(model_.canChangePassword(m.id));
        submit->signal_clicked().connect(sigc::track_obj([this, id = m.id] { model_.changePassword(id); }, *this));
        entry->signal_activate().connect(sigc::track_obj([this, id = m.id] { model_.changePassword(id); }, *this));
        // Registered so that renderRows() can switch the button as the typed text becomes
        // acceptable or not; the row still owns the button.
        changeButtons_.emplace_back(m.id, submit);
        change->pack_start(*entry, Gtk::PACK_EXPAND_WIDGET);
        change->pack_start(*submit, Gtk::PACK_SHRINK);
        panel->pack_start(*change, Gtk::PACK_SHRINK);
    }
    return panel;
}

// The question was worded when the row was built, and the answer carries only the address id, so
// the row may be rebuilt or gone while the user decides. Anything but a yes leaves the model
// untouched.
void MailboxesView::askRemove(std::int64_t addressId, std::string question) {
    confirm_.ask(*this, question, [this, addressId](bool confirmed) {
        if (confirmed) model_.removeAddress(addressId);
    });
}

// Works as askRemove() does, but with the mailbox id; a yes issues a new password, which the row
// then shows in its panel once the model holds it.
void MailboxesView::askReset(std::string mailboxId, std::string question) {
    confirm_.ask(*this, question, [this, mailboxId](bool confirmed) {
        if (confirmed) model_.issuePassword(mailboxId);
    });
}

}  // namespace quillhaven::ui
