#include "ui/frame/notification_centre_view.hpp"

#include <gdkmm/frameclock.h>
#include <gdkmm/general.h>
#include <gtkmm/grid.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "ui/common/widgets.hpp"

namespace quillhaven::ui {

namespace {

constexpr int kRem = 16;
constexpr int kPanelWidth = 24 * kRem;
constexpr int kWindowMargin = kRem + kRem / 2;  // 1.5 rem
constexpr int kBodyMaxHeight = 420;

// One line of text from the network: plain text, clipped at the end.
Gtk::Label* lineLabel(const std::string& text, const char* cssClass) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_single_line_mode(true);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_max_width_chars(1);  // let the panel width decide, not the text
    label->set_hexpand(true);
    addClass(*label, cssClass);
    return label;
}

}  // namespace

SpinningLogo::SpinningLogo(int size) : size_(size) {
    set_size_request(size, size);
    try {
        logo_ = packagedImage("logo.png", size, size);
    } catch (const Glib::Error& e) {
        g_warning("logo not available: %s", e.what().c_str());
    }
}

void SpinningLogo::setSpinning(bool spinning) {
    if (spinning == spinning_) return;
    spinning_ = spinning;
    updateTick();
    if (!spinning) {
        angle_ = 0;
        queue_draw();
    }
}

void SpinningLogo::updateTick() {
    const bool turning = spinning_ && get_mapped();
    if (turning == (tick_ != 0)) return;
    if (turning) {
        lastFrame_ = 0;
        tick_ = add_tick_callback(sigc::mem_fun(*this, &SpinningLogo::onTick));
    } else {
        remove_tick_callback(tick_);
        tick_ = 0;
    }
}

bool SpinningLogo::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (lastFrame_ != 0) angle_ = std::fmod(angle_ + double(now - lastFrame_) / 1e6 * 2 * M_PI, 2 * M_PI);  // one turn a second
    lastFrame_ = now;
    queue_draw();
    return true;
}

void SpinningLogo::on_map() {
    Gtk::DrawingArea::on_map();
    updateTick();
}

void SpinningLogo::on_unmap() {
    Gtk::DrawingArea::on_unmap();
    updateTick();
}

bool SpinningLogo::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    if (!logo_) return false;
    const double w = get_allocated_width(), h = get_allocated_height();
    cr->translate(w / 2, h / 2);
    cr->rotate(angle_);
    // The logo is round: clip to a circle so its corners never show while it turns.
    cr->arc(0, 0, size_ / 2.0, 0, 2 * M_PI);
    cr->clip();
    Gdk::Cairo::set_source_pixbuf(cr, logo_, -size_ / 2.0, -size_ / 2.0);
    cr->paint();
    return true;
}

NotificationCentreView::NotificationCentreView(AppContext& context)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), model_(context) {
    addClass(*this, "qh-notification-centre");
    refreshAction_ = actions_.add("refresh", sigc::mem_fun(model_, &NotificationCentreModel::refresh));

    bellIcon_.set_from_icon_name("preferences-system-notifications-symbolic", Gtk::ICON_SIZE_BUTTON);
    // Room at the top right for the badge, so it sits on the bell's corner instead of over it.
    bellIcon_.set_margin_top(6);
    bellIcon_.set_margin_end(9);
    bellIcon_.set_margin_start(3);
    badge_.set_halign(Gtk::ALIGN_END);
    badge_.set_valign(Gtk::ALIGN_START);
    badge_.set_no_show_all(true);
    addClass(badge_, "qh-badge");
    bellOverlay_.add(bellIcon_);
    bellOverlay_.add_overlay(badge_);
    bellOverlay_.set_overlay_pass_through(badge_, true);
    bell_.remove();  // the default arrow
    bell_.add(bellOverlay_);
    bell_.set_relief(Gtk::RELIEF_NONE);
    bell_.set_valign(Gtk::ALIGN_CENTER);
    bell_.set_direction(Gtk::ARROW_DOWN);
    addClass(bell_, "qh-notification-bell");
    bell_.signal_toggled().connect(sigc::mem_fun(*this, &NotificationCentreView::onBellToggled));
    pack_start(bell_, Gtk::PACK_SHRINK);

    buildPanel();
    popover_.set_relative_to(bell_);
    popover_.set_position(Gtk::POS_BOTTOM);
    popover_.add(panel_);
    bell_.set_popover(popover_);

    changed_ = model_.signalChanged().connect(sigc::mem_fun(*this, &NotificationCentreView::render));
    render();
    show_all();
    model_.start();
}

NotificationCentreView::~NotificationCentreView() { changed_.disconnect(); }

void NotificationCentreView::buildPanel() {
    addClass(panel_, "qh-notification-panel");
    panel_.set_border_width(8);
    panel_.set_spacing(6);

    auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* headings = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    title_.set_text(NotificationCentreModel::panelTitle());
    title_.set_xalign(0);
    addClass(title_, "qh-notification-title");
    subtitle_.set_xalign(0);
    addClass(subtitle_, "qh-muted");
    headings->pack_start(title_, Gtk::PACK_SHRINK);
    headings->pack_start(subtitle_, Gtk::PACK_SHRINK);
    head->pack_start(*headings, Gtk::PACK_EXPAND_WIDGET);

    refreshIcon_.set_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
    refreshFace_.add(refreshIcon_, "idle");
    refreshFace_.add(refreshLogo_, "busy");
    refresh_.add(refreshFace_);
    refresh_.set_relief(Gtk::RELIEF_NONE);
    refresh_.set_valign(Gtk::ALIGN_CENTER);
    setAccessible(refresh_, NotificationCentreModel::refreshLabel());
    refresh_.set_tooltip_text(NotificationCentreModel::refreshLabel());
    setActionName(refresh_, "win.refresh");
    head->pack_end(refresh_, Gtk::PACK_SHRINK);
    panel_.pack_start(*head, Gtk::PACK_SHRINK);
    panel_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

    checking_.set_text(NotificationCentreModel::checkingText());
    checking_.set_xalign(0);
    addClass(checking_, "qh-muted");
    setAccessible(checking_, NotificationCentreModel::checkingText(), Atk::ROLE_STATUSBAR);

    error_.set_xalign(0);
    error_.set_line_wrap(true);
    error_.set_max_width_chars(1);
    addClass(error_, "qh-error");
    setAccessible(error_, "", Atk::ROLE_ALERT);

    addClass(empty_, "qh-notification-empty");
    empty_.set_spacing(6);
    empty_.set_border_width(12);
    auto* emptyIcon = Gtk::make_managed<Gtk::Image>();
    emptyIcon->set_from_icon_name("mail-read-symbolic", Gtk::ICON_SIZE_DND);
    auto* emptyText = Gtk::make_managed<Gtk::Label>(NotificationCentreModel::emptyText());
    addClass(*emptyText, "qh-muted");
    empty_.pack_start(*emptyIcon, Gtk::PACK_SHRINK);
    empty_.pack_start(*emptyText, Gtk::PACK_SHRINK);

    entries_.set_spacing(2);
    body_.set_spacing(6);
    body_.pack_start(checking_, Gtk::PACK_SHRINK);
    body_.pack_start(error_, Gtk::PACK_SHRINK);
    body_.pack_start(empty_, Gtk::PACK_SHRINK);
    body_.pack_start(entries_, Gtk::PACK_SHRINK);
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_.set_propagate_natural_height(true);
    scroller_.set_max_content_height(kBodyMaxHeight);
    scroller_.add(body_);
    panel_.pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

    panel_.pack_start(footerSeparator_, Gtk::PACK_SHRINK);
    openInbox_.set_label(NotificationCentreModel::openInboxLabel());
    openInbox_.set_relief(Gtk::RELIEF_NONE);
    openInbox_.signal_clicked().connect([this] {
        close();
        model_.openInbox();
    });
    panel_.pack_start(openInbox_, Gtk::PACK_SHRINK);
    panel_.show_all();
    // Shown or hidden by render() alone: a show_all() of an enclosing window must not undo that.
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&checking_, &error_, &empty_, &entries_,
                                                              &footerSeparator_, &openInbox_})
        w->set_no_show_all(true);
}

void NotificationCentreView::render() {
    setAccessible(bell_, model_.bellAccessibleLabel());
    badge_.set_text(model_.badgeText());
    badge_.set_visible(model_.showBadge());

    subtitle_.set_text(model_.panelSubtitle());
    refreshAction_->set_enabled(model_.refreshEnabled());
    refreshFace_.set_visible_child(model_.busy() ? "busy" : "idle");
    refreshLogo_.setSpinning(model_.busy());

    checking_.set_visible(model_.showChecking());
    error_.set_text(model_.errorText());
    setAccessible(error_, model_.errorText());
    error_.set_visible(model_.showError());
    empty_.set_visible(model_.showEmpty());
    footerSeparator_.set_visible(model_.showOpenInbox());
    openInbox_.set_visible(model_.showOpenInbox());
    renderEntries();
    fitBody();
}

void NotificationCentreView::fitBody() {
    // As tall as the content up to a limit, then scrolling; without this a scrolled window may be
    // given no more than its minimum.
    int minimum = 0, natural = 0;
    body_.get_preferred_height(minimum, natural);
    scroller_.set_min_content_height(std::min(natural, kBodyMaxHeight));
}

void NotificationCentreView::renderEntries() {
    for (Gtk::Widget* child : entries_.get_children()) delete child;  // managed: deleting removes it
    entries_.set_visible(model_.showEntries());
    if (!model_.showEntries()) return;
    const auto now = std::chrono::system_clock::now();
    for (const NotificationEntry& entry : model_.entries()) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_relief(Gtk::RELIEF_NONE);
        addClass(*button, "qh-notification-entry");
        setAccessible(*button, entry.subjectText() + ", " + entry.senderText());

        auto* grid = Gtk::make_managed<Gtk::Grid>();
        grid->set_column_spacing(8);
        grid->set_row_spacing(2);
        auto* dot = Gtk::make_managed<Gtk::Box>();
        dot->set_valign(Gtk::ALIGN_CENTER);
        dot->set_halign(Gtk::ALIGN_CENTER);
        addClass(*dot, "qh-unread-dot");
        grid->attach(*dot, 0, 0);

        auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        top->pack_start(*lineLabel(entry.senderText(), "qh-notification-sender"), Gtk::PACK_EXPAND_WIDGET);
        auto* time = Gtk::make_managed<Gtk::Label>(entry.timeText(now));
        time->set_single_line_mode(true);
        addClass(*time, "qh-notification-time");
        addClass(*time, "qh-muted");
        top->pack_end(*time, Gtk::PACK_SHRINK);
        grid->attach(*top, 1, 0);
        grid->attach(*lineLabel(entry.subjectText(), "qh-notification-subject"), 1, 1);
        auto* preview = lineLabel(entry.previewText(), "qh-notification-preview");
        addClass(*preview, "qh-muted");
        grid->attach(*preview, 1, 2);
        auto* to = lineLabel(entry.recipientText(), "qh-notification-to");
        addClass(*to, "qh-muted");
        grid->attach(*to, 1, 3);
        button->add(*grid);

        // The entry is copied: the model's list may change before the click is handled.
        button->signal_clicked().connect([this, entry] {
            close();
            model_.choose(entry);
        });
        entries_.pack_start(*button, Gtk::PACK_SHRINK);
        button->show_all();
    }
}

void NotificationCentreView::onBellToggled() {
    if (!bell_.get_active()) return;
    // As wide as the smaller of 24 rem and the window less 1.5 rem.
    int width = kPanelWidth;
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()); window && window->get_realized())
        width = std::max(1, std::min(kPanelWidth, window->get_width() - kWindowMargin));
    panel_.set_size_request(width, -1);
    renderEntries();  // fresh "… ago" texts
    fitBody();
}

void NotificationCentreView::close() { popover_.popdown(); }

}  // namespace quillhaven::ui
