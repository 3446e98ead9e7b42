/*
 * Builds the widget tree once in the constructor and from then on only brings it into line with
 * the model. Presses go to the model, which answers with a changed signal that runs render(), or
 * with a tick that runs only renderCountdowns(). The two lists are rebuilt only when a text
 * signature of their content differs from the one last shown. While rendering_ is set, the row
 * handlers ignore clicks, because setting a toggle from code raises the same signal as a press.
 * Mapping and unmapping tell the model when its timer may run.
 */
#include "ui/tempo_mail/tempo_mail_view.hpp"

#include <giomm/appinfo.h>
#include <glibmm/markup.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>
#include <sigc++/adaptors/track_obj.h>

#include <ctime>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"
#include "ui/mail/mail_text.hpp"

namespace quillhaven::ui {

namespace {

// A left-aligned label that wraps to whatever width its container gives it. The one-character
// maximum keeps its natural width small, so a long text does not widen the window, and
// WRAP_WORD_CHAR breaks a word too long for a line.
Gtk::Label* wrapped(const std::string& content, const char* styleClass = nullptr) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_text(content);
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_max_width_chars(1);
    if (styleClass) addClass(*label, styleClass);
    return label;
}

// The box is managed, so the container it is packed into takes over its lifetime; the same holds
// for the other helpers here.
Gtk::Box* card() {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    addClass(*box, "qh-card");
    addClass(*box, "qh-tempo-card");
    return box;
}

Gtk::Box* cardTitle(const char* icon, const std::string& title) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
    auto* label = wrapped(title, "qh-card-title");
    // Gives the label the heading role, so assistive technology presents it as a title and not as
    // plain text.
    setAccessible(*label, title, Atk::ROLE_HEADING);
    row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    return row;
}

// A centred state: a large icon, a title and a line of text.
Gtk::Box* emptyState(const char* icon, Gtk::Label& title, Gtk::Label& text) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    box->set_valign(Gtk::ALIGN_CENTER);
    box->set_halign(Gtk::ALIGN_CENTER);
    box->set_vexpand(true);
    auto* image = Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_DIALOG);
    addClass(*image, "qh-muted");
    box->pack_start(*image, Gtk::PACK_SHRINK);
    // Both labels belong to the caller. Members such as waitingTitle_ can therefore be passed in
    // here and given new text by a later render.
    title.set_justify(Gtk::JUSTIFY_CENTER);
    title.set_line_wrap(true);
    addClass(title, "qh-tempo-state-title");
    box->pack_start(title, Gtk::PACK_SHRINK);
    text.set_justify(Gtk::JUSTIFY_CENTER);
    text.set_line_wrap(true);
    text.set_max_width_chars(40);
    addClass(text, "qh-muted");
    box->pack_start(text, Gtk::PACK_SHRINK);
    return box;
}

void withIcon(Gtk::Button& button, const char* icon) {
    button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    // GTK may otherwise leave out the image of a button that also has a text label, depending on
    // the desktop's settings.
    button.set_always_show_image(true);
}

// Network text inside markup is escaped; only our own bold stays markup.
std::string bold(const std::string& text) { return "<b>" + Glib::Markup::escape_text(text).raw() + "</b>"; }

}  // namespace

// The order matters: widgets are built first, then the signals are connected, then the first
// render sets texts and visibility, and only then is the model opened. The copy button and the
// reader are given the same marks_ object.
TempoMailView::TempoMailView(AppContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      model_(context),
      marks_(std::make_shared<CopyMarks>()),
      heading_(_("Tempo Mail"),
               _("Create a temporary inbox for quick sign-ups and verification emails. It closes after five minutes."),
               &newAddress_),
      banner_(Gtk::ORIENTATION_HORIZONTAL, 8),
      createAddress_(_("Create address")),
      list_(Gtk::ORIENTATION_VERTICAL, 6),
      noneNew_(_("New address")),
      expiresLine_(Gtk::ORIENTATION_HORIZONTAL, 6),
      copy_(marks_, "",
            CopyButton::Options{_("Copy temporary email address"), std::chrono::milliseconds(1800), _("Copy address")}),
      createAnother_(_("Create another")),
      messageList_(Gtk::ORIENTATION_VERTICAL, 4),
      reader_(marks_, [this](const std::string& address) { return openInBrowser(address); }) {
    installScreenStyles("tempo_mail.css");
    addClass(*this, "qh-tempo");

    withIcon(newAddress_, "list-add-symbolic");
    addClass(newAddress_, "suggested-action");
    pack_start(heading_, Gtk::PACK_SHRINK);

    // The error banner.
    addClass(banner_, "qh-tempo-banner");
    banner_.pack_start(*Gtk::make_managed<Gtk::Image>("dialog-warning-symbolic", Gtk::ICON_SIZE_BUTTON),
                       Gtk::PACK_SHRINK);
    bannerText_.set_xalign(0);
    bannerText_.set_line_wrap(true);
    bannerText_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    bannerText_.set_max_width_chars(1);
    bannerText_.set_hexpand(true);
    bannerText_.get_accessible()->set_role(Atk::ROLE_ALERT);
    banner_.pack_start(bannerText_, Gtk::PACK_EXPAND_WIDGET);
    banner_.set_no_show_all(true);
    pack_start(banner_, Gtk::PACK_SHRINK);

    auto* columns = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    columns->set_vexpand(true);

    // Left: the inboxes.
    auto* left = card();
    // A minimum width of 300 pixels; -1 leaves the height to the content. The right-hand card
    // expands and takes the rest.
    left->set_size_request(300, -1);
    left->pack_start(*cardTitle("alarm-symbolic", _("Active addresses")), Gtk::PACK_SHRINK);
    left->pack_start(*wrapped(_("Private to your account; each expires five minutes after creation."), "qh-muted"),
                     Gtk::PACK_SHRINK);
    auto* loading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    loading->set_halign(Gtk::ALIGN_CENTER);
    loading->pack_start(listSpinner_, Gtk::PACK_SHRINK);
    loading->pack_start(*Gtk::make_managed<Gtk::Label>(_("Loading inboxes…")), Gtk::PACK_SHRINK);
    // The names given to the pages of this stack are the ones renderList() switches between, so a
    // name changed here must change there too.
    listStack_.add(*loading, "loading");
    auto* emptyTitle = Gtk::make_managed<Gtk::Label>(_("No active temporary inbox"));
    auto* emptyText = Gtk::make_managed<Gtk::Label>(_("Create an address to receive a message."));
    auto* empty = emptyState("mail-read-symbolic", *emptyTitle, *emptyText);
    createAddress_.set_halign(Gtk::ALIGN_CENTER);
    createAddress_.set_relief(Gtk::RELIEF_NORMAL);
    addClass(createAddress_, "qh-outlined");
    empty->pack_start(createAddress_, Gtk::PACK_SHRINK);
    listStack_.add(*empty, "empty");
    setAccessible(list_, _("Active temporary addresses"), Atk::ROLE_LIST);
    auto* listScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    // No sideways scrolling: the list takes its width from its rows and scrolls only up and down.
    listScroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    listScroll->set_propagate_natural_height(true);
    listScroll->add(list_);
    listStack_.add(*listScroll, "list");
    listStack_.set_vexpand(true);
    left->pack_start(listStack_, Gtk::PACK_EXPAND_WIDGET);
    columns->pack_start(*left, Gtk::PACK_SHRINK);

    // Right: the selected inbox.
    auto* right = card();
    right->set_hexpand(true);
    auto* noneText = Gtk::make_managed<Gtk::Label>(_("Create a five-minute inbox to get started."));
    // The title is a member because renderSelected() words it differently during the first load
    // and afterwards.
    auto* none = emptyState("alarm-symbolic", noneTitle_, *noneText);
    noneNew_.set_halign(Gtk::ALIGN_CENTER);
    withIcon(noneNew_, "list-add-symbolic");
    none->pack_start(noneNew_, Gtk::PACK_SHRINK);
    selectedStack_.add(*none, "none");

    auto* inbox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    address_.set_xalign(0);
    // Selectable so the address can still be copied by hand when the clipboard refuses, as the
    // model's message then suggests.
    address_.set_selectable(true);
    address_.set_line_wrap(true);
    // An address has no spaces to break at, so it may break at any character.
    address_.set_line_wrap_mode(Pango::WRAP_CHAR);
    address_.set_max_width_chars(1);
    addClass(address_, "qh-card-title");
    titles->pack_start(address_, Gtk::PACK_SHRINK);
    // This row holds both the countdown and the expired notice; renderCountdowns() shows one and
    // hides the other.
    expiresLine_.pack_start(*Gtk::make_managed<Gtk::Image>("document-open-recent-symbolic", Gtk::ICON_SIZE_MENU),
                            Gtk::PACK_SHRINK);
    // TRANSLATORS: shown just before the time left (in bold), e.g. "Expires in 4:32".
    expiresIn_.set_text(_("Expires in "));
    addClass(expiresIn_, "qh-muted");
    expiresLine_.pack_start(expiresIn_, Gtk::PACK_SHRINK);
    expiresLine_.pack_start(expiresAt_, Gtk::PACK_SHRINK);
    addClass(expired_, "qh-muted");
    expired_.set_text(_("This address has expired."));
    expiresLine_.pack_start(expired_, Gtk::PACK_SHRINK);
    titles->pack_start(expiresLine_, Gtk::PACK_SHRINK);
    titles->set_hexpand(true);
    header->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
    copy_.set_valign(Gtk::ALIGN_CENTER);
    header->pack_start(copy_, Gtk::PACK_SHRINK);
    // The button holds its icon and its spinner side by side in one box, since a GTK button takes
    // a single child.
    auto* refreshContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    auto* refreshIcon = Gtk::make_managed<Gtk::Image>("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
    refreshContent->pack_start(*refreshIcon, Gtk::PACK_SHRINK);
    refreshContent->pack_start(refreshSpinner_, Gtk::PACK_SHRINK);
    // Kept out of show_all_children(), so the spinner stays hidden until renderCountdowns() finds
    // a refresh the user asked for.
    refreshSpinner_.set_no_show_all(true);
    refresh_.add(*refreshContent);
    setAccessible(refresh_, _("Refresh messages"));
    refresh_.set_tooltip_text(_("Refresh messages"));
    refresh_.set_valign(Gtk::ALIGN_CENTER);
    header->pack_start(refresh_, Gtk::PACK_SHRINK);
    inbox->pack_start(*header, Gtk::PACK_SHRINK);

    auto* waiting = emptyState("mail-read-symbolic", waitingTitle_, waitingText_);
    createAnother_.set_halign(Gtk::ALIGN_CENTER);
    // Hidden in the same way until the selected inbox has expired, when renderCountdowns() shows
    // it.
    createAnother_.set_no_show_all(true);
    waiting->pack_start(createAnother_, Gtk::PACK_SHRINK);
    messagesStack_.add(*waiting, "waiting");

    auto* panes = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* listPane = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    // The message list keeps at least 240 pixels, and the reader beside it takes the remaining
    // width.
    listPane->set_size_request(240, -1);
    auto* listHead = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* messagesTitle = Gtk::make_managed<Gtk::Label>(_("Messages"));
    addClass(*messagesTitle, "qh-tempo-pane-title");
    listHead->pack_start(*messagesTitle, Gtk::PACK_SHRINK);
    addClass(messagesBadge_, "qh-tempo-badge");
    listHead->pack_start(messagesBadge_, Gtk::PACK_SHRINK);
    listPane->pack_start(*listHead, Gtk::PACK_SHRINK);
    setAccessible(messageList_, _("Messages in selected inbox"), Atk::ROLE_LIST);
    auto* messageScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    messageScroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    messageScroll->set_vexpand(true);
    messageScroll->add(messageList_);
    listPane->pack_start(*messageScroll, Gtk::PACK_EXPAND_WIDGET);
    panes->pack_start(*listPane, Gtk::PACK_SHRINK);
    reader_.set_hexpand(true);
    panes->pack_start(reader_, Gtk::PACK_EXPAND_WIDGET);
    messagesStack_.add(*panes, "messages");
    messagesStack_.set_vexpand(true);
    inbox->pack_start(messagesStack_, Gtk::PACK_EXPAND_WIDGET);
    selectedStack_.add(*inbox, "inbox");
    selectedStack_.set_vexpand(true);
    right->pack_start(selectedStack_, Gtk::PACK_EXPAND_WIDGET);
    columns->pack_start(*right, Gtk::PACK_EXPAND_WIDGET);
    pack_start(*columns, Gtk::PACK_EXPAND_WIDGET);

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    footer->pack_start(*Gtk::make_managed<Gtk::Image>("document-open-recent-symbolic", Gtk::ICON_SIZE_MENU),
                       Gtk::PACK_SHRINK);
    footer->pack_start(
        *wrapped(_("Temporary inboxes are removed after expiry. Do not use them for sensitive or account "
                   "recovery messages."),
                 "qh-muted"),
        Gtk::PACK_EXPAND_WIDGET);
    pack_start(*footer, Gtk::PACK_SHRINK);

    // The four buttons share one action. create() ignores a press while an inbox is being created,
    // so it does not matter which of them are on screen.
    for (Gtk::Button* create : {&newAddress_, &createAddress_, &noneNew_, &createAnother_})
        create->signal_clicked().connect(sigc::mem_fun(model_, &TempoMailModel::create));
    refresh_.signal_clicked().connect(sigc::mem_fun(model_, &TempoMailModel::refresh));
    // A refused copy, of the address or from the reader, ends in the same model error and so in
    // the same banner.
    copy_.signalRefused().connect(sigc::mem_fun(model_, &TempoMailModel::copyRefused));
    reader_.signalCopyRefused().connect(sigc::mem_fun(model_, &TempoMailModel::copyRefused));
    // Both connections are kept so that the destructor can cut them before the widgets go.
    changed_ = model_.signalChanged().connect(sigc::mem_fun(*this, &TempoMailView::render));
    tick_ = model_.signalTick().connect(sigc::mem_fun(*this, &TempoMailView::renderCountdowns));

    // Comes before render(), because showing everything afterwards would undo what render() hides,
    // such as noneNew_ during the first load.
    show_all_children();
    render();
    // The timer starts once the screen is on screen (on_map), not before.
    model_.setWindowShown(false);
    // Without a stored sign-in this leads to the sign-in page; otherwise the list arrives later
    // through the changed signal.
    model_.open();
}

TempoMailView::~TempoMailView() {
    // Cut first, so that no signal from the model can start a render while the screen is being
    // taken apart.
    changed_.disconnect();
    tick_.disconnect();
    // Unmapped while the model still lives, not by the base class once it has gone.
    if (gobj())
        if (Gtk::Container* parent = get_parent()) parent->remove(*this);
}

void TempoMailView::on_map() {
    // The base class maps the widget first; the model may then signal at once, and the render that
    // follows finds the screen in place.
    Gtk::Box::on_map();
    model_.setWindowShown(true);
}

void TempoMailView::on_unmap() {
    // Stops the model's timer. The model ignores a repeated value, so an unmap after the
    // constructor's own call does no harm.
    model_.setWindowShown(false);
    Gtk::Box::on_unmap();
}

bool TempoMailView::openInBrowser(const std::string& address) {
    // Only ever an https address, whatever the message said.
    if (address.size() < 9 || g_ascii_strncasecmp(address.c_str(), "https://", 8) != 0) return false;
    try {
        return Gio::AppInfo::launch_default_for_uri(address);
    } catch (const Glib::Error&) {
        // A launch error, for instance when no application handles the address, becomes a plain
        // false and does not escape into the reader's callback.
        return false;
    }
}

// Brings the whole screen into line with the model. It runs after every changed signal, so each
// step has to cope with being repeated on unchanged state.
void TempoMailView::render() {
    rendering_ = true;
    // A button's label rebuilds its child even when it is the same text.
    if (newAddress_.get_label() != model_.newAddressLabel()) newAddress_.set_label(model_.newAddressLabel());
    // This button is on screen from the start, so it also waits for the first list. The other
    // three need only the creating check, as they cannot be reached until that list has arrived.
    newAddress_.set_sensitive(model_.canCreate());
    createAddress_.set_sensitive(!model_.creating());
    noneNew_.set_sensitive(!model_.creating());
    createAnother_.set_sensitive(!model_.creating());
    bannerText_.set_text(model_.errorText());
    banner_.set_visible(!model_.errorText().empty());
    if (!model_.errorText().empty()) banner_.show_all();
    renderList();
    renderSelected();
    // Comes after renderList(), because rebuilt rows start with empty countdown labels that are
    // filled here.
    renderCountdowns();
    rendering_ = false;
    markSelected();
}

// The toggles follow the model's choice, whatever a press did to them.
void TempoMailView::markSelected() {
    // Setting a toggle raises its clicked signal, so the flag goes up here as well. The earlier
    // value is put back, not false, so a caller that is itself rendering keeps its guard.
    const bool was = rendering_;
    rendering_ = true;
    const TempoMailbox* inbox = model_.selectedMailbox();
    // With no selected inbox, every toggle is switched off.
    for (auto& [id, button] : inboxButtons_) {
        const bool on = inbox && inbox->id == id;
        if (button->get_active() != on) button->set_active(on);
        setClass(*button, "qh-selected", on);
    }
    const TempoMessage* message = model_.selectedMessage();
    for (auto& [id, button] : messageButtons_) {
        const bool on = message && message->id == id;
        if (button->get_active() != on) button->set_active(on);
        setClass(*button, "qh-selected", on);
    }
    rendering_ = was;
}

void TempoMailView::renderList() {
    if (model_.firstLoad()) {
        listStack_.set_visible_child("loading");
        listSpinner_.start();
        return;
    }
    listSpinner_.stop();
    listStack_.set_visible_child(model_.mailboxes().empty() ? "empty" : "list");
    // The signature has one line per inbox: id "a1" with address "x@y", 2 messages and the
    // selection gives "a1|x@y|2*". The time left is not part of it, so a countdown alone never
    // rebuilds the rows.
    std::string sig;
    for (const auto& m : model_.mailboxes())
        sig += m.id + "|" + m.address + "|" + std::to_string(m.message_count) + (model_.isSelected(m) ? "*\n" : "\n");
    if (sig == shownList_) return;
    shownList_ = sig;
    // Both lists point at widgets inside the rows, so they are emptied before the rows are
    // deleted.
    countdowns_.clear();
    inboxButtons_.clear();
    // get_children() returns a separate list, so deleting rows does not disturb the loop.
    for (Gtk::Widget* child : list_.get_children()) delete child;
    for (const auto& m : model_.mailboxes()) list_.pack_start(*inboxButton(m), Gtk::PACK_SHRINK);
    list_.show_all();
}

Gtk::Widget* TempoMailView::inboxButton(const TempoMailbox& m) {
    auto* button = Gtk::make_managed<Gtk::ToggleButton>();
    button->set_relief(Gtk::RELIEF_NONE);
    addClass(*button, "qh-tempo-inbox");
    // The state is set before the handler is connected further down, so it does not count as a
    // press.
    setClass(*button, "qh-selected", model_.isSelected(m));
    button->set_active(model_.isSelected(m));
    setAccessible(*button, m.address);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    top->pack_start(*Gtk::make_managed<Gtk::Image>("mail-unread-symbolic", Gtk::ICON_SIZE_MENU), Gtk::PACK_SHRINK);
    top->pack_start(*makeOneLineLabel(m.address), Gtk::PACK_EXPAND_WIDGET);
    box->pack_start(*top, Gtk::PACK_SHRINK);
    auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    bottom->pack_start(*Gtk::make_managed<Gtk::Image>("document-open-recent-symbolic", Gtk::ICON_SIZE_MENU),
                       Gtk::PACK_SHRINK);
    // Left empty here; renderCountdowns() finds it through the id stored beside it and fills it
    // in.
    auto* remaining = Gtk::make_managed<Gtk::Label>();
    addClass(*remaining, "qh-muted");
    bottom->pack_start(*remaining, Gtk::PACK_SHRINK);
    auto* count = Gtk::make_managed<Gtk::Label>();
    count->set_text(TempoMailModel::countText(m.message_count));
    addClass(*count, "qh-muted");
    bottom->pack_end(*count, Gtk::PACK_SHRINK);
    box->pack_start(*bottom, Gtk::PACK_SHRINK);
    button->add(*box);
    countdowns_.push_back({m.id, remaining});
    inboxButtons_.emplace_back(m.id, button);
    // The handler keeps its own copy of the id, because the model's list may change while the
    // button exists. track_obj ties the handler to the view, so it is dropped when the view goes.
    button->signal_clicked().connect(sigc::track_obj(
        [this, id = m.id] {
            if (!rendering_) model_.press(id);
        },
        *this));
    return button;
}

void TempoMailView::renderSelected() {
    const TempoMailbox* m = model_.selectedMailbox();
    if (!m) {
        // No inbox is selected during the first load either, so the two cases are told apart by
        // wording, and the button is held back until the load is over.
        noneTitle_.set_text(model_.firstLoad() ? _("Loading Tempo Mail") : _("No active address selected"));
        noneNew_.set_visible(!model_.firstLoad());
        selectedStack_.set_visible_child("none");
        reader_.show(nullptr);
        return;
    }
    selectedStack_.set_visible_child("inbox");
    address_.set_text(m->address);
    copy_.setText(m->address);
    renderMessages();
}

void TempoMailView::renderMessages() {
    // Empty both when the inbox has no mail and while its first load is still running; the waiting
    // page serves for both.
    const auto& messages = model_.messages();
    if (messages.empty()) {
        messagesStack_.set_visible_child("waiting");
        // Forgotten together with the rows. If the same messages came back later, an old signature
        // would match and the list would stay blank.
        shownMessages_.clear();
        messageButtons_.clear();
        for (Gtk::Widget* child : messageList_.get_children()) delete child;
        reader_.show(nullptr);
        return;
    }
    messagesStack_.set_visible_child("messages");
    messagesBadge_.set_text(std::to_string(messages.size()));
    std::string sig;
    // Two messages with the first one chosen give "m1*" and "m2" on separate lines. Only ids and
    // the choice count, so a refresh that brings nothing new leaves the rows alone.
    for (const auto& msg : messages) sig += msg.id + (model_.isSelected(msg) ? "*\n" : "\n");
    if (sig != shownMessages_) {
        shownMessages_ = sig;
        messageButtons_.clear();
        for (Gtk::Widget* child : messageList_.get_children()) delete child;
        for (const auto& msg : messages) messageList_.pack_start(*messageButton(msg), Gtk::PACK_SHRINK);
        messageList_.show_all();
    }
    reader_.show(model_.selectedMessage());
}

Gtk::Widget* TempoMailView::messageButton(const TempoMessage& msg) {
    auto* button = Gtk::make_managed<Gtk::ToggleButton>();
    button->set_relief(Gtk::RELIEF_NONE);
    addClass(*button, "qh-tempo-message");
    setClass(*button, "qh-selected", model_.isSelected(msg));
    button->set_active(model_.isSelected(msg));
    // The placeholders stand in for missing fields both in the visible row and in its accessible
    // name.
    const std::string from = msg.from_addr.empty() ? _("Unknown sender") : msg.from_addr;
    const std::string subject = msg.subject.empty() ? _("(no subject)") : msg.subject;
    setAccessible(*button, from + ", " + subject);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    auto* fromLabel = makeOneLineLabel(from);
    addClass(*fromLabel, "qh-tempo-from");
    top->pack_start(*fromLabel, Gtk::PACK_EXPAND_WIDGET);
    std::string time;
    // A time that cannot be parsed leaves the label blank instead of showing a wrong hour.
    if (const auto at = parseTimestamp(msg.received_at)) {
        const std::time_t t = std::chrono::system_clock::to_time_t(*at);
        std::tm local{};
        localtime_r(&t, &local);
        // Hours and minutes such as "09:05" need five characters and the closing null, which fit
        // in eight. The time is in the computer's own time zone.
        char text[8];
        std::strftime(text, sizeof text, "%H:%M", &local);
        time = text;
    }
    auto* timeLabel = Gtk::make_managed<Gtk::Label>();
    timeLabel->set_text(time);
    addClass(*timeLabel, "qh-muted");
    top->pack_end(*timeLabel, Gtk::PACK_SHRINK);
    box->pack_start(*top, Gtk::PACK_SHRINK);
    auto* subjectLabel = makeOneLineLabel(subject);
    addClass(*subjectLabel, "qh-muted");
    box->pack_start(*subjectLabel, Gtk::PACK_SHRINK);
    button->add(*box);
    messageButtons_.emplace_back(msg.id, button);
    button->signal_clicked().connect(sigc::track_obj(
        [this, id = msg.id] {
            if (rendering_) return;
            // Choosing the message already chosen raises no changed signal and so no render, yet
            // GTK has just switched its toggle off.
            model_.selectMessage(id);
            markSelected();  // pressing the chosen message again keeps it chosen
        },
        *this));
    return button;
}

// Updates only what depends on time, without touching the rows themselves, so it is cheap enough
// for every tick. render() calls it as well.
void TempoMailView::renderCountdowns() {
    // Labels are matched to inboxes by id; a label whose inbox has left the list keeps its text
    // until the rows are rebuilt.
    for (const auto& c : countdowns_)
        for (const auto& m : model_.mailboxes())
            if (m.id == c.id) c.remaining->set_text(fill(_("%1 left"), {model_.remainingText(m)}));
    const TempoMailbox* m = model_.selectedMailbox();
    if (!m) return;
    // This one reading drives the countdown, the expired notice, the waiting texts and the button
    // for another address, so they all switch in the same pass.
    const bool active = model_.active(*m);
    expiresIn_.set_visible(active);
    expiresAt_.set_visible(active);
    expired_.set_visible(!active);
    if (active) expiresAt_.set_markup(bold(model_.remainingText(*m)));
    // Set here and not only in render(), so that copying and refreshing are switched off on the
    // tick at which the inbox expires.
    copy_.set_sensitive(model_.canCopy());
    refresh_.set_sensitive(model_.canRefresh());
    // Only a refresh the user asked for shows the spinner; the background loads leave the flag
    // alone.
    refreshSpinner_.set_visible(model_.refreshing());
    if (model_.refreshing())
        refreshSpinner_.start();
    else
        refreshSpinner_.stop();
    waitingTitle_.set_text(active ? _("Waiting for email") : _("Inbox expired"));
    waitingText_.set_text(active ? _("New messages appear here automatically while this address is active.")
                                 : _("Create another address to receive more temporary mail."));
    createAnother_.set_visible(!active);
}

}  // namespace quillhaven::ui
