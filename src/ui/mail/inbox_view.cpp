#include "ui/mail/inbox_view.hpp"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "ui/common/widgets.hpp"
#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"

#include "ui/mail/compose_dialog.hpp"

namespace quillhaven::ui {

namespace {

constexpr int kMinListWidth = 300;
constexpr int kPanesMinHeight = 420;

}  // namespace

InboxView::InboxView(AppContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      context_(context),
      model_(context),
      heading_(InboxModel::title(), InboxModel::description(), &composeButton_),
      toolbar_(model_),
      loading_(InboxModel::loadingLabel()),
      ready_(Gtk::ORIENTATION_VERTICAL, 0),
      panes_(Gtk::ORIENTATION_HORIZONTAL, 12),
      list_(model_),
      reader_(model_) {
    installScreenStyles("inbox.css");
    set_hexpand(true);
    set_vexpand(true);

    // Heading with the compose button; address picker, unread switch and search; status line.
    setUpComposeButton();
    pack_start(heading_, Gtk::PACK_SHRINK);
    pack_start(toolbar_, Gtk::PACK_SHRINK);
    actions_.add("search", sigc::mem_fun(toolbar_, &InboxToolbar::focusSearch));
    // The keyboard's Inbox: j/k through the messages, o opens, r replies, u unread only, and
    // Escape from a field back to the list.
    actions_.add("next-message", [this] { list_.step(1); });
    actions_.add("previous-message", [this] { list_.step(-1); });
    actions_.add("open-message", [this] { list_.openFocused(); });
    actions_.add("focus-reply", [this] { reader_.focusReply(); });
    actions_.add("unread-only", [this] { model_.setUnreadOnly(!model_.unreadOnly()); });
    actions_.add("leave-field", [this] { list_.focusChosen(); });
    // After a reply is sent the focus is back in the list, on the same message.
    model_.signalReplySent().connect([this] { list_.focusChosen(); });
    status_.set_xalign(0);
    status_.set_line_wrap(true);
    addClass(status_, "qh-success");
    addClass(status_, "qh-inbox-status");
    setAccessible(status_, "", Atk::ROLE_STATUSBAR);
    status_.set_no_show_all(true);
    status_.signal_activate_link().connect(sigc::track_obj(
                                               [this](const Glib::ustring&) {
                                                   model_.openSent();
                                                   return true;
                                               },
                                               *this),
                                           false);
    pack_start(status_, Gtk::PACK_SHRINK);

    // Below them, one of: loading, the error, no mailbox yet, or the list and reader panes over
    // the pager.
    content_.add(loading_, "loading");
    setUpError();
    content_.add(error_, "error");
    content_.add(buildEmpty(), "empty");
    panes_.set_size_request(-1, kPanesMinHeight);
    panes_.set_vexpand(true);
    panes_.pack_start(list_, Gtk::PACK_SHRINK);
    panes_.pack_start(reader_, Gtk::PACK_EXPAND_WIDGET);
    ready_.pack_start(panes_, Gtk::PACK_EXPAND_WIDGET);
    ready_.pack_start(buildFooter(), Gtk::PACK_SHRINK);
    content_.add(ready_, "ready");
    content_.set_vexpand(true);
    pack_start(content_, Gtk::PACK_EXPAND_WIDGET);

    signal_size_allocate().connect(sigc::mem_fun(*this, &InboxView::onScreenAllocated), false);
    model_.signalChanged().connect(sigc::mem_fun(*this, &InboxView::render));
    model_.signalComposeRequested().connect(sigc::mem_fun(*this, &InboxView::openCompose));

    show_all_children();
    render();
    model_.start();
}

InboxView::~InboxView() = default;

void InboxView::setUpComposeButton() {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("mail-message-new-symbolic", Gtk::ICON_SIZE_BUTTON);
    box->pack_start(*icon, Gtk::PACK_SHRINK);
    box->pack_start(*Gtk::make_managed<Gtk::Label>(InboxModel::composeLabel()), Gtk::PACK_SHRINK);
    composeButton_.add(*box);
    addClass(composeButton_, "qh-primary");
    setAccessible(composeButton_, InboxModel::composeLabel());
    composeButton_.signal_clicked().connect(sigc::mem_fun(*this, &InboxView::openCompose));
}

void InboxView::setUpError() {
    error_.set_line_wrap(true);
    error_.set_justify(Gtk::JUSTIFY_CENTER);
    error_.set_halign(Gtk::ALIGN_CENTER);
    error_.set_valign(Gtk::ALIGN_CENTER);
    error_.set_selectable(true);
    addClass(error_, "qh-error");
    setAccessible(error_, "", Atk::ROLE_ALERT);
}

// No receiving address yet: an invitation to create a mailbox.
Gtk::Widget& InboxView::buildEmpty() {
    auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    empty->set_halign(Gtk::ALIGN_CENTER);
    empty->set_valign(Gtk::ALIGN_CENTER);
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
    empty->pack_start(*icon, Gtk::PACK_SHRINK);
    empty->pack_start(*heading, Gtk::PACK_SHRINK);
    empty->pack_start(*text, Gtk::PACK_SHRINK);
    empty->pack_start(*create, Gtk::PACK_SHRINK);
    return *empty;
}

// The pager across both panes.
Gtk::Widget& InboxView::buildFooter() {
    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    addClass(*footer, "qh-inbox-footer");
    addClass(pageLabel_, "qh-muted");
    // TRANSLATORS: the pager's buttons: the previous / next page of messages.
    previous_.set_label(_("Previous"));
    next_.set_label(_("Next"));
    previous_.signal_clicked().connect(sigc::mem_fun(model_, &InboxModel::previousPage));
    next_.signal_clicked().connect(sigc::mem_fun(model_, &InboxModel::nextPage));
    footer->pack_start(pageLabel_, Gtk::PACK_SHRINK);
    footer->pack_end(next_, Gtk::PACK_SHRINK);
    footer->pack_end(previous_, Gtk::PACK_SHRINK);
    return *footer;
}

void InboxView::render() {
    if (updating_) return;
    updating_ = true;
    toolbar_.render();

    showStatus();
    status_.set_visible(!model_.statusText().empty());

    const char* page = model_.loading() ? "loading" : model_.showError() ? "error" : model_.showEmpty() ? "empty" : "ready";
    error_.set_text(model_.errorText());
    error_.get_accessible()->set_name(model_.errorText());
    content_.set_visible_child(page);

    list_.render();
    reader_.render();
    pageLabel_.set_text(model_.pageText());
    previous_.set_sensitive(model_.previousEnabled());
    next_.set_sensitive(model_.nextEnabled());
    applyLayout();
    updating_ = false;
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
    if (list_.get_hexpand() != listExpands) list_.set_hexpand(listExpands);
    int currentWidth = 0, currentHeight = 0;
    list_.get_size_request(currentWidth, currentHeight);
    if (currentWidth != listRequest) list_.set_size_request(listRequest, -1);
    if (list_.get_visible() != listShown) list_.set_visible(listShown);
    if (reader_.get_visible() != readerShown) reader_.set_visible(readerShown);
    reader_.setBackShown(!wide_ && selected);
    gboolean expand = FALSE, fill = FALSE;
    guint padding = 0;
    GtkPackType pack = GTK_PACK_START;
    gtk_box_query_child_packing(panes_.gobj(), GTK_WIDGET(list_.gobj()), &expand, &fill, &padding, &pack);
    if (bool(expand) != listExpands)
        gtk_box_set_child_packing(panes_.gobj(), GTK_WIDGET(list_.gobj()), listExpands, listExpands, 0, GTK_PACK_START);
}

// The status line; after a send from the compose dialog its "Sent mail" is a link there. The text
// is the product's own, never the network's, so it may carry the link's markup.
void InboxView::showStatus() {
    const std::string& text = model_.statusText();
    // TRANSLATORS: the link inside "Your message was accepted … Check Sent mail for its send
    // status.": must be exactly the words used there.
    const std::string link = _("Sent mail");
    const auto at = text.find(link);
    if (model_.statusLeadsToSent() && at != std::string::npos)
        status_.set_markup(Glib::Markup::escape_text(text.substr(0, at)) + "<a href=\"" + std::string(routes::kSent) + "\">" +
                           link + "</a>" + Glib::Markup::escape_text(text.substr(at + link.size())));
    else
        status_.set_text(text);
    status_.get_accessible()->set_name(text);
}

void InboxView::openCompose() {
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (!window) return;
    if (!composeDialog_) composeDialog_ = std::make_unique<ComposeDialog>(*window, model_.compose());
    model_.composeOpened();
    composeDialog_->open();
}

}  // namespace quillhaven::ui
