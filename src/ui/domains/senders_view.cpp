/*
 * Builds the sender form and list once, then keeps them in step with the model. Input travels from
 * widget signals to the model's setters, the model emits its change signal, and render() copies
 * the whole state back into the widgets. rendering_ stops the domain selector from reporting
 * changes that render() itself makes. Selector entries and sender rows are rebuilt only when a
 * string describing them differs from the last one shown, and a sender is removed only after the
 * user confirms.
 */
#include "ui/domains/senders_view.hpp"

#include <gtkmm/image.h>
#include <sigc++/adaptors/track_obj.h>

#include "ui/core/i18n.hpp"
#include "ui/core/money.hpp"
#include "ui/domains/domain_widgets.hpp"

namespace quillhaven::ui {

using namespace domainui;

SendersView::SendersView(AppContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      model_(context),
      heading_(_("Sender addresses"), _("Manage the verified From identities available when you compose email.")),
      add_(_("Add sender")),
      rows_(Gtk::ORIENTATION_VERTICAL, 8) {
    installDomainStyles();
    addClass(*this, "qh-senders");
    pack_start(heading_, Gtk::PACK_SHRINK);

    auto* form = card();
    form->pack_start(*cardTitle("mail-send-symbolic", _("Add a sender identity")), Gtk::PACK_SHRINK);
    form->pack_start(*text(_("Sender addresses can be created on verified sending domains."), "qh-muted"), Gtk::PACK_SHRINK);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    // Puts a caption above a control and adds the pair to the form line, where each pair shares
    // the spare width.
    const auto field = [line](const std::string& title, Gtk::Widget& control) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
        box->pack_start(*caption(title, control), Gtk::PACK_SHRINK);
        box->pack_start(control, Gtk::PACK_SHRINK);
        box->set_hexpand(true);
        line->pack_start(*box, Gtk::PACK_EXPAND_WIDGET);
    };
    field(_("Sending domain"), domain_);
    // TRANSLATORS: an example address name (the part before @): lowercase a-z, 0-9 and "-" only.
    name_.set_placeholder_text(_("hello"));
    field(_("Address name"), name_);
    decorate(add_, "list-add-symbolic");
    addClass(add_, "suggested-action");
    add_.set_valign(Gtk::ALIGN_END);
    line->pack_start(add_, Gtk::PACK_SHRINK);
    form->pack_start(*line, Gtk::PACK_SHRINK);
    noDomain_.set_text(_("Verify a sending domain before creating custom From addresses."));
    noDomain_.set_xalign(0);
    noDomain_.set_line_wrap(true);
    addClass(noDomain_, "qh-muted");
    // Keeps show_all_children() at the end of the constructor from revealing this text after
    // render() has hidden it.
    noDomain_.set_no_show_all(true);
    form->pack_start(noDomain_, Gtk::PACK_SHRINK);
    pack_start(*form, Gtk::PACK_SHRINK);

    auto* list = card();
    list->pack_start(*cardTitle("contact-new-symbolic", _("Available sender identities")), Gtk::PACK_SHRINK);
    list->pack_start(*text(_("These addresses can be selected in the inbox compose window."), "qh-muted"), Gtk::PACK_SHRINK);
    rows_.set_margin_top(8);
    list->pack_start(rows_, Gtk::PACK_SHRINK);
    empty_.set_text(_("No sender identities returned by Quillhaven."));
    empty_.set_xalign(0);
    addClass(empty_, "qh-muted");
    // Excluded from show_all_children() as well, since render() decides when the list counts as
    // empty.
    empty_.set_no_show_all(true);
    list->pack_start(empty_, Gtk::PACK_SHRINK);
    pack_start(*list, Gtk::PACK_SHRINK);

    success_ = makeStatusLine();
    error_ = makeAlertLine();
    pack_start(*success_, Gtk::PACK_SHRINK);
    pack_start(*error_, Gtk::PACK_SHRINK);

    // track_obj ties the lambda to this view, so the slot is dropped when the view is destroyed.
    domain_.signal_changed().connect(sigc::track_obj(
        [this] {
            // Refilling the selector in render() also emits this signal; without the check, it
            // would call the model in the middle of a redraw.
            if (rendering_) return;
            const Glib::ustring id = domain_.get_active_id();
            // The id is the decimal text render() gave the entry, so it converts back to the
            // number. It is empty when no entry is active.
            if (!id.empty()) model_.selectDomain(std::stoll(id.raw()));
        },
        *this));
    bindEntry(name_, *this, model_, &SendersModel::setAddressName);
    // Typing removes the error mark at once; the name is judged again at the next onAdd().
    name_.signal_changed().connect(sigc::track_obj([this] { setClass(name_, "error", false); }, *this));
    add_.signal_clicked().connect(sigc::mem_fun(*this, &SendersView::onAdd));
    name_.signal_activate().connect(sigc::mem_fun(*this, &SendersView::onAdd));
    changed_ = model_.signalChanged().connect(sigc::mem_fun(*this, &SendersView::render));

    // render() runs before the children are shown, so the first display already matches the model.
    // Loading comes last, when the change signal is connected and its result can reach render().
    render();
    show_all_children();
    model_.load();
}

// Disconnected first, so the model cannot call render() while the members are being destroyed.
SendersView::~SendersView() { changed_.disconnect(); }

void SendersView::onAdd() {
    // Pressing Enter in the name field comes here even while the button is insensitive, so the
    // condition is tested again.
    if (!model_.canAdd()) return;
    // The standard invalid-field hint: the field is marked and says why, nothing is sent.
    if (!model_.addressNameValid()) {
        setClass(name_, "error", true);
        name_.set_tooltip_text(_("Use letters, digits, \".\", \"_\", \"+\" and \"-\" only."));
        name_.grab_focus();
        return;
    }
    // Clears the explanation left by an earlier refused name.
    name_.set_tooltip_text("");
    model_.add();
}

void SendersView::render() {
    rendering_ = true;
    std::string domains;
    // One line per domain, such as "3:example.org", so a changed id, name or order leads to a
    // refill.
    for (const auto& d : model_.verifiedDomains()) domains += std::to_string(d.id) + ":" + d.domain + "\n";
    if (domains != shownDomains_) {
        shownDomains_ = domains;
        domain_.remove_all();
        for (const auto& d : model_.verifiedDomains()) domain_.append(std::to_string(d.id), d.domain);
    }
    // Set on every render, because remove_all() above also drops the active entry.
    if (auto id = model_.selectedDomain()) domain_.set_active_id(std::to_string(*id));
    syncEntry(name_, model_.addressName());
    add_.set_sensitive(model_.canAdd());
    // Waits for loaded(), so the advice does not appear before the domains are known.
    noDomain_.set_visible(model_.loaded() && model_.verifiedDomains().empty());

    // The busy flag belongs to the signature because each row fixes its Remove button's
    // sensitivity when built. Going from "-" to "b" therefore rebuilds the rows with disabled
    // buttons, and going back enables them.
    std::string sig = model_.busy() ? "b" : "-";
    for (const auto& s : model_.senders()) sig += s.id + "|" + fullAddress(s) + "|" + s.created_at + "\n";
    if (sig != shownRows_) {
        shownRows_ = sig;
        // get_children() returns a separate vector, so deleting a child, which also takes it out
        // of rows_, does not disturb the loop.
        for (auto* child : rows_.get_children()) delete child;
        // The row callback holds an index rather than a sender and reads the model when called.
        // Its indexes fit only the list this start() was given, so a changed list needs a new
        // start().
        slices_.start(
            model_.senders().size(), [this](std::size_t i) { rows_.pack_start(*senderRow(model_.senders()[i]), Gtk::PACK_SHRINK); },
            [this] { rows_.show_all(); });
    }
    empty_.set_visible(model_.loaded() && model_.senders().empty());
    showLine(*success_, model_.successText());
    showLine(*error_, model_.errorText());
    rendering_ = false;
}

Gtk::Widget* SendersView::senderRow(const Sender& s) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    addClass(*row, "qh-record");
    row->pack_start(*Gtk::make_managed<Gtk::Image>("mail-send-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR),
                    Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* address = makeOneLineLabel(fullAddress(s));
    addClass(*address, "qh-card-title");
    texts->pack_start(*address, Gtk::PACK_SHRINK);
    // TRANSLATORS: %1 is the date the sender address was added.
    auto* added = makeOneLineLabel(fill(_("Added %1"), {localDate(s.created_at)}));
    addClass(*added, "qh-muted");
    texts->pack_start(*added, Gtk::PACK_SHRINK);
    texts->set_hexpand(true);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    auto* remove = Gtk::make_managed<Gtk::Button>(_("Remove"));
    decorate(*remove, "user-trash-symbolic");
    addClass(*remove, "qh-outline");
    remove->set_valign(Gtk::ALIGN_CENTER);
    // TRANSLATORS: %1 is a sender's e-mail address (the accessible name of its Remove button).
    setAccessible(*remove, fill(_("Delete %1"), {fullAddress(s)}));
    remove->set_sensitive(!model_.busy());
    remove->signal_clicked().connect(sigc::track_obj(
        [this, id = s.id, question = model_.deleteQuestion(s)] {
            confirm_.ask(*this, question, [this, id](bool confirmed) {
                if (confirmed) model_.remove(id);
            });
        },
        *this));
    row->pack_start(*remove, Gtk::PACK_SHRINK);
    return row;
}

}  // namespace quillhaven::ui
