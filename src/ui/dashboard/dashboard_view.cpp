/*
 * Builds the dashboard's widgets once and then refreshes their contents from the model. The
 * constructor lays out the heading, figure cards, quick actions, recent mail card and two status
 * lines, connects render to the model's change signal, draws the initial state and only then
 * starts the requests. Later signals run render, which sets the label texts and calls
 * renderRecent; that one rebuilds its rows only when their content has changed. Clicks go to the
 * model's open with a route.
 */
#include "ui/dashboard/dashboard_view.hpp"

#include <gtkmm/image.h>
#include <gtkmm/separator.h>
#include <sigc++/adaptors/track_obj.h>

#include "ui/common/widgets.hpp"
#include "ui/core/router.hpp"
#include "ui/core/i18n.hpp"
#include "ui/mail/compose_widgets.hpp"

namespace quillhaven::ui {

using mailform::makeText;

namespace {

// Expanding gives the label the free width of its card or row, so a long value uses all the space
// there is on its single line.
Gtk::Label* clipped(const std::string& text, const char* styleClass = nullptr) {
    auto* label = makeOneLineLabel(text);
    label->set_hexpand(true);
    if (styleClass) addClass(*label, styleClass);
    return label;
}

void styleFlow(Gtk::FlowBox& flow, int most) {
    // The children are buttons that handle their own clicks, so the flow box's own selection is
    // turned off.
    flow.set_selection_mode(Gtk::SELECTION_NONE);
    flow.set_homogeneous(true);
    flow.set_min_children_per_line(1);
    // With most = 4 the tiles sit four to a line when there is room and drop to as few as one in a
    // narrow window, all of equal size.
    flow.set_max_children_per_line(static_cast<guint>(most));
    flow.set_column_spacing(12);
    flow.set_row_spacing(12);
}

}  // namespace

DashboardView::DashboardView(AppContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      model_(context),
      compose_(_("Compose email")),
      heading_(_("Good to see you"), _("Here is what is happening across your Quillhaven workspace."), &compose_),
      recentCard_(Gtk::ORIENTATION_VERTICAL, 8),
      viewSent_(_("View sent mail")),
      recentRows_(Gtk::ORIENTATION_VERTICAL, 0) {
    installScreenStyles("account.css");
    compose_.set_image_from_icon_name("mail-send-symbolic", Gtk::ICON_SIZE_BUTTON);
    compose_.set_always_show_image(true);
    addClass(compose_, "suggested-action");
    compose_.signal_clicked().connect([this] { model_.open(routes::kMail); });
    pack_start(heading_, Gtk::PACK_SHRINK);

    // Figures.
    // Four equal columns: the values and notes are one-line labels clipped to their card.
    figures_.set_column_homogeneous(true);
    figures_.set_column_spacing(12);
    // The order of these calls sets the columns from left to right, since addFigure places each
    // card after those already in the grid.
    received_ = addFigure(_("Received messages"), "mail-unread-symbolic");
    addresses_ = addFigure(_("Receiving addresses"), "user-info-symbolic");
    domains_ = addFigure(_("Sending domains"), "web-browser-symbolic");
    balance_ = addFigure(_("Wallet balance"), "auth-smartcard-symbolic");
    // Three notes are fixed texts, set once here. The note under the sending domains depends on
    // loaded data, so render writes it.
    received_.note->set_text(_("Messages retained by your account"));
    addresses_.note->set_text(_("Addresses available in your inbox"));
    balance_.note->set_text(_("Available sending credit"));
    pack_start(figures_, Gtk::PACK_SHRINK);

    // Quick actions.
    auto* quickTitle = makeText(_("Quick actions"), "qh-section-title");
    setAccessible(*quickTitle, _("Quick actions"), Atk::ROLE_HEADING);
    pack_start(*quickTitle, Gtk::PACK_SHRINK);
    pack_start(*makeText(_("Common tasks for your email workspace."), "qh-muted"), Gtk::PACK_SHRINK);
    styleFlow(actions_, 4);
    for (const auto& action : DashboardModel::quickActions()) {
        auto* tile = Gtk::make_managed<Gtk::Button>();
        addClass(*tile, "qh-card");
        addClass(*tile, "qh-quick-action");
        auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
        text->pack_start(*makeText(_(action.label), "qh-quick-label"), Gtk::PACK_SHRINK);
        auto* detail = makeText(_(action.detail), "qh-muted");
        detail->set_line_wrap(true);
        text->pack_start(*detail, Gtk::PACK_SHRINK);
        inner->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
        inner->pack_end(*Gtk::make_managed<Gtk::Image>("go-next-symbolic", Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
        tile->add(*inner);
        // Gives assistive technology one name for the whole tile, such as "Open inbox, Read and
        // reply to email", and the link role because a click leads to another screen.
        setAccessible(*tile, std::string(_(action.label)) + ", " + _(action.detail), Atk::ROLE_LINK);
        // The click handler outlives this loop, so it captures its own copy of the view. A view
        // does not own its text: a route built at run time would be gone by the time of the click.
        const std::string_view route = action.route;
        tile->signal_clicked().connect([this, route] { model_.open(route); });
        actions_.add(*tile);
    }
    pack_start(actions_, Gtk::PACK_SHRINK);

    // Recent sent mail.
    addClass(recentCard_, "qh-card");
    addClass(recentCard_, "qh-account-card");
    auto* recentHead = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* recentText = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* recentTitle = makeText(_("Recent sent mail"), "qh-section-title");
    setAccessible(*recentTitle, _("Recent sent mail"), Atk::ROLE_HEADING);
    recentText->pack_start(*recentTitle, Gtk::PACK_SHRINK);
    auto* recentDescription = makeText(_("Latest outbound messages accepted by Quillhaven."), "qh-muted");
    recentDescription->set_line_wrap(true);
    recentText->pack_start(*recentDescription, Gtk::PACK_SHRINK);
    recentHead->pack_start(*recentText, Gtk::PACK_EXPAND_WIDGET);
    addClass(viewSent_, "qh-outline");
    viewSent_.set_valign(Gtk::ALIGN_START);
    viewSent_.signal_clicked().connect([this] { model_.open(routes::kSent); });
    recentHead->pack_end(viewSent_, Gtk::PACK_SHRINK);
    recentCard_.pack_start(*recentHead, Gtk::PACK_SHRINK);
    recentCard_.pack_start(recentRows_, Gtk::PACK_SHRINK);
    pack_start(recentCard_, Gtk::PACK_SHRINK);

    snapshot_.set_xalign(0);
    snapshot_.set_line_wrap(true);
    addClass(snapshot_, "qh-muted");
    // Keeps show_all_children at the end of the constructor from showing this label while it is
    // empty; render alone decides its visibility. The notice label below follows the same rule.
    snapshot_.set_no_show_all(true);
    pack_start(snapshot_, Gtk::PACK_SHRINK);
    notice_.set_xalign(0);
    notice_.set_line_wrap(true);
    addClass(notice_, "qh-muted");
    notice_.get_accessible()->set_role(Atk::ROLE_STATUSBAR);
    notice_.set_no_show_all(true);
    pack_start(notice_, Gtk::PACK_SHRINK);

    // Connected before start, so that no change signal can be missed, even if the load ends before
    // start returns.
    changed_ = model_.signalChanged().connect(sigc::mem_fun(*this, &DashboardView::render));
    // Fills the labels with the model's initial texts, so the screen is complete while the
    // requests run, and stays so when there is no stored token and none are sent.
    render();
    show_all_children();
    model_.start();
}

// Cuts the link before the members are destroyed, so a late signal cannot run render on widgets
// that are already gone.
DashboardView::~DashboardView() { changed_.disconnect(); }

DashboardView::Figure DashboardView::addFigure(const std::string& label, const char* icon) {
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    addClass(*card, "qh-card");
    addClass(*card, "qh-figure-card");
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    top->pack_start(*makeText(label, "qh-figure-label"), Gtk::PACK_EXPAND_WIDGET);
    top->pack_end(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
    card->pack_start(*top, Gtk::PACK_SHRINK);
    // Holds plain pointers to managed labels that the card owns; they stay usable as long as the
    // card remains in figures_.
    Figure figure;
    figure.value = clipped("", "qh-figure-value");
    card->pack_start(*figure.value, Gtk::PACK_SHRINK);
    figure.note = makeText("", "qh-muted");
    card->pack_start(*figure.note, Gtk::PACK_SHRINK);
    card->get_accessible()->set_name(label);
    card->set_hexpand(true);
    // The number of cards already attached is the next free column: 0 for the first card, 3 for
    // the fourth. Anything else attached to this grid would shift the count.
    figures_.attach(*card, static_cast<int>(figures_.get_children().size()), 0);
    return figure;
}

void DashboardView::render() {
    heading_.setTitle(model_.greeting());
    received_.value->set_text(model_.receivedMessagesText());
    addresses_.value->set_text(model_.receivingAddressesText());
    domains_.value->set_text(model_.sendingDomainsText());
    domains_.note->set_text(model_.verifiedDomainsNote());
    balance_.value->set_text(model_.balanceText());
    renderRecent();
    const auto snapshot = model_.snapshotLine();
    snapshot_.set_text(snapshot.value_or(""));
    // Text and visibility change together, so a missing snapshot time leaves no blank line in the
    // layout.
    snapshot_.set_visible(snapshot.has_value());
    notice_.set_text(model_.notice());
    notice_.set_visible(!model_.notice().empty());
}

void DashboardView::renderRecent() {
    const auto& recent = model_.recent();
    // The key sums up what the rows show. An empty list gets a mark of its own, so its key differs
    // from an empty shownRecent_ and the placeholder text is drawn. Separators between fields and
    // after each message keep "ab" + "c" apart from "a" + "bc". A field newly shown in the rows
    // must be added to the key, or its changes would not appear.
    std::string key = recent.empty() ? "\x1d" : "";
    for (const auto& e : recent)
        key += std::to_string(e.id) + '\x1f' + e.displaySubject() + '\x1f' + DashboardModel::toLine(e) + '\x1f' + e.created_at + '\x1f' + e.status + '\x1e';
    // Leaves the existing rows alone when nothing shown has changed, which spares rebuilding the
    // widgets on each signal.
    if (key == shownRecent_) return;
    shownRecent_ = key;
    // get_children returns a separate list, so removing rows does not disturb the loop.
    // Placeholder and separators go as well.
    for (auto* child : recentRows_.get_children()) recentRows_.remove(*child);
    if (recent.empty()) {
        recentRows_.pack_start(*makeText(_(DashboardModel::kNoRecentText), "qh-muted"), Gtk::PACK_SHRINK);
    }
    bool first = true;
    for (const auto& e : recent) {
        // A separator goes before each row but the first: 3 messages get 2, with none at the top
        // or bottom.
        if (!first) recentRows_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
        first = false;
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
        addClass(*line, "qh-recent-row");
        auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
        text->pack_start(*clipped(e.displaySubject(), "qh-quick-label"), Gtk::PACK_SHRINK);
        text->pack_start(*clipped(DashboardModel::toLine(e), "qh-muted"), Gtk::PACK_SHRINK);
        line->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
        auto* date = Gtk::make_managed<Gtk::Label>(DashboardModel::dateText(e));
        addClass(*date, "qh-muted");
        // Children packed from the end fill inwards, so the date takes the right edge and the
        // badge packed after it stands to its left.
        line->pack_end(*date, Gtk::PACK_SHRINK);
        // TRANSLATORS: the state of a sent message: the service accepted it, or sending it failed.
        auto* badge = Gtk::make_managed<Gtk::Label>(e.accepted() ? C_("sent message", "Accepted") : C_("sent message", "Failed"));
        addClass(*badge, e.accepted() ? "qh-success" : "qh-error");
        line->pack_end(*badge, Gtk::PACK_SHRINK);
        recentRows_.pack_start(*line, Gtk::PACK_SHRINK);
    }
    // New GTK 3 widgets start hidden, and the constructor's show_all_children runs only once, so
    // rows built by a later signal have to be shown here.
    recentRows_.show_all_children();
}

}  // namespace quillhaven::ui
