/*
 * Builds the domains screen as a GTK box and keeps it in step with a DomainsModel. Control runs
 * one way round: a click or keystroke calls the model, the model emits its change signal, and
 * render() copies the model's state back into the widgets. Handlers therefore do not update the
 * widgets themselves. Cards are keyed by normalised domain name and reused between renders, with
 * new ones built in slices. The add dialog exists only while the model says it is open, and
 * renderDialog() creates and discards it.
 */
#include "ui/domains/domains_view.hpp"

#include <gtkmm/image.h>
#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

#include <set>

#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"
#include "ui/domains/domain_rules.hpp"
#include "ui/domains/domain_widgets.hpp"

namespace quillhaven::ui {

using namespace domainui;

void domainui::installDomainStyles() { installScreenStyles("domains.css"); }

// addButton_ must be declared before heading_, because members are constructed in declaration
// order and the heading receives the button's address.
DomainsView::DomainsView(AppContext& context, std::optional<std::string> dnsServer)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      context_(context),
      model_(context, std::move(dnsServer)),
      marks_(std::make_shared<CopyMarks>()),
      addButton_(_("Add domain")),
      heading_(_("Domains"), _("Connect domains to send authenticated email and receive messages at your own addresses."),
               &addButton_),
      cardList_(Gtk::ORIENTATION_VERTICAL, 10) {
    installDomainStyles();
    addClass(*this, "qh-domains");

    topError_ = makeAlertLine();
    pack_start(*topError_, Gtk::PACK_SHRINK);
    decorate(addButton_, "list-add-symbolic");
    addClass(addButton_, "qh-outline");
    pack_start(heading_, Gtk::PACK_SHRINK);

    auto* list = card();
    auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    titleRow->pack_start(*Gtk::make_managed<Gtk::Image>("network-server-symbolic", Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
    // TRANSLATORS: a card title followed by the count of domains, e.g. "Your domains (3)"; keep the closing space.
    auto* title = Gtk::make_managed<Gtk::Label>(_("Your domains "));
    addClass(*title, "qh-card-title");
    // The visible title ends in a space to separate it from the count, so the accessible name is
    // set without it.
    setAccessible(*title, _("Your domains"), Atk::ROLE_HEADING);
    titleRow->pack_start(*title, Gtk::PACK_SHRINK);
    addClass(count_, "qh-muted");
    titleRow->pack_start(count_, Gtk::PACK_SHRINK);
    list->pack_start(*titleRow, Gtk::PACK_SHRINK);
    list->pack_start(*text(_("All sending and receiving DNS records are shown inside each domain. Copy the type, host, and "
                             "value into your DNS provider, then check DNS. Remove receiving mailboxes before deleting a domain."),
                           "qh-muted"),
                     Gtk::PACK_SHRINK);

    auto* tools = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    search_.set_placeholder_text(_("Search domains…"));
    setAccessible(search_, _("Search domains"));
    search_.set_hexpand(true);
    tools->pack_start(search_, Gtk::PACK_EXPAND_WIDGET);
    tools->pack_start(attention_, Gtk::PACK_SHRINK);
    auto* guide = Gtk::make_managed<Gtk::Button>(_("DNS setup guide"));
    decorate(*guide, "help-about-symbolic");
    guide->set_relief(Gtk::RELIEF_NONE);
    addClass(*guide, "qh-link");
    // track_obj ties the lambda to this view, so the connection ends with the view and cannot call
    // into a destroyed object.
    guide->signal_clicked().connect(sigc::track_obj([this] { context_.router.navigate(routes::kDomainsHelp); }, *this));
    tools->pack_start(*guide, Gtk::PACK_SHRINK);
    list->pack_start(*tools, Gtk::PACK_SHRINK);

    cardList_.set_margin_top(8);
    list->pack_start(cardList_, Gtk::PACK_SHRINK);
    empty_.set_line_wrap(true);
    empty_.set_margin_top(16);
    empty_.set_margin_bottom(16);
    addClass(empty_, "qh-muted");
    // Keeps the show_all_children() call in the constructor from revealing this line; only
    // renderCards() decides when it is visible.
    empty_.set_no_show_all(true);
    list->pack_start(empty_, Gtk::PACK_SHRINK);
    pack_start(*list, Gtk::PACK_SHRINK);

    addButton_.signal_clicked().connect(sigc::mem_fun(*this, &DomainsView::openDialog));
    search_.signal_search_changed().connect(sigc::track_obj([this] { model_.setSearch(search_.get_text()); }, *this));
    attention_.signal_toggled().connect(sigc::track_obj(
        [this] {
            // render() calls set_active(), which emits this same signal. The rendering_ flag,
            // together with the comparison, keeps that echo from toggling the model back.
            if (!rendering_ && attention_.get_active() != model_.attentionOnly()) model_.toggleAttention();
        },
        *this));
    changed_ = model_.signalChanged().connect(sigc::mem_fun(*this, &DomainsView::render));

    // The order matters: the first render fills the widgets from the still empty model, and
    // loading starts last, when the signal is connected, so that even a change emitted during
    // load() reaches render().
    render();
    show_all_children();
    model_.load();
}

// The model is a member and outlives this body, so its signal is cut first; otherwise a change
// emitted during teardown would render into widgets that are being destroyed.
DomainsView::~DomainsView() {
    changed_.disconnect();
    if (dialog_) dialog_->hide();
}

void DomainsView::render() {
    rendering_ = true;
    // The model has one error text for both places. While the dialog is open the error appears
    // there, and the line at the top stays empty.
    showLine(*topError_, model_.dialogOpen() ? std::string() : model_.errorText());
    count_.set_text(model_.countText());
    attention_.set_label(model_.attentionLabel());
    attention_.set_active(model_.attentionOnly());
    setClass(attention_, "qh-toggle-on", model_.attentionOnly());
    addButton_.set_sensitive(!model_.busy());
    renderCards();
    renderDialog();
    rendering_ = false;
}

void DomainsView::renderCards() {
    // Kept as a member because arrangeCards() reads it after later slices, when this call has long
    // returned.
    shownCards_ = model_.cards();
    // A card keeps its widget while its name is listed, so its state and focus survive reloads;
    // filtered cards are hidden, gone ones are dropped. A keystroke in the search field only hides
    // and shows cards: nothing is rebuilt or moved that need not be.
    std::set<std::string> listed;
    // Names are normalised the same way as card keys, so a domain with both a sending and a
    // receiving side gives one entry. These are the unfiltered lists: a card missing from them is
    // gone, while one missing only from the shown set is merely filtered out.
    for (const auto& d : model_.sendingDomains()) listed.insert(normaliseDomain(d.domain));
    for (const auto& d : model_.receivingDomains()) listed.insert(normaliseDomain(d.domain));
    std::set<std::string> shown;
    for (const auto& c : shownCards_) shown.insert(c.key);
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (!listed.count(it->first)) {
            delete it->second;  // managed: deleting removes it
            // erase() returns the next iterator; advancing the erased one would be undefined.
            it = cards_.erase(it);
        } else {
            if (!shown.count(it->first) && it->second->get_visible()) it->second->hide();
            ++it;
        }
    }
    // New cards a slice at a time, each slice followed by putting the built ones in order.
    std::vector<std::string> missing;
    // Only shown cards are built. A domain hidden by the filter gets its widget the first time it
    // passes the filter.
    for (const auto& c : shownCards_)
        if (!cards_.count(c.key)) missing.push_back(c.key);
    // The callbacks may run after this function has returned, so the list of missing keys is
    // captured by value.
    slices_.start(
        missing.size(),
        [this, missing](std::size_t i) {
            auto* view = Gtk::make_managed<DomainCardView>(model_, marks_, missing[i]);
            cards_[missing[i]] = view;
            view->signalDelete().connect(sigc::mem_fun(*this, &DomainsView::askDelete));
            cardList_.pack_start(*view, Gtk::PACK_SHRINK);
            // The constructor's show_all_children() ran before this card existed, so each new card
            // has to be shown on its own.
            view->show_all();
        },
        [this] { arrangeCards(); });
    empty_.set_text(model_.emptyText());
    // Waiting for loaded() avoids claiming that there are no domains while the first answer is
    // still on its way.
    empty_.set_visible(shownCards_.empty() && model_.loaded());
}

void DomainsView::arrangeCards() {
    // Holds pointers into shownCards_, so that vector must not be replaced while this runs. Cards
    // whose slice has not come yet have no widget and are skipped.
    std::vector<std::pair<const DomainCard*, DomainCardView*>> built;
    for (const auto& c : shownCards_)
        if (auto it = cards_.find(c.key); it != cards_.end()) built.emplace_back(&c, it->second);
    // The shown cards in the box's order already (hidden ones between them do not matter)?
    std::map<const Gtk::Widget*, std::size_t> place;
    // Numbers the children from 0 in box order. With a, b, c in the box and only a and c shown,
    // places 0 and 2 rise, so nothing moves. If c should come before a, 2 < 0 fails and the shown
    // cards are moved to positions 0 and 1, which pushes hidden ones behind them.
    for (const Gtk::Widget* child : cardList_.get_children()) place.emplace(child, place.size());
    bool inOrder = true;
    for (std::size_t i = 1; i < built.size() && inOrder; ++i)
        inOrder = place[built[i - 1].second] < place[built[i].second];
    int position = 0;
    for (const auto& [card, view] : built) {
        if (!inOrder) cardList_.reorder_child(*view, position++);
        view->update(*card);
        if (!view->get_visible()) view->show();
    }
}

void DomainsView::openDialog() {
    model_.openAddDialog();
}

void DomainsView::renderDialog() {
    if (!model_.dialogOpen()) {
        if (dialog_) {
            // Closed from inside one of its own signals, perhaps: it goes once the loop is idle.
            dialog_->hide();
            // Ownership passes to the idle callback, which captures only the pointer and so still
            // works if the view is gone by then. dialog_ is empty at once, so reopening before the
            // idle call builds a fresh dialog.
            Gtk::Dialog* gone = dialog_.release();
            Glib::signal_idle().connect_once([gone] { delete gone; });
            field_ = nullptr;
        }
        return;
    }
    if (!dialog_) {
        auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
        dialog_ = std::make_unique<Gtk::Dialog>(_("Add a domain"), true);
        // get_toplevel() returns the topmost ancestor even when that is not a window, so both the
        // cast and this check are needed before using it as the parent.
        if (window && window->get_is_toplevel()) dialog_->set_transient_for(*window);
        dialog_->set_default_size(460, -1);
        auto* area = dialog_->get_content_area();
        area->set_spacing(10);
        area->set_margin_start(20);
        area->set_margin_end(20);
        area->set_margin_top(16);
        area->set_margin_bottom(12);
        area->pack_start(*cardTitle("list-add-symbolic", _("Add a domain")), Gtk::PACK_SHRINK);
        area->pack_start(*text(_("Connect sending and receiving email for the same domain."), "qh-muted"), Gtk::PACK_SHRINK);
        field_ = Gtk::make_managed<Gtk::Entry>();
        field_->set_placeholder_text(domains::kExampleDomain);
        field_->set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_LOWERCASE);
        field_->set_activates_default(true);
        area->pack_start(*caption(_("Domain name"), *field_), Gtk::PACK_SHRINK);
        area->pack_start(*field_, Gtk::PACK_SHRINK);
        dialogError_ = makeAlertLine();
        area->pack_start(*dialogError_, Gtk::PACK_SHRINK);
        area->pack_start(*text(_("We’ll create the sending and receiving setup together, then show the DNS records to publish."),
                               "qh-muted"),
                         Gtk::PACK_SHRINK);
        dialogCancel_ = dialog_->add_button(_("Cancel"), Gtk::RESPONSE_CANCEL);
        dialogAdd_ = dialog_->add_button(_("Add domain"), Gtk::RESPONSE_OK);
        addClass(*dialogAdd_, "suggested-action");
        dialog_->set_default_response(Gtk::RESPONSE_OK);
        bindEntry(*field_, *this, model_, &DomainsModel::setField);
        dialog_->signal_response().connect(sigc::track_obj(
            [this](int response) {
                if (response == Gtk::RESPONSE_OK) {
                    // Asks the model again instead of relying on the button's sensitivity. The
                    // dialog stays open after OK and closes only when the model reports it closed,
                    // so a failure can be shown in it.
                    if (model_.canAdd()) model_.add();
                } else if (!model_.busy()) {
                    model_.closeAddDialog();
                }
            },
            *this));
        // Returning true stops the close request, so the window stays while an addition is
        // running. The response handler above ignores Cancel and Escape for the same period.
        dialog_->signal_delete_event().connect(
            sigc::track_obj([this](GdkEventAny*) { return model_.busy(); }, *this), false);
        area->show_all();
        dialog_->show();
        field_->grab_focus();
    }
    // From here on the code runs on every render, for a new dialog and an open one alike, so text,
    // error and sensitivity follow the model.
    syncEntry(*field_, model_.field());
    showLine(*dialogError_, model_.errorText());
    dialogAdd_->set_label(model_.addLabel());
    dialogAdd_->set_sensitive(model_.canAdd());
    dialogCancel_->set_sensitive(!model_.busy());
}

// The model decides first: an unknown key or a guard message ends here without a question. The key
// is captured by copy, since the card that sent it may be deleted before the answer comes.
void DomainsView::askDelete(std::string key) {
    auto step = model_.deleteStep(key);
    if (!step || !step->guard.empty()) return;
    confirm_.ask(*this, step->question, [this, key](bool confirmed) {
        if (confirmed) model_.deleteDomain(key);
    });
}

}  // namespace quillhaven::ui
