/*
 * Shows one domain as an expandable card whose summary line is always present and whose body
 * exists only while the card is open. The owner calls update() with fresh data; it compares names,
 * badges and body with what was last drawn and replaces only the differing parts. The open state
 * belongs to DomainsModel: the expander reports the user's clicks to it, and update() reads it
 * back. Public DNS results arrive separately from the records, so updateStatuses() writes them
 * into the existing labels without rebuilding the body.
 */
#include "ui/domains/domain_card.hpp"

#include <gtkmm/image.h>
#include <sigc++/adaptors/track_obj.h>

#include "ui/common/copy_button.hpp"
#include "ui/core/i18n.hpp"
#include "ui/domains/domain_rules.hpp"
#include "ui/domains/domain_widgets.hpp"

namespace quillhaven::ui {

using namespace domainui;

namespace {

// `content` is the whole badge text: "Send ready", "Receive pending"…
Gtk::Box* badge(const std::string& content, bool ready) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    addClass(*box, "qh-domain-badge");
    addClass(*box, ready ? "qh-ready" : "qh-pending");
    box->pack_start(*Gtk::make_managed<Gtk::Image>(ready ? "security-high-symbolic" : "alarm-symbolic",
                                                   Gtk::ICON_SIZE_MENU),
                    Gtk::PACK_SHRINK);
    auto* label = Gtk::make_managed<Gtk::Label>(content);
    box->pack_start(*label, Gtk::PACK_SHRINK);
    box->set_valign(Gtk::ALIGN_CENTER);
    return box;
}

// A value shown whole: selectable, broken anywhere.
Gtk::Label* valueLabel(const std::string& content) {
    auto* label = text(content, "qh-record-value");
    label->set_selectable(true);
    label->set_line_wrap_mode(Pango::WRAP_CHAR);
    label->set_hexpand(true);
    return label;
}

// Maps a lookup result to its style class. States without a case of their own count as still
// checking. Each name returned here must also be in the list that updateStatuses() clears, or an
// old colour would remain on the label.
const char* publishedClass(domains::Published state) {
    switch (state) {
        case domains::Published::Found: return "qh-found";
        case domains::Published::Different: return "qh-different";
        case domains::Published::NotFound: return "qh-not-found";
        case domains::Published::Failed: return "qh-failed";
        default: return "qh-checking";
    }
}

// Describes what the body is built from; equal strings mean that the widgets can stay. An open,
// idle card with sending status "pending" and no receiving side starts "o-pending|~|". Lookup
// results are left out because updateStatuses() handles them in place.
std::string signature(const DomainCard& card, bool open, bool busy) {
    std::string s = std::string(open ? "o" : "c") + (busy ? "b" : "-") + (card.sending ? card.sending->status : "~") + "|" +
                    (card.receiving ? card.receiving->verified_at : "~") + "|";
    for (const auto* list : {&card.sendingRecords, &card.receivingRecords}) {
        // Control characters separate the fields and records, so host "ab" with value "c" differs
        // from host "a" with value "bc". The mark after each list makes a record that moves from
        // sending to receiving count as a change.
        for (const auto& r : *list) s += r.type + "\x1f" + r.host + "\x1f" + r.value + "\x1e";
        s += "\x1d";
    }
    return s;
}

}  // namespace

DomainCardView::DomainCardView(DomainsModel& model, std::shared_ptr<CopyMarks> marks, const std::string& key)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      model_(model),
      marks_(std::move(marks)),
      key_(key),
      summary_(Gtk::ORIENTATION_HORIZONTAL, 10),
      badges_(Gtk::ORIENTATION_HORIZONTAL, 6),
      body_(Gtk::ORIENTATION_VERTICAL, 12) {
    addClass(*this, "qh-record");
    addClass(summary_, "qh-domain-summary");
    summary_.pack_start(*Gtk::make_managed<Gtk::Image>("web-browser-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR),
                        Gtk::PACK_SHRINK);
    auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    name_.set_xalign(0);
    name_.set_ellipsize(Pango::ELLIPSIZE_END);
    addClass(name_, "qh-card-title");
    sides_.set_xalign(0);
    addClass(sides_, "qh-muted");
    names->pack_start(name_, Gtk::PACK_SHRINK);
    names->pack_start(sides_, Gtk::PACK_SHRINK);
    names->set_hexpand(true);
    summary_.pack_start(*names, Gtk::PACK_EXPAND_WIDGET);
    summary_.pack_start(badges_, Gtk::PACK_SHRINK);
    expander_.set_label_widget(summary_);
    expander_.set_label_fill(true);
    body_.set_margin_top(12);
    expander_.add(body_);
    pack_start(expander_, Gtk::PACK_SHRINK);
    // The property changes both when the user clicks and when update() calls set_expanded(). The
    // updating_ flag tells them apart, so only the user's change is sent to the model.
    expander_.property_expanded().signal_changed().connect(sigc::track_obj(
        [this] {
            if (!updating_) model_.setOpen(key_, expander_.get_expanded());
        },
        *this));
}

void DomainCardView::update(const DomainCard& card) {
    // Must stay raised until the end of this method, since set_expanded() below fires the expanded
    // handler at once.
    updating_ = true;
    // Only what changed is touched: the screen updates every card on each keystroke of its search.
    if (name_.get_text() != card.shown) {
        name_.set_text(card.shown);
        // The expander's label is a box of widgets, so the accessible name is set by hand and has
        // to follow the visible one.
        expander_.get_accessible()->set_name(card.shown);
    }
    if (const std::string sides = card.sidesText(); sides_.get_text() != sides) sides_.set_text(sides);
    // One letter for each side that exists, upper case when ready: sending ready with receiving
    // pending gives "Sr", and a domain that only receives and is ready gives "R". The badges are
    // rebuilt only when these letters change.
    const std::string badges = std::string(card.sending ? (card.sendingReady() ? "S" : "s") : "") +
                               (card.receiving ? (card.receivingReady() ? "R" : "r") : "");
    if (badges != shownBadges_) {
        shownBadges_ = badges;
        for (auto* child : badges_.get_children()) delete child;  // managed: deleting removes it
        if (card.sending) {
            const bool ready = card.sendingReady();
            // TRANSLATORS: a badge on a domain's summary line: its sending DNS is verified, or still to publish/check.
            badges_.pack_start(*badge(ready ? _("Send ready") : _("Send pending"), ready), Gtk::PACK_SHRINK);
        }
        if (card.receiving) {
            const bool ready = card.receivingReady();
            // TRANSLATORS: a badge on a domain's summary line: its receiving DNS is verified, or still to publish/check.
            badges_.pack_start(*badge(ready ? _("Receive ready") : _("Receive pending"), ready), Gtk::PACK_SHRINK);
        }
        badges_.show_all();
    }
    const bool open = model_.isOpen(key_);
    // Setting the expander only on a real difference avoids needless property changes while the
    // cards are updated during a search.
    if (expander_.get_expanded() != open) expander_.set_expanded(open);

    // The busy state is part of this signature because the buttons get their sensitivity when they
    // are built; a request starting or ending therefore rebuilds an open body.
    const std::string sig = signature(card, open, model_.busy());
    if (sig != shownBody_) {
        shownBody_ = sig;
        for (auto* child : body_.get_children()) delete child;
        // The labels in this list were children just deleted, so it has to be emptied before
        // updateStatuses() walks it. recordBlock() fills it again.
        statuses_.clear();
        busyButtons_.clear();
        // A closed card gets no body widgets at all, which keeps a long list of domains light.
        // Opening it changes the signature and brings the code here.
        if (open) {
            auto* sections = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
            // Equal widths make sense only with two columns; a single section takes the full
            // width.
            sections->set_homogeneous(card.sending && card.receiving);
            if (card.sending) sections->pack_start(*section(card, true), Gtk::PACK_EXPAND_WIDGET);
            if (card.receiving) sections->pack_start(*section(card, false), Gtk::PACK_EXPAND_WIDGET);
            body_.pack_start(*sections, Gtk::PACK_SHRINK);
            auto* remove = Gtk::make_managed<Gtk::Button>(_("Delete domain"));
            decorate(*remove, "user-trash-symbolic");
            addClass(*remove, "destructive-action");
            remove->set_halign(Gtk::ALIGN_END);
            remove->set_sensitive(!model_.busy());
            // Only announces the wish to delete, with the card's key; nothing is removed here, and
            // the listener decides what follows.
            remove->signal_clicked().connect(sigc::track_obj([this] { delete_.emit(key_); }, *this));
            body_.pack_start(*remove, Gtk::PACK_SHRINK);
            body_.show_all();
        }
    }
    // Called on every update, even when the body was kept, since a finished lookup does not change
    // the signature. For a closed card the list is empty and this does nothing.
    updateStatuses(card);
    updating_ = false;
}

// Builds the column for one side. The side asked for must be present on the card, because its id
// is read below when it is not ready; update() tests this before calling.
Gtk::Box* DomainCardView::section(const DomainCard& card, bool sending) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    box->set_valign(Gtk::ALIGN_START);
    box->pack_start(*cardTitle(sending ? "network-server-symbolic" : "mail-unread-symbolic", sending ? _("Sending") : _("Receiving")),
                    Gtk::PACK_SHRINK);
    const bool ready = sending ? card.sendingReady() : card.receivingReady();
    const char* line = sending ? (ready ? _("All sending DNS records are verified.") : _("Publish the sending DNS records, then check them."))
                               : (ready ? _("Receiving DNS is verified; inbound mail is enabled.")
                                        : _("Publish the receiving DNS records, then check them."));
    box->pack_start(*text(line, "qh-muted"), Gtk::PACK_SHRINK);
    const auto& records = sending ? card.sendingRecords : card.receivingRecords;
    // An empty list gets its own line, so the section does not look as if it were still loading.
    if (records.empty()) box->pack_start(*text(_("No DNS records were returned by the API."), "qh-muted"), Gtk::PACK_SHRINK);
    for (const auto& record : records) box->pack_start(*recordBlock(record), Gtk::PACK_SHRINK);
    if (!ready) {
        auto* check = Gtk::make_managed<Gtk::Button>(_("Check DNS records"));
        check->set_hexpand(true);
        addClass(*check, sending ? "suggested-action" : "qh-outline");
        check->set_sensitive(!model_.busy());
        // The id is copied out now because the handler outlives the card reference passed to this
        // call.
        const std::int64_t id = sending ? card.sending->id : card.receiving->id;
        check->signal_clicked().connect(sigc::track_obj(
            [this, sending, id] {
                if (sending)
                    model_.checkSending(id);
                else
                    model_.checkReceiving(id);
            },
            *this));
        box->pack_start(*check, Gtk::PACK_SHRINK);
    }
    return box;
}

// Draws one DNS record with its type, lookup status, host and value, and registers the status
// label in statuses_. It may run only while update() is rebuilding the body, after that list was
// cleared.
Gtk::Box* DomainCardView::recordBlock(const DnsRecord& record) {
    const std::string type = domains::upperType(record.type);
    const bool mx = domains::isMx(record.type);
    auto* block = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    addClass(*block, "qh-record");
    if (mx) addClass(*block, "qh-record-mx");

    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* typeBadge = Gtk::make_managed<Gtk::Label>(type);
    addClass(*typeBadge, "qh-record-type");
    top->pack_start(*typeBadge, Gtk::PACK_SHRINK);
    std::string shownValue = record.value;
    if (mx) {
        // An MX value carries the priority and the mail host together, while DNS forms often ask
        // for them separately. If the split gives priority 10 and target mail.example.com, the
        // label reads "Priority 10" and the value row shows and copies only the host. Without a
        // priority the label says so instead.
        const domains::MxValue split = domains::splitMx(record.value);
        shownValue = split.target;
        // TRANSLATORS: %1 is the MX priority number.
        auto* priority = Gtk::make_managed<Gtk::Label>(split.priority ? fill(_("Priority %1"), {*split.priority})
                                                                      : std::string(_("Priority as provided")));
        addClass(*priority, "qh-muted");
        top->pack_start(*priority, Gtk::PACK_SHRINK);
    }
    auto* status = Gtk::make_managed<Gtk::Label>();
    status->set_halign(Gtk::ALIGN_END);
    status->set_hexpand(true);
    addClass(*status, "qh-published");
    top->pack_start(*status, Gtk::PACK_EXPAND_WIDGET);
    // The label starts out blank; the updateStatuses() call that ends update() gives it text. The
    // record is kept as the API gave it, not with the shortened MX value, because the model looks
    // up the result by it.
    statuses_.push_back(StatusLabel{status, record});
    block->pack_start(*top, Gtk::PACK_SHRINK);

    // Adds a caption and a row with the value and its copy button to the block. The button comes
    // from the caller as a managed widget, and packing it hands it to the row. A refused copy is
    // passed to the model.
    const auto field = [&](const char* title, const std::string& value, CopyButton* copy) {
        block->pack_start(*text(title, "qh-field-caption"), Gtk::PACK_SHRINK);
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        row->pack_start(*valueLabel(value), Gtk::PACK_EXPAND_WIDGET);
        copy->set_valign(Gtk::ALIGN_START);
        copy->signalRefused().connect(sigc::track_obj([this] { model_.copyRefused(); }, *this));
        row->pack_start(*copy, Gtk::PACK_SHRINK);
        block->pack_start(*row, Gtk::PACK_SHRINK);
    };
    // TRANSLATORS: the accessible name of a copy button; %1 is a DNS record type (TXT, MX, A, CNAME).
    const std::string copyHost = fill(_("Copy %1 host"), {type});
    // TRANSLATORS: the accessible name of a copy button; %1 is a DNS record type (TXT, MX, A, CNAME).
    const std::string copyValue = fill(_("Copy %1 value"), {type});
    field(_("Host / name"), record.host,
          Gtk::make_managed<CopyButton>(marks_, record.host, CopyButton::Options{copyHost, std::chrono::milliseconds(1600), ""}));
    // Uses shownValue, so what lands on the clipboard is exactly what the row displays.
    field(_("Value / target"), shownValue,
          Gtk::make_managed<CopyButton>(marks_, shownValue, CopyButton::Options{copyValue, std::chrono::milliseconds(1600), _("Copy")}));
    return block;
}

// Rewrites the status labels from the model's current lookup results and touches no other widget,
// so it is cheap enough to run on every update.
void DomainCardView::updateStatuses(const DomainCard& card) {
    for (auto& s : statuses_) {
        const auto state = model_.published(card, s.record);
        // The classes are removed first so that a label carries at most one. Going from checking
        // to found would otherwise leave both styles on it.
        for (const char* c : {"qh-found", "qh-different", "qh-not-found", "qh-failed", "qh-checking"})
            setClass(*s.label, c, false);
        // No result exists for this record yet, so the label is blanked and left without a state
        // class, which also removes text from an earlier lookup.
        if (!state) {
            s.label->set_text("");
            continue;
        }
        // TRANSLATORS: %1 is what a lookup of public DNS found: "Found", "Not found", "Checking DNS…"…
        s.label->set_text(fill(_("Public DNS: %1"), {domains::publishedText(*state)}));
        addClass(*s.label, publishedClass(*state));
    }
}

}  // namespace quillhaven::ui
