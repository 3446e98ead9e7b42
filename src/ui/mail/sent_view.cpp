/*
 * Builds the Sent mail screen once, then redraws it from a SentModel it owns. Clicks call the
 * model, and each change signal from the model runs render, which brings the history card and the
 * details card up to date. Both cards remember a key of the rows they last built and replace those
 * rows only when the key differs; the other texts are set on each render.
 */
#include "ui/mail/sent_view.hpp"

#include <gtkmm/separator.h>
#include <sigc++/adaptors/track_obj.h>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"
#include "ui/mail/compose_widgets.hpp"

namespace quillhaven::ui {

using namespace mailform;

namespace {

// One line of text from the network, clipped to the card's width.
Gtk::Label* clippedLine(const std::string& text, const char* styleClass = nullptr) {
    auto* label = makeOneLineLabel(text);
    label->set_hexpand(true);
    if (styleClass) addClass(*label, styleClass);
    return label;
}

void styleCard(Gtk::Box& card) {
    addClass(card, "qh-card");
    addClass(card, "qh-mail-card");
}

Gtk::Label* cardTitle(const std::string& text) {
    auto* title = makeText(text, "qh-card-title");
    // The heading role lets screen readers announce and find the card by its title.
    setAccessible(*title, text, Atk::ROLE_HEADING);
    return title;
}

}  // namespace

SentView::SentView(AppContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      model_(context),
      compose_(_("Compose email")),
      heading_(_("Sent mail"), _("Review message status, recipients, and send times for messages from your account."),
               &compose_),
      historyCard_(Gtk::ORIENTATION_VERTICAL, 6),
      rows_(Gtk::ORIENTATION_VERTICAL, 0),
      empty_(Gtk::ORIENTATION_VERTICAL, 12),
      openInbox_(_("Open inbox")),
      detailsCard_(Gtk::ORIENTATION_VERTICAL, 8),
      close_(_("Close")),
      recipients_(Gtk::ORIENTATION_VERTICAL, 4) {
    installMailStyles();
    addClass(*this, "qh-sent");

    compose_.set_image_from_icon_name("mail-message-new-symbolic", Gtk::ICON_SIZE_BUTTON);
    compose_.set_always_show_image(true);
    addClass(compose_, "suggested-action");
    pack_start(heading_, Gtk::PACK_SHRINK);

    // The delivery history.
    styleCard(historyCard_);
    historyCard_.pack_start(*cardTitle(_("Delivery history")), Gtk::PACK_SHRINK);
    rows_.set_margin_top(8);
    historyCard_.pack_start(rows_, Gtk::PACK_SHRINK);
    empty_.set_margin_top(24);
    empty_.set_margin_bottom(24);
    empty_.pack_start(*makeText(_(SentModel::kEmptyText), "qh-muted"), Gtk::PACK_SHRINK);
    openInbox_.set_halign(Gtk::ALIGN_START);
    addClass(openInbox_, "qh-outline");
    empty_.pack_start(openInbox_, Gtk::PACK_SHRINK);
    // The view's show_all_children must not reveal this block; renderList decides when it shows.
    empty_.set_no_show_all(true);
    historyCard_.pack_start(empty_, Gtk::PACK_SHRINK);
    error_ = makeAlertLine();
    historyCard_.pack_start(*error_, Gtk::PACK_SHRINK);
    pager_.set_margin_top(8);
    historyCard_.pack_start(pager_, Gtk::PACK_SHRINK);
    pack_start(historyCard_, Gtk::PACK_SHRINK);

    // The delivery details of one message.
    styleCard(detailsCard_);
    auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    detailsTitle_.set_xalign(0);
    detailsTitle_.set_ellipsize(Pango::ELLIPSIZE_END);
    // With the ellipsis, a natural width of one character keeps a long subject from widening the
    // window; the label then expands into whatever the row has left.
    detailsTitle_.set_max_width_chars(1);
    detailsTitle_.set_hexpand(true);
    addClass(detailsTitle_, "qh-card-title");
    titleRow->pack_start(detailsTitle_, Gtk::PACK_EXPAND_WIDGET);
    addClass(close_, "qh-outline");
    titleRow->pack_end(close_, Gtk::PACK_SHRINK);
    detailsCard_.pack_start(*titleRow, Gtk::PACK_SHRINK);
    detailsFrom_.set_xalign(0);
    detailsFrom_.set_line_wrap(true);
    addClass(detailsFrom_, "qh-muted");
    detailsCard_.pack_start(detailsFrom_, Gtk::PACK_SHRINK);
    deliveryError_.set_xalign(0);
    deliveryError_.set_line_wrap(true);
    addClass(deliveryError_, "qh-error");
    deliveryError_.set_no_show_all(true);
    detailsCard_.pack_start(deliveryError_, Gtk::PACK_SHRINK);
    detailsCard_.pack_start(recipients_, Gtk::PACK_SHRINK);
    refreshing_ = makeStatusLine();
    // This line reports progress, not success, so it takes the muted look.
    refreshing_->get_style_context()->remove_class("qh-success");
    addClass(*refreshing_, "qh-muted");
    detailsCard_.pack_start(*refreshing_, Gtk::PACK_SHRINK);
    // The card stays hidden until renderDetails finds details to show.
    detailsCard_.set_no_show_all(true);
    pack_start(detailsCard_, Gtk::PACK_SHRINK);

    compose_.signal_clicked().connect(sigc::mem_fun(model_, &SentModel::openInbox));
    openInbox_.signal_clicked().connect(sigc::mem_fun(model_, &SentModel::openInbox));
    pager_.signalPrevious().connect(sigc::mem_fun(model_, &SentModel::previousPage));
    pager_.signalNext().connect(sigc::mem_fun(model_, &SentModel::nextPage));
    close_.signal_clicked().connect(sigc::mem_fun(model_, &SentModel::closeDetails));
    // The connection is kept so that the destructor can cut it.
    changed_ = model_.signalChanged().connect(sigc::mem_fun(*this, &SentView::render));

    render();
    show_all_children();
    // Comes last because, with a stored token, start() emits the change signal before it returns,
    // and render needs the widgets built and connected by then.
    model_.start();
}

// The body runs before any member is destroyed, so the model can no longer call render on a view
// that is half gone.
SentView::~SentView() { changed_.disconnect(); }

void SentView::render() {
    renderList();
    renderDetails();
}

void SentView::renderList() {
    const auto& emails = model_.emails();
    // Rows are rebuilt only when what they show changed.
    std::string key;
    // The key joins all that a row shows, plus the id its click uses. The control characters mark
    // where fields and rows end, so that ab next to c differs from a next to bc. Anything new
    // shown in a row must be added here too, or a change in it will not appear. A click on an
    // entry makes the model signal at once; as the key is then the same, the button is not removed
    // while its own handler runs.
    for (const auto& e : emails)
        key += std::to_string(e.id) + '\x1f' + e.displaySubject() + '\x1f' + SentModel::toLine(e) + '\x1f' +
               SentModel::timeAndSender(e) + '\x1f' + SentModel::badgeText(e) + '\x1e';
    // No messages make an empty key; the second test clears any rows still there in that case.
    if (key != shownList_ || (emails.empty() && !rows_.get_children().empty())) {
        // get_children returns a separate list, so removing while looping over it is sound. The
        // rows are managed widgets, which go away with their removal.
        for (auto* child : rows_.get_children()) rows_.remove(*child);
        bool first = true;
        for (const auto& e : emails) {
            // A line goes before each entry but the first: 20 messages have 19 lines between them.
            if (!first) rows_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
            first = false;
            auto* entry = Gtk::make_managed<Gtk::Button>();
            entry->set_relief(Gtk::RELIEF_NONE);
            addClass(*entry, "qh-sent-entry");
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
            auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
            text->pack_start(*clippedLine(e.displaySubject(), "qh-template-name"), Gtk::PACK_SHRINK);
            text->pack_start(*clippedLine(SentModel::toLine(e)), Gtk::PACK_SHRINK);
            text->pack_start(*clippedLine(SentModel::timeAndSender(e), "qh-muted"), Gtk::PACK_SHRINK);
            row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
            auto* badge = Gtk::make_managed<Gtk::Label>(SentModel::badgeText(e));
            badge->set_valign(Gtk::ALIGN_CENTER);
            // badgeText rests on the same accepted(), so the badge's words and its colour class
            // agree.
            addClass(*badge, e.accepted() ? "qh-success" : "qh-error");
            row->pack_end(*badge, Gtk::PACK_SHRINK);
            entry->add(*row);
            setAccessible(*entry, e.displaySubject() + ", " + SentModel::badgeText(e));
            // The id is copied because e refers into the model's list, which the next page load
            // replaces. track_obj drops the handler when the view is destroyed.
            const std::int64_t id = e.id;
            entry->signal_clicked().connect(sigc::track_obj([this, id] { model_.showDetails(id); }, *this));
            rows_.pack_start(*entry, Gtk::PACK_SHRINK);
        }
        rows_.show_all_children();
        shownList_ = std::move(key);
    }
    // Three cases: messages show the rows; no messages and no error show the empty block; no
    // messages with an error show neither, just the error line. When a later page fails to load,
    // the model keeps its old messages, so the rows stay with the error under them.
    rows_.set_visible(!emails.empty());
    empty_.set_visible(model_.showEmpty());
    // The block is skipped by show_all on its parents, so its children have to be shown from here.
    if (model_.showEmpty()) empty_.show_all_children();
    showLine(*error_, model_.errorText());
    // The model changes its page number only when an answer arrives, so the pager keeps the old
    // page while the next one loads.
    pager_.setPaging(Paging{static_cast<long>(model_.page()), static_cast<long>(model_.totalPages())});
}

void SentView::renderDetails() {
    const auto& details = model_.details();
    detailsCard_.set_visible(details.has_value());
    // Closing leaves the recipient rows and their key in place. They still match each other, so
    // reopening the same details needs no rebuild.
    if (!details) return;
    // Also runs over the delivery error line, which is exempt from show_all and gets its
    // visibility below.
    detailsCard_.show_all_children();
    const OutboundEmail& message = details->message;
    detailsTitle_.set_text(SentModel::detailsTitle(message));
    detailsFrom_.set_text(SentModel::detailsFromLine(message));
    const auto errorLine = SentModel::deliveryErrorLine(message);
    deliveryError_.set_text(errorLine.value_or(""));
    deliveryError_.set_visible(errorLine.has_value());

    std::string key;
    // The message's id is not part of this key: two messages with the same recipients and outcomes
    // can share the rows, since the title and sender above are set each time.
    for (const auto& r : details->recipients) key += r.recipient + '\x1f' + SentModel::outcomeText(r) + '\x1e';
    if (key != shownDetails_) {
        for (auto* child : recipients_.get_children()) recipients_.remove(*child);
        for (const auto& r : details->recipients) {
            auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
            line->pack_start(*clippedLine(r.recipient), Gtk::PACK_EXPAND_WIDGET);
            auto* outcome = Gtk::make_managed<Gtk::Label>();
            outcome->set_text(SentModel::outcomeText(r));
            outcome->set_xalign(1);
            outcome->set_line_wrap(true);
            addClass(*outcome, r.accepted() ? "qh-success" : "qh-error");
            line->pack_end(*outcome, Gtk::PACK_SHRINK);
            recipients_.pack_start(*line, Gtk::PACK_SHRINK);
        }
        recipients_.show_all_children();
        shownDetails_ = std::move(key);
    }
    // Seen when details are fetched while others are open: the old ones stay up until the answer
    // comes. On a first fetch the card is still hidden and this line is not reached. If the fetch
    // fails, the text goes to the error line of the history card.
    showLine(*refreshing_, model_.fetchingDetails() ? _(SentModel::kRefreshingText) : "");
}

}  // namespace quillhaven::ui
