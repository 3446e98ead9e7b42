#include "ui/mail/inbox_view.hpp"

#include <glibmm/main.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "ui/common/widgets.hpp"
#include "ui/core/app_context.hpp"
#include "ui/mail/mail_text.hpp"

#if defined(QUILLHAVEN_HAVE_COMPOSE_DIALOG) && __has_include("ui/mail/compose_dialog.hpp")
#define QUILLHAVEN_INBOX_COMPOSE 1
#include "ui/mail/compose_dialog.hpp"
#include "ui/mail/compose_model.hpp"
#endif

namespace quillhaven::ui {

struct InboxView::Compose {
#ifdef QUILLHAVEN_INBOX_COMPOSE
    explicit Compose(AppContext& context) : model(context) {}
    ComposeModel model;
    std::unique_ptr<ComposeDialog> dialog;  // made on first opening, over the window
    unsigned listsSeen = ~0u;
#else
    explicit Compose(AppContext&) {}
#endif
};

namespace {

constexpr int kMinListWidth = 300;
constexpr int kPanesMinHeight = 420;
constexpr int kBodyMaxHeight = 460;

// A label that stays on one line, clipped with an ellipsis.
Gtk::Label* oneLine(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_text(text);
    label->set_xalign(0);
    label->set_single_line_mode(true);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_max_width_chars(1);  // width comes from the pane, not the text
    return label;
}

// One list entry: avatar, sender and time, subject, preview. Its texts are looked up by name so
// that a read-state change restyles the row in place.
class MessageRow : public Gtk::ListBoxRow {
public:
    explicit MessageRow(const InboxRow& row) : id(row.message.id), box_(Gtk::ORIENTATION_HORIZONTAL, 12) {
        avatar_.set_text(row.initials);
        addClass(avatar_, "qh-avatar");
        addClass(avatar_, "qh-inbox-avatar");
        avatar_.set_valign(Gtk::ALIGN_START);
        auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
        auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        sender_ = oneLine(row.sender());
        auto* time = Gtk::make_managed<Gtk::Label>();
        time->set_text(row.timeLabel);
        addClass(*time, "qh-muted");
        addClass(*time, "qh-inbox-small");
        top->pack_start(*sender_, Gtk::PACK_EXPAND_WIDGET);
        top->pack_end(*time, Gtk::PACK_SHRINK);
        subject_ = oneLine(row.displaySubject());
        auto* preview = oneLine(row.previewLine());
        addClass(*preview, "qh-muted");
        addClass(*preview, "qh-inbox-small");
        text->pack_start(*top, Gtk::PACK_SHRINK);
        text->pack_start(*subject_, Gtk::PACK_SHRINK);
        text->pack_start(*preview, Gtk::PACK_SHRINK);
        box_.pack_start(avatar_, Gtk::PACK_SHRINK);
        box_.pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
        add(box_);
        setUnread(row.unread());
        show_all();
    }

    void setUnread(bool unread) {
        if (unread_ && *unread_ == unread) return;
        unread_ = unread;
        setClass(*sender_, "qh-inbox-unread", unread);
        setClass(*sender_, "qh-muted", !unread);
        setClass(*subject_, "qh-inbox-unread", unread);
    }

    const std::int64_t id;

private:
    Gtk::Box box_;
    Gtk::Label avatar_;
    Gtk::Label* sender_ = nullptr;
    Gtk::Label* subject_ = nullptr;
    std::optional<bool> unread_;
};

Gtk::Box* iconTitle(const char* icon, const std::string& title) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    addClass(*label, "qh-inbox-pane-title");
    box->pack_start(*image, Gtk::PACK_SHRINK);
    box->pack_start(*label, Gtk::PACK_SHRINK);
    return box;
}

}  // namespace

InboxView::InboxView(AppContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      context_(context),
      model_(context),
      compose_(std::make_unique<Compose>(context)),
      heading_(InboxModel::title(), InboxModel::description(), &compose_button_),
      toolbar_(Gtk::ORIENTATION_HORIZONTAL, 8),
      loadingIndicator_(InboxModel::loadingLabel()),
      empty_(Gtk::ORIENTATION_VERTICAL, 10),
      ready_(Gtk::ORIENTATION_VERTICAL, 0),
      panes_(Gtk::ORIENTATION_HORIZONTAL, 12),
      listPane_(Gtk::ORIENTATION_VERTICAL, 0),
      readerPane_(Gtk::ORIENTATION_VERTICAL, 0),
      reader_(Gtk::ORIENTATION_VERTICAL, 12),
      attachments_(Gtk::ORIENTATION_VERTICAL, 6),
      attachmentList_(Gtk::ORIENTATION_VERTICAL, 4) {
    installScreenStyles("inbox.css");
    set_hexpand(true);
    set_vexpand(true);

    // Heading: title, description and the compose button.
    {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name("mail-message-new-symbolic", Gtk::ICON_SIZE_BUTTON);
        box->pack_start(*icon, Gtk::PACK_SHRINK);
        box->pack_start(*Gtk::make_managed<Gtk::Label>(InboxModel::composeLabel()), Gtk::PACK_SHRINK);
        compose_button_.add(*box);
        addClass(compose_button_, "qh-primary");
        setAccessible(compose_button_, InboxModel::composeLabel());
        compose_button_.signal_clicked().connect(sigc::mem_fun(*this, &InboxView::openCompose));
    }
    pack_start(heading_, Gtk::PACK_SHRINK);

    // Address picker, unread switch, search.
    setAccessible(addressPicker_, InboxModel::addressPickerLabel());
    addressPicker_.set_tooltip_text(InboxModel::addressPickerLabel());
    addressPicker_.signal_changed().connect(sigc::mem_fun(*this, &InboxView::onAddressChanged));
    unreadSwitch_.signal_toggled().connect(sigc::track_obj(
        [this] {
            if (!updating_) model_.setUnreadOnly(unreadSwitch_.get_active());
        },
        *this));
    search_.set_placeholder_text(InboxModel::searchPlaceholder());
    setAccessible(search_, InboxModel::searchLabel());
    search_.set_hexpand(true);
    // Every keystroke filters at once: the page is in memory.
    bindEntry(search_, *this, [this](std::string text) { model_.setSearchText(text); });
    toolbar_.pack_start(addressPicker_, Gtk::PACK_SHRINK);
    toolbar_.pack_start(unreadSwitch_, Gtk::PACK_SHRINK);
    toolbar_.pack_start(search_, Gtk::PACK_EXPAND_WIDGET);
    pack_start(toolbar_, Gtk::PACK_SHRINK);

    status_.set_xalign(0);
    status_.set_line_wrap(true);
    addClass(status_, "qh-success");
    addClass(status_, "qh-inbox-status");
    setAccessible(status_, "", Atk::ROLE_STATUSBAR);
    status_.set_no_show_all(true);
    pack_start(status_, Gtk::PACK_SHRINK);

    // Error state.
    error_.set_line_wrap(true);
    error_.set_justify(Gtk::JUSTIFY_CENTER);
    error_.set_halign(Gtk::ALIGN_CENTER);
    error_.set_valign(Gtk::ALIGN_CENTER);
    error_.set_selectable(true);
    addClass(error_, "qh-error");
    setAccessible(error_, "", Atk::ROLE_ALERT);

    // Empty state.
    {
        empty_.set_halign(Gtk::ALIGN_CENTER);
        empty_.set_valign(Gtk::ALIGN_CENTER);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name("mail-unread-symbolic", Gtk::ICON_SIZE_DIALOG);
        icon->set_pixel_size(48);
        addClass(*icon, "qh-muted");
        auto* heading = Gtk::make_managed<Gtk::Label>(InboxModel::emptyHeading());
        addClass(*heading, "qh-inbox-empty-heading");
        setAccessible(*heading, InboxModel::emptyHeading(), Atk::ROLE_HEADING);
        auto* text = Gtk::make_managed<Gtk::Label>(InboxModel::emptyText());
        addClass(*text, "qh-muted");
        auto* create = Gtk::make_managed<Gtk::Button>(InboxModel::emptyAction());
        addClass(*create, "qh-primary");
        create->set_halign(Gtk::ALIGN_CENTER);
        create->signal_clicked().connect(sigc::mem_fun(model_, &InboxModel::createMailbox));
        empty_.pack_start(*icon, Gtk::PACK_SHRINK);
        empty_.pack_start(*heading, Gtk::PACK_SHRINK);
        empty_.pack_start(*text, Gtk::PACK_SHRINK);
        empty_.pack_start(*create, Gtk::PACK_SHRINK);
    }

    // The list pane.
    {
        listPane_.set_hexpand(false);
        addClass(listPane_, "qh-card");
        addClass(listPane_, "qh-inbox-pane");
        auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        addClass(*head, "qh-inbox-pane-head");
        head->pack_start(*iconTitle("mail-unread-symbolic", InboxModel::listHeading()), Gtk::PACK_SHRINK);
        addClass(shownCount_, "qh-muted");
        addClass(shownCount_, "qh-inbox-small");
        head->pack_end(shownCount_, Gtk::PACK_SHRINK);
        listPane_.pack_start(*head, Gtk::PACK_SHRINK);

        addClass(list_, "qh-inbox-list");
        list_.set_selection_mode(Gtk::SELECTION_SINGLE);
        list_.set_activate_on_single_click(true);
        setAccessible(list_, InboxModel::listHeading());
        // Activating a row opens its message, and so does moving the selection with the arrow
        // keys (or an assistive technology), as in any two-pane mail client.
        list_.signal_row_activated().connect(sigc::mem_fun(*this, &InboxView::openRow));
        list_.signal_row_selected().connect(sigc::mem_fun(*this, &InboxView::openRow));
        listScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        listScroller_.add(list_);

        auto* none = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
        none->set_valign(Gtk::ALIGN_CENTER);
        auto* noneHeading = Gtk::make_managed<Gtk::Label>(InboxModel::noMessagesHeading());
        addClass(*noneHeading, "qh-inbox-pane-title");
        auto* noneText = Gtk::make_managed<Gtk::Label>(InboxModel::noMessagesText());
        addClass(*noneText, "qh-muted");
        none->pack_start(*noneHeading, Gtk::PACK_SHRINK);
        none->pack_start(*noneText, Gtk::PACK_SHRINK);

        listStack_.add(listScroller_, "list");
        listStack_.add(*none, "none");
        listStack_.set_vexpand(true);
        listPane_.pack_start(listStack_, Gtk::PACK_EXPAND_WIDGET);
    }

    // The reader pane.
    {
        addClass(readerPane_, "qh-card");
        addClass(readerPane_, "qh-inbox-pane");
        readerPane_.set_hexpand(true);
        back_.set_label(InboxModel::backLabel());
        back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
        back_.set_always_show_image(true);
        back_.set_relief(Gtk::RELIEF_NONE);
        back_.set_halign(Gtk::ALIGN_START);
        back_.set_margin_start(8);
        back_.set_margin_top(8);
        back_.set_no_show_all(true);
        back_.signal_clicked().connect(sigc::mem_fun(model_, &InboxModel::clearSelection));
        readerPane_.pack_start(back_, Gtk::PACK_SHRINK);

        auto* nothing = Gtk::make_managed<Gtk::Label>(InboxModel::nothingSelectedText());
        addClass(*nothing, "qh-muted");
        nothing->set_valign(Gtk::ALIGN_CENTER);

        // Header bar: read state and time.
        auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        addClass(*bar, "qh-inbox-pane-head");
        bar->pack_start(readIcon_, Gtk::PACK_SHRINK);
        addClass(readState_, "qh-inbox-pane-title");
        bar->pack_start(readState_, Gtk::PACK_SHRINK);
        addClass(readerTime_, "qh-muted");
        addClass(readerTime_, "qh-inbox-small");
        bar->pack_end(readerTime_, Gtk::PACK_SHRINK);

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

        auto* table = Gtk::make_managed<Gtk::Grid>();
        table->set_column_spacing(16);
        table->set_row_spacing(4);
        auto* fromName = Gtk::make_managed<Gtk::Label>("From");
        auto* toName = Gtk::make_managed<Gtk::Label>("To");
        auto* toValue = Gtk::make_managed<Gtk::Label>("Me");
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
        inner->pack_start(*table, Gtk::PACK_SHRINK);
        inner->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

        // Sender line.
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
        inner->pack_start(*line, Gtk::PACK_SHRINK);

        // The body: always plain text, line breaks and runs of spaces as sent. Its own scroller
        // keeps a long body from making the whole reader as tall as the text.
        body_.set_editable(false);
        body_.set_cursor_visible(false);
        body_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
        body_.set_left_margin(0);
        addClass(body_, "qh-inbox-body");
        setAccessible(body_, "Message body");
        bodyScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        bodyScroller_.set_propagate_natural_height(true);
        bodyScroller_.set_max_content_height(kBodyMaxHeight);
        bodyScroller_.add(body_);
        // A short body takes the height of its text and the reader scrolls as a whole; a long one
        // scrolls inside this box. Its height follows the laid-out text, which a text view works
        // out a little at a time, so no body, however long, stalls the window on layout.
        bodyScroller_.get_vadjustment()->signal_changed().connect(sigc::track_obj(
            [this] {
                // The laid-out height of the text itself (the adjustment's upper bound never
                // drops below the box's own height).
                int y = 0, height = 0;
                body_.get_line_yrange(body_.get_buffer()->end(), y, height);
                const int content = y + height + body_.get_top_margin() + body_.get_bottom_margin();
                const int wanted = std::min(content, kBodyMaxHeight);
                if (wanted != bodyScroller_.get_min_content_height()) bodyScroller_.set_min_content_height(wanted);
            },
            *this));
        // Said before the text, where it is seen.
        truncated_.set_xalign(0);
        truncated_.set_line_wrap(true);
        addClass(truncated_, "qh-muted");
        truncated_.set_no_show_all(true);
        inner->pack_start(truncated_, Gtk::PACK_SHRINK);
        inner->pack_start(bodyScroller_, Gtk::PACK_SHRINK);

        // Attachments.
        attachmentsHeading_.set_xalign(0);
        addClass(attachmentsHeading_, "qh-inbox-fieldname");
        attachments_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
        attachments_.pack_start(attachmentsHeading_, Gtk::PACK_SHRINK);
        attachments_.pack_start(attachmentList_, Gtk::PACK_SHRINK);
        for (Gtk::Label* l : {&attachmentError_, &attachmentNotice_}) {
            l->set_xalign(0);
            l->set_line_wrap(true);
            l->set_no_show_all(true);
            attachments_.pack_start(*l, Gtk::PACK_SHRINK);
        }
        addClass(attachmentError_, "qh-error");
        setAccessible(attachmentError_, "", Atk::ROLE_ALERT);
        addClass(attachmentNotice_, "qh-success");
        setAccessible(attachmentNotice_, "", Atk::ROLE_STATUSBAR);
        inner->pack_start(attachments_, Gtk::PACK_SHRINK);

        // The reply box.
        auto* replyBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
        replyBox->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
        reply_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
        reply_.set_accepts_tab(false);
        reply_.set_left_margin(8);
        reply_.set_right_margin(8);
        reply_.set_top_margin(6);
        reply_.set_bottom_margin(6);
        reply_.get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &InboxView::onReplyChanged));
        replyScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        replyScroller_.set_min_content_height(90);
        replyScroller_.add(reply_);
        addClass(replyScroller_, "qh-inbox-reply");
        replyPlaceholder_.set_xalign(0);
        replyPlaceholder_.set_yalign(0);
        replyPlaceholder_.set_halign(Gtk::ALIGN_START);
        replyPlaceholder_.set_valign(Gtk::ALIGN_START);
        replyPlaceholder_.set_margin_start(9);
        replyPlaceholder_.set_margin_top(7);
        replyPlaceholder_.set_ellipsize(Pango::ELLIPSIZE_END);
        addClass(replyPlaceholder_, "qh-muted");
        replyPlaceholder_.set_no_show_all(true);
        replyOverlay_.add(replyScroller_);
        replyOverlay_.add_overlay(replyPlaceholder_);
        replyOverlay_.set_overlay_pass_through(replyPlaceholder_, true);
        replyBox->pack_start(replyOverlay_, Gtk::PACK_SHRINK);
        replyError_.set_xalign(0);
        replyError_.set_line_wrap(true);
        replyError_.set_no_show_all(true);
        addClass(replyError_, "qh-error");
        setAccessible(replyError_, "", Atk::ROLE_ALERT);
        replyBox->pack_start(replyError_, Gtk::PACK_SHRINK);
        addClass(sendReply_, "qh-primary");
        sendReply_.set_halign(Gtk::ALIGN_END);
        sendReply_.signal_clicked().connect(sigc::mem_fun(model_, &InboxModel::sendReply));
        replyBox->pack_start(sendReply_, Gtk::PACK_SHRINK);
        inner->pack_start(*replyBox, Gtk::PACK_SHRINK);

        reader_.pack_start(*bar, Gtk::PACK_SHRINK);
        reader_.pack_start(*inner, Gtk::PACK_SHRINK);
        readerScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        readerScroller_.add(reader_);

        readerStack_.add(*nothing, "none");
        readerStack_.add(readerScroller_, "reader");
        readerStack_.set_vexpand(true);
        readerPane_.pack_start(readerStack_, Gtk::PACK_EXPAND_WIDGET);
    }

    panes_.set_size_request(-1, kPanesMinHeight);
    panes_.set_vexpand(true);
    panes_.pack_start(listPane_, Gtk::PACK_SHRINK);
    panes_.pack_start(readerPane_, Gtk::PACK_EXPAND_WIDGET);
    ready_.pack_start(panes_, Gtk::PACK_EXPAND_WIDGET);

    // Footer across both panes.
    {
        auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        addClass(*footer, "qh-inbox-footer");
        addClass(pageLabel_, "qh-muted");
        previous_.set_label("Previous");
        next_.set_label("Next");
        previous_.signal_clicked().connect(sigc::mem_fun(model_, &InboxModel::previousPage));
        next_.signal_clicked().connect(sigc::mem_fun(model_, &InboxModel::nextPage));
        footer->pack_start(pageLabel_, Gtk::PACK_SHRINK);
        footer->pack_end(next_, Gtk::PACK_SHRINK);
        footer->pack_end(previous_, Gtk::PACK_SHRINK);
        ready_.pack_start(*footer, Gtk::PACK_SHRINK);
    }

    content_.add(loadingIndicator_, "loading");
    content_.add(error_, "error");
    content_.add(empty_, "empty");
    content_.add(ready_, "ready");
    content_.set_vexpand(true);
    pack_start(content_, Gtk::PACK_EXPAND_WIDGET);

    signal_size_allocate().connect(sigc::mem_fun(*this, &InboxView::onScreenAllocated), false);
    model_.signalChanged().connect(sigc::mem_fun(*this, &InboxView::render));
    model_.signalComposeRequested().connect(sigc::mem_fun(*this, &InboxView::openCompose));
#ifdef QUILLHAVEN_INBOX_COMPOSE
    compose_->model.signalSent().connect(sigc::mem_fun(model_, &InboxModel::setStatusText));
    // The From choice made in the dialog is also the reply's From identity.
    compose_->model.signalChanged().connect(sigc::track_obj(
        [this] {
            if (compose_->model.selectedSenderId() != model_.selectedSender().value_or(""))
                model_.setSelectedSender(compose_->model.selectedSenderId());
        },
        *this));
#endif

    show_all_children();
    render();
    model_.start();
}

InboxView::~InboxView() = default;

void InboxView::render() {
    if (updating_) return;
    updating_ = true;
    renderHeading();

    status_.set_text(model_.statusText());
    status_.get_accessible()->set_name(model_.statusText());
    status_.set_visible(!model_.statusText().empty());

    const char* page = model_.loading() ? "loading" : model_.showError() ? "error" : model_.showEmpty() ? "empty" : "ready";
    error_.set_text(model_.errorText());
    error_.get_accessible()->set_name(model_.errorText());
    content_.set_visible_child(page);

    renderRows();
    renderReader();
    pageLabel_.set_text(model_.pageText());
    previous_.set_sensitive(model_.previousEnabled());
    next_.set_sensitive(model_.nextEnabled());
    applyLayout();
#ifdef QUILLHAVEN_INBOX_COMPOSE
    syncComposeLists();
#endif
    updating_ = false;
}

void InboxView::renderHeading() {
    // The picker's entries change only with the address list; the active one follows the model.
    const auto& addresses = model_.addresses();
    if (static_cast<std::size_t>(addressPicker_.get_model()->children().size()) != addresses.size()) {
        addressPicker_.remove_all();
        for (const InboundAddress& a : addresses) addressPicker_.append(std::to_string(a.id), model_.addressText(a));
    }
    addressPicker_.set_visible(model_.showAddressPicker());
    const auto selected = model_.selectedAddress();
    if (!selected || !addressPicker_.set_active_id(std::to_string(*selected))) addressPicker_.set_active(-1);

    unreadSwitch_.set_label(model_.unreadSwitchLabel());
    unreadSwitch_.set_active(model_.unreadOnly());
    syncEntry(search_, model_.searchText());
}

void InboxView::rebuildRows() {
    for (Gtk::Widget* child : list_.get_children()) {
        list_.remove(*child);
        delete child;
    }
    rowsById_.clear();
    for (const InboxRow& row : model_.rows()) {
        auto* widget = Gtk::make_managed<MessageRow>(row);
        setAccessible(*widget, (row.sender().empty() ? std::string() : row.sender() + ", ") + row.displaySubject());
        list_.append(*widget);
        rowsById_[row.message.id] = widget;
    }
    listScroller_.get_vadjustment()->set_value(0);
}

void InboxView::renderRows() {
    if (pageSeen_ != model_.pageGeneration()) {
        pageSeen_ = model_.pageGeneration();
        rebuildRows();
    }
    bool any = false;
    for (const InboxRow& row : model_.rows()) {
        auto it = rowsById_.find(row.message.id);
        if (it == rowsById_.end()) continue;
        auto* widget = static_cast<MessageRow*>(it->second);
        const bool shown = model_.passesFilters(row);
        any = any || shown;
        if (widget->get_visible() != shown) widget->set_visible(shown);
        widget->setUnread(row.unread());
    }
    shownCount_.set_text(model_.shownCountText());
    listStack_.set_visible_child(any ? "list" : "none");

    const auto selected = model_.selectedMessage();
    const auto it = selected ? rowsById_.find(*selected) : rowsById_.end();
    if (it != rowsById_.end() && it->second->get_visible()) {
        if (list_.get_selected_row() != it->second) list_.select_row(*it->second);
    } else if (list_.get_selected_row()) {
        list_.unselect_all();
    }
}

void InboxView::renderReader() {
    const InboxRow* row = model_.selectedRow();
    readerStack_.set_visible_child(row ? "reader" : "none");
    if (!row) {
        readerSeen_ = model_.readerGeneration();
        replyFor_.reset();
        return;
    }
    if (readerSeen_ != model_.readerGeneration()) {
        readerSeen_ = model_.readerGeneration();
        rebuildReader();
    }
    // A fresh reader per message: the field takes the model's text when the message changes.
    if (replyFor_ != row->message.id || (model_.replyText().empty() && !reply_.get_buffer()->get_text().empty())) {
        replyFor_ = row->message.id;
        reply_.get_buffer()->set_text(model_.replyText());
    }
    replyPlaceholder_.set_text(model_.replyPlaceholder());
    replyPlaceholder_.set_visible(reply_.get_buffer()->size() == 0);
    setAccessible(reply_, model_.replyPlaceholder());
    replyError_.set_text(model_.replyError());
    replyError_.get_accessible()->set_name(model_.replyError());
    replyError_.set_visible(!model_.replyError().empty());
    sendReply_.set_label(model_.replyButtonLabel());
    sendReply_.set_sensitive(model_.replyEnabled());
    reply_.set_sensitive(!model_.sendingReply());

    attachmentError_.set_text(model_.attachmentError());
    attachmentError_.get_accessible()->set_name(model_.attachmentError());
    attachmentError_.set_visible(!model_.attachmentError().empty());
    attachmentNotice_.set_text(model_.attachmentNotice());
    attachmentNotice_.get_accessible()->set_name(model_.attachmentNotice());
    attachmentNotice_.set_visible(!model_.attachmentNotice().empty());
    for (Gtk::Widget* child : attachmentList_.get_children()) child->set_sensitive(!model_.savingAttachment());
}

void InboxView::rebuildReader() {
    const InboxRow* row = model_.selectedRow();
    if (!row) return;
    const InboundMessage& m = row->message;
    readIcon_.set_from_icon_name(row->unread() ? "mail-unread-symbolic" : "mail-read-symbolic", Gtk::ICON_SIZE_MENU);
    readState_.set_text(model_.readStateText());
    readerTime_.set_text(row->timeLabel);
    subject_.set_text(m.displaySubject());
    setAccessible(subject_, m.displaySubject(), Atk::ROLE_HEADING);
    fromValue_.set_text(m.from_addr + " <" + m.from_addr + ">");
    avatar_.set_text(row->initials);
    senderName_.set_text(m.from_addr);
    senderTime_.set_text(row->timeLabel);
    senderAddress_.set_text(m.from_addr);

    if (body_.get_buffer()->get_text() != model_.shownBody()) body_.get_buffer()->set_text(model_.shownBody());
    bodyScroller_.set_visible(!model_.shownBody().empty());
    truncated_.set_text(model_.bodyTruncatedNotice());
    truncated_.set_visible(model_.bodyTruncated());

    for (Gtk::Widget* child : attachmentList_.get_children()) {
        attachmentList_.remove(*child);
        delete child;
    }
    attachmentsHeading_.set_text(model_.attachmentsHeading());
    for (std::size_t i = 0; i < m.attachments.size(); ++i) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        addClass(*button, "qh-inbox-attachment");
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name("mail-attachment-symbolic", Gtk::ICON_SIZE_BUTTON);
        auto* name = oneLine(m.attachments[i].filename);
        auto* size = Gtk::make_managed<Gtk::Label>();
        size->set_text(model_.attachmentSizeText(i));
        addClass(*size, "qh-muted");
        box->pack_start(*icon, Gtk::PACK_SHRINK);
        box->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
        box->pack_start(*size, Gtk::PACK_SHRINK);
        button->add(*box);
        setAccessible(*button, m.attachments[i].filename + ", " + model_.attachmentSizeText(i));
        button->set_tooltip_text("Save " + model_.attachmentName(i) + " (" + m.attachments[i].effectiveContentType() + ")");
        button->signal_clicked().connect(
            sigc::track_obj([this, i] { chooseSaveTarget(i); }, *this));
        button->show_all();
        attachmentList_.pack_start(*button, Gtk::PACK_SHRINK);
    }
    attachments_.set_visible(!m.attachments.empty());
    // A new message starts at its top; a refreshed record of the same one keeps the place.
    if (replyFor_ != m.id) readerScroller_.get_vadjustment()->set_value(0);
}

void InboxView::onScreenAllocated(Gtk::Allocation& allocation) {
    const Gtk::Widget* top = get_toplevel();
    const int windowWidth = top && top->get_is_toplevel() ? top->get_allocated_width() : allocation.get_width();
    const bool wide = windowWidth >= kWideWindow;
    const int listWidth = std::max(kMinListWidth, allocation.get_width() * 2 / 5);
    if (wide == wide_ && listWidth == listWidth_) return;
    // Changing size requests inside an allocation would re-enter layout: do it just after.
    Glib::signal_idle().connect_once(sigc::track_obj(
        [this, wide, listWidth] {
            wide_ = wide;
            listWidth_ = listWidth;
            applyLayout();
        },
        *this));
}

void InboxView::applyLayout() {
    const bool selected = model_.selectedRow() != nullptr;
    // Wide: both panes, the list two fifths of the width (at least 300 px). Narrow: one pane.
    const int listRequest = wide_ ? listWidth_ : -1;
    const bool listShown = wide_ || !selected;
    const bool readerShown = wide_ || selected;
    const bool listExpands = !wide_;
    if (listPane_.get_hexpand() != listExpands) listPane_.set_hexpand(listExpands);
    int currentWidth = 0, currentHeight = 0;
    listPane_.get_size_request(currentWidth, currentHeight);
    if (currentWidth != listRequest) listPane_.set_size_request(listRequest, -1);
    if (listPane_.get_visible() != listShown) listPane_.set_visible(listShown);
    if (readerPane_.get_visible() != readerShown) readerPane_.set_visible(readerShown);
    if (back_.get_visible() != (!wide_ && selected)) back_.set_visible(!wide_ && selected);
    gboolean expand = FALSE, fill = FALSE;
    guint padding = 0;
    GtkPackType pack = GTK_PACK_START;
    gtk_box_query_child_packing(panes_.gobj(), GTK_WIDGET(listPane_.gobj()), &expand, &fill, &padding, &pack);
    if (bool(expand) != listExpands)
        gtk_box_set_child_packing(panes_.gobj(), GTK_WIDGET(listPane_.gobj()), listExpands, listExpands, 0, GTK_PACK_START);
}

void InboxView::onAddressChanged() {
    if (updating_) return;
    const Glib::ustring id = addressPicker_.get_active_id();
    if (id.empty()) return;
    model_.chooseAddress(std::stoll(id.raw()));
}

// A click selects and then activates the row: the message is opened once.
void InboxView::openRow(Gtk::ListBoxRow* row) {
    if (updating_ || !row) return;
    auto* message = dynamic_cast<MessageRow*>(row);
    if (message && model_.selectedMessage() != message->id) model_.chooseMessage(message->id);
}

void InboxView::onReplyChanged() {
    replyPlaceholder_.set_visible(reply_.get_buffer()->size() == 0);
    if (updating_) return;
    model_.setReplyText(reply_.get_buffer()->get_text());
}

void InboxView::chooseSaveTarget(std::size_t index) {
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    saveDialog_ = std::make_unique<Gtk::FileChooserDialog>("Save attachment", Gtk::FILE_CHOOSER_ACTION_SAVE);
    if (window) saveDialog_->set_transient_for(*window);
    saveDialog_->set_modal(true);
    saveDialog_->add_button("Cancel", Gtk::RESPONSE_CANCEL);
    saveDialog_->add_button("Save", Gtk::RESPONSE_ACCEPT);
    saveDialog_->set_default_response(Gtk::RESPONSE_ACCEPT);
    saveDialog_->set_do_overwrite_confirmation(true);
    // Downloads, else home: never wherever the program happened to start.
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const std::string folder = downloads && g_file_test(downloads, G_FILE_TEST_IS_DIR) ? downloads : g_get_home_dir();
    saveDialog_->set_current_folder(folder);
    saveDialog_->set_current_name(model_.attachmentName(index));
    const auto reader = model_.selectedMessage();
    saveDialog_->signal_response().connect(sigc::track_obj(
        [this, index, reader](int response) {
            const std::string path = response == Gtk::RESPONSE_ACCEPT ? saveDialog_->get_filename() : std::string();
            saveDialog_->hide();
            // The reader may have moved on while the dialog was open.
            if (!path.empty() && model_.selectedMessage() == reader) model_.saveAttachment(index, path);
        },
        *this));
    saveDialog_->show();
}

void InboxView::openCompose() {
#ifdef QUILLHAVEN_INBOX_COMPOSE
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (!window) return;
    if (!compose_->dialog) compose_->dialog = std::make_unique<ComposeDialog>(*window, compose_->model);
    model_.composeOpened();
    compose_->dialog->open();
#else
    model_.composeOpened();
#endif
}

void InboxView::syncComposeLists() {
#ifdef QUILLHAVEN_INBOX_COMPOSE
    if (compose_->listsSeen == model_.composeListsGeneration()) return;
    compose_->listsSeen = model_.composeListsGeneration();
    compose_->model.setSenders(model_.senders());
    if (const auto& chosen = model_.selectedSender()) compose_->model.selectSender(*chosen);
    compose_->model.setTemplates(listOf<Template>(model_.templates()));
#endif
}

}  // namespace quillhaven::ui
