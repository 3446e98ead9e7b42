#include "ui/frame/frame_view.hpp"

#include <gdkmm/general.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/viewport.h>
#include <gtkmm/window.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/common/widgets.hpp"
#include "ui/core/preferences.hpp"
#include "ui/core/router.hpp"
#include "ui/frame/nav.hpp"

#include "ui/frame/notification_centre_view.hpp"

namespace quillhaven::ui {

namespace {

constexpr int kRem = 16;
constexpr int kSidebarWidth = 16 * kRem;
constexpr int kStripWidth = 3 * kRem;
constexpr int kPanelWidth = 18 * kRem;
constexpr int kBranchMenuWidth = 13 * kRem;
constexpr int kAccountMenuWidth = 15 * kRem;

Gtk::Image* makeIcon(std::string_view name, std::string_view fallback = {}) {
    const auto theme = Gtk::IconTheme::get_default();
    std::string chosen(name);
    if (!fallback.empty() && theme && !theme->has_icon(chosen)) chosen = std::string(fallback);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(chosen, Gtk::ICON_SIZE_BUTTON);
    return image;
}

// The logo as a circle.
Glib::RefPtr<Gdk::Pixbuf> roundLogo(int size) {
    auto logo = packagedImage("logo.png", size, size);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, size, size);
    auto cr = Cairo::Context::create(surface);
    cr->arc(size / 2.0, size / 2.0, size / 2.0, 0, 2 * M_PI);
    cr->clip();
    Gdk::Cairo::set_source_pixbuf(cr, logo, 0, 0);
    cr->paint();
    return Gdk::Pixbuf::create(surface, 0, 0, size, size);
}

// A flat button whose content is an optional icon and a label, as the sidebar and menus use.
Gtk::Button* makeRowButton(const std::string& label, Gtk::Image* icon, Atk::Role role = Atk::ROLE_PUSH_BUTTON) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_relief(Gtk::RELIEF_NONE);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    if (icon) box->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* text = Gtk::make_managed<Gtk::Label>(label);
    text->set_xalign(0);
    text->set_ellipsize(Pango::ELLIPSIZE_END);
    box->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    button->add(*box);
    setAccessible(*button, label, role);
    return button;
}

// A round avatar with the initials and a small green dot at its lower right.
Gtk::Widget* makeAvatar(Gtk::Label& initials, bool large) {
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    addClass(initials, "qh-avatar");
    if (large) addClass(initials, "qh-avatar-large");
    initials.set_halign(Gtk::ALIGN_CENTER);
    initials.set_valign(Gtk::ALIGN_CENTER);
    overlay->add(initials);
    auto* dot = Gtk::make_managed<Gtk::Box>();
    addClass(*dot, "qh-avatar-dot");
    dot->set_halign(Gtk::ALIGN_END);
    dot->set_valign(Gtk::ALIGN_END);
    overlay->add_overlay(*dot);
    overlay->set_overlay_pass_through(*dot, true);
    overlay->set_halign(Gtk::ALIGN_CENTER);
    overlay->set_valign(Gtk::ALIGN_CENTER);
    return overlay;
}

}  // namespace

// One rendering of the sidebar: the full sidebar (docked or in the panel) or the icon strip.
// Built once; refresh() re-marks what is active and open, so a button that was just activated is
// never destroyed under its own handler.
class SidebarPane : public Gtk::Box {
public:
    SidebarPane(FrameModel& model, bool strip) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2), model_(model), strip_(strip) {
        addClass(*this, "qh-sidebar");
        addClass(*this, strip ? "qh-sidebar-strip" : "qh-sidebar-full");
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        list_.set_margin_start(strip ? 4 : 8);
        list_.set_margin_end(strip ? 4 : 8);
        list_.set_margin_bottom(12);

        buildHead();
        pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
        buildCompose();
        for (const nav::NavGroup& group : nav::navigation()) buildGroup(group);
        scroller_.add(list_);
        pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
        refresh();
    }

    // Keyboard focus to the head, the first control of the pane.
    void focusFirst() { head_->grab_focus(); }

    void refresh() {
        const Route& route = model_.route();
        updating_ = true;
        for (const Entry& entry : entries_) {
            const bool active = entry.branch  ? nav::isBranchActive(*entry.branch, route)
                                : entry.child ? nav::isChildActive(entry.target, route)
                                              : nav::isItemActive(entry.target, route);
            setClass(*entry.widget, "qh-nav-active", active);
        }
        for (const Branch& branch : branches_) {
            const bool open = model_.isBranchOpen(branch.label);
            branch.toggle->set_active(open);
            branch.revealer->set_reveal_child(open);
            branch.arrow->set_from_icon_name(open ? "pan-down-symbolic" : "pan-end-symbolic", Gtk::ICON_SIZE_BUTTON);
        }
        updating_ = false;
    }

private:
    struct Entry {
        Gtk::Widget* widget;
        std::string target;
        bool child = false;
        const nav::NavItem* branch = nullptr;
    };
    struct Branch {
        std::string label;
        Gtk::ToggleButton* toggle;
        Gtk::Revealer* revealer;
        Gtk::Image* arrow;
    };

    void buildHead() {
        auto* head = head_ = Gtk::make_managed<Gtk::Button>();
        head->set_relief(Gtk::RELIEF_NONE);
        addClass(*head, "qh-sidebar-head");
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
        box->pack_start(*Gtk::make_managed<Gtk::Image>(roundLogo(strip_ ? 28 : 36)), Gtk::PACK_SHRINK);
        if (!strip_) {
            auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
            texts->set_valign(Gtk::ALIGN_CENTER);
            auto* name = Gtk::make_managed<Gtk::Label>("Quillhaven");
            name->set_xalign(0);
            addClass(*name, "qh-sidebar-name");
            auto* tagline = Gtk::make_managed<Gtk::Label>("Email workspace");
            tagline->set_xalign(0);
            addClass(*tagline, "qh-sidebar-tagline");
            addClass(*tagline, "qh-muted");
            texts->pack_start(*name, Gtk::PACK_SHRINK);
            texts->pack_start(*tagline, Gtk::PACK_SHRINK);
            box->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
        } else {
            box->set_halign(Gtk::ALIGN_CENTER);
            head->set_tooltip_text("Quillhaven");
        }
        head->add(*box);
        setAccessible(*head, "Quillhaven", Atk::ROLE_LINK);
        head->set_margin_top(8);
        head->set_margin_bottom(8);
        head->set_margin_start(strip_ ? 4 : 8);
        head->set_margin_end(strip_ ? 4 : 8);
        head->signal_clicked().connect([this] { model_.open(FrameModel::kInboxPath); });
        pack_start(*head, Gtk::PACK_SHRINK);
    }

    void buildCompose() {
        Gtk::Button* compose = nullptr;
        if (strip_) {
            compose = Gtk::make_managed<Gtk::Button>();
            compose->add(*makeIcon("document-edit-symbolic"));
            compose->set_tooltip_text("Compose email");
            setAccessible(*compose, "Compose email", Atk::ROLE_LINK);
        } else {
            compose = Gtk::make_managed<Gtk::Button>();
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
            box->set_halign(Gtk::ALIGN_CENTER);
            box->pack_start(*makeIcon("document-edit-symbolic"), Gtk::PACK_SHRINK);
            box->pack_start(*Gtk::make_managed<Gtk::Label>("Compose email"), Gtk::PACK_SHRINK);
            compose->add(*box);
            setAccessible(*compose, "Compose email", Atk::ROLE_LINK);
        }
        addClass(*compose, "qh-compose");
        addClass(*compose, "suggested-action");
        addClass(*compose, "qh-primary");
        compose->set_margin_top(12);
        compose->set_margin_bottom(4);
        compose->set_margin_start(strip_ ? 4 : 12);
        compose->set_margin_end(strip_ ? 4 : 12);
        compose->signal_clicked().connect([this] { model_.compose(); });
        pack_start(*compose, Gtk::PACK_SHRINK);
    }

    void buildGroup(const nav::NavGroup& group) {
        if (strip_) {
            auto* gap = Gtk::make_managed<Gtk::Separator>();
            gap->set_margin_top(6);
            gap->set_margin_bottom(6);
            gap->set_margin_start(8);
            gap->set_margin_end(8);
            list_.pack_start(*gap, Gtk::PACK_SHRINK);
        } else {
            // Shown in capitals; read out as written.
            auto* heading = Gtk::make_managed<Gtk::Label>(Glib::ustring(std::string(group.label)).uppercase());
            heading->set_xalign(0);
            addClass(*heading, "qh-nav-group");
            addClass(*heading, "qh-muted");
            setAccessible(*heading, std::string(group.label), Atk::ROLE_HEADING);
            list_.pack_start(*heading, Gtk::PACK_SHRINK);
        }
        for (const nav::NavItem& item : group.items) {
            if (item.isBranch())
                strip_ ? buildStripBranch(item) : buildBranch(item);
            else
                buildItem(item);
        }
    }

    void buildItem(const nav::NavItem& item) {
        const std::string label(item.label);
        Gtk::Button* button = nullptr;
        if (strip_) {
            button = Gtk::make_managed<Gtk::Button>();
            button->set_relief(Gtk::RELIEF_NONE);
            button->add(*makeIcon(item.icon, item.fallbackIcon));
            button->set_tooltip_text(label);
            setAccessible(*button, label, Atk::ROLE_LINK);
        } else {
            button = makeRowButton(label, makeIcon(item.icon, item.fallbackIcon), Atk::ROLE_LINK);
        }
        addClass(*button, "qh-nav-item");
        const std::string target(item.target);
        button->signal_clicked().connect([this, target] { model_.open(target); });
        list_.pack_start(*button, Gtk::PACK_SHRINK);
        entries_.push_back({button, target});
    }

    // The full sidebar's collapsible branch.
    void buildBranch(const nav::NavItem& item) {
        const std::string label(item.label);
        auto* toggle = Gtk::make_managed<Gtk::ToggleButton>();
        toggle->set_relief(Gtk::RELIEF_NONE);
        addClass(*toggle, "qh-nav-item");
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
        box->pack_start(*makeIcon(item.icon, item.fallbackIcon), Gtk::PACK_SHRINK);
        auto* text = Gtk::make_managed<Gtk::Label>(label);
        text->set_xalign(0);
        box->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
        auto* arrow = makeIcon("pan-end-symbolic");
        box->pack_end(*arrow, Gtk::PACK_SHRINK);
        toggle->add(*box);
        setAccessible(*toggle, label);
        toggle->signal_toggled().connect([this, toggle, label] {
            if (!updating_) model_.setBranchOpen(label, toggle->get_active());
        });
        list_.pack_start(*toggle, Gtk::PACK_SHRINK);
        entries_.push_back({toggle, {}, false, &item});

        auto* revealer = Gtk::make_managed<Gtk::Revealer>();
        revealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
        auto* children = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
        addClass(*children, "qh-nav-children");
        for (const nav::NavChild& child : item.children) {
            const std::string target(child.target);
            auto* button = makeRowButton(std::string(child.label), nullptr, Atk::ROLE_LINK);
            addClass(*button, "qh-nav-item");
            button->signal_clicked().connect([this, target] { model_.open(target); });
            children->pack_start(*button, Gtk::PACK_SHRINK);
            entries_.push_back({button, target, true});
        }
        revealer->add(*children);
        list_.pack_start(*revealer, Gtk::PACK_SHRINK);
        branches_.push_back({label, toggle, revealer, arrow});
    }

    // The icon strip's branch: a button with a menu to its right.
    void buildStripBranch(const nav::NavItem& item) {
        const std::string label(item.label);
        auto* button = Gtk::make_managed<Gtk::MenuButton>();
        button->set_relief(Gtk::RELIEF_NONE);
        button->remove();  // the default arrow image
        button->add(*makeIcon(item.icon, item.fallbackIcon));
        button->set_tooltip_text(label);
        setAccessible(*button, label);
        addClass(*button, "qh-nav-item");

        auto* popover = Gtk::make_managed<Gtk::Popover>(*button);
        auto* menu = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
        menu->set_size_request(kBranchMenuWidth, -1);
        addClass(*menu, "qh-account-menu");
        auto* title = Gtk::make_managed<Gtk::Label>(label);
        title->set_xalign(0);
        addClass(*title, "qh-menu-title");
        menu->pack_start(*title, Gtk::PACK_SHRINK);
        menu->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
        for (const nav::NavChild& child : item.children) {
            const std::string target(child.target);
            auto* row = makeRowButton(std::string(child.label), nullptr, Atk::ROLE_LINK);
            addClass(*row, "qh-nav-item");
            row->signal_clicked().connect([this, popover, target] {
                popover->popdown();
                model_.open(target);
            });
            menu->pack_start(*row, Gtk::PACK_SHRINK);
            entries_.push_back({row, target, true});
        }
        menu->show_all();
        popover->add(*menu);
        button->set_popover(*popover);
        // set_popover points it down; with custom content set_direction would not move it back.
        popover->set_position(Gtk::POS_RIGHT);
        list_.pack_start(*button, Gtk::PACK_SHRINK);
        entries_.push_back({button, {}, false, &item});
    }

    FrameModel& model_;
    const bool strip_;
    Gtk::Button* head_ = nullptr;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 2};
    std::vector<Entry> entries_;
    std::vector<Branch> branches_;
    bool updating_ = false;
};

FrameView::FrameView(AppContext& context, AnalyticsTracker& analytics)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      model_(context, analytics),
      preferences_(context.preferences),
      row_(Gtk::ORIENTATION_HORIZONTAL),
      column_(Gtk::ORIENTATION_VERTICAL),
      header_(Gtk::ORIENTATION_HORIZONTAL, 8),
      content_(Gtk::ORIENTATION_VERTICAL),
      toTop_(scroller_) {
    installScreenStyles("frame.css");
    addClass(*this, "qh-frame");

    // Skip link: first in the focus order, seen only while it has keyboard focus.
    skip_.set_label("Skip to content");
    addClass(skip_, "qh-skip-link");
    skip_.set_halign(Gtk::ALIGN_START);
    skip_.set_valign(Gtk::ALIGN_START);
    setAccessible(skip_, "Skip to content", Atk::ROLE_LINK);
    skip_.signal_clicked().connect(sigc::mem_fun(*this, &FrameView::skipToContent));
    skip_.signal_focus_in_event().connect([this](GdkEventFocus*) {
        updateSkipLink();
        return false;
    });
    skip_.signal_focus_out_event().connect([this](GdkEventFocus*) {
        updateSkipLink();
        return false;
    });

    // Docked sidebar: the full sidebar or the icon strip.
    full_ = Gtk::make_managed<SidebarPane>(model_, false);
    full_->set_size_request(kSidebarWidth, -1);
    strip_ = Gtk::make_managed<SidebarPane>(model_, true);
    strip_->set_size_request(kStripWidth, -1);
    docked_.pack_start(*full_, Gtk::PACK_SHRINK);
    docked_.pack_start(*strip_, Gtk::PACK_SHRINK);
    full_->set_no_show_all(true);
    strip_->set_no_show_all(true);
    full_->show_all_children();
    strip_->show_all_children();

    buildHeader(context);

    // Main area: the screen scrolls under the fixed header.
    scroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    scroller_.set_can_focus(true);
    scroller_.set_hexpand(true);
    scroller_.set_vexpand(true);
    content_.set_margin_top(24);
    content_.set_margin_bottom(24);
    content_.set_margin_start(24);
    content_.set_margin_end(24);
    scroller_.add(content_);
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(scroller_.get_child()))
        viewport->set_shadow_type(Gtk::SHADOW_NONE);
    main_.add(scroller_);
    main_.add_overlay(toTop_);

    column_.pack_start(header_, Gtk::PACK_SHRINK);
    column_.pack_start(main_, Gtk::PACK_EXPAND_WIDGET);
    row_.pack_start(docked_, Gtk::PACK_SHRINK);
    row_.pack_start(column_, Gtk::PACK_EXPAND_WIDGET);

    // Slide-over panel for narrow windows, over a backdrop that closes it when clicked.
    addClass(backdrop_, "qh-frame-backdrop");
    backdrop_.set_no_show_all(true);
    backdrop_.add_events(Gdk::BUTTON_PRESS_MASK);
    backdrop_.signal_button_press_event().connect([this](GdkEventButton*) {
        model_.closePanel();
        return true;
    });
    panelPane_ = Gtk::make_managed<SidebarPane>(model_, false);
    panelPane_->set_size_request(kPanelWidth, -1);
    addClass(*panelPane_, "qh-frame-panel");
    panel_.add(*panelPane_);
    panel_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_RIGHT);
    panel_.set_halign(Gtk::ALIGN_START);
    panel_.set_valign(Gtk::ALIGN_FILL);

    root_.add(row_);
    root_.add_overlay(backdrop_);
    root_.add_overlay(panel_);
    root_.add_overlay(skip_);
    // Tab order follows the children's centres: the skip link at the top left comes first.
    root_.set_overlay_pass_through(skip_, true);
    pack_start(root_, Gtk::PACK_EXPAND_WIDGET);
    show_all_children();
    skip_.set_opacity(0.0);

    model_.signalChanged().connect(sigc::mem_fun(*this, &FrameView::render));
    preferences_.signalChanged().connect(sigc::mem_fun(*this, &FrameView::renderTheme));
    render();
    renderTheme();
}

FrameView::~FrameView() {
    windowKey_.disconnect();
    focusVisible_.disconnect();
    modeCheck_.disconnect();
}

void FrameView::buildHeader(AppContext& context) {
    addClass(header_, "qh-frame-header");

    toggle_.set_relief(Gtk::RELIEF_NONE);
    toggle_.add(*makeIcon("sidebar-show-symbolic"));
    toggle_.set_tooltip_text("Toggle sidebar");
    setAccessible(toggle_, "Toggle sidebar");
    toggle_.set_valign(Gtk::ALIGN_CENTER);
    toggle_.signal_clicked().connect([this] { model_.toggleSidebar(); });
    header_.pack_start(toggle_, Gtk::PACK_SHRINK);

    auto* bar = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL);
    bar->set_margin_top(18);
    bar->set_margin_bottom(18);
    header_.pack_start(*bar, Gtk::PACK_SHRINK);

    auto* home = Gtk::make_managed<Gtk::Button>("Quillhaven");
    home->set_relief(Gtk::RELIEF_NONE);
    home->set_valign(Gtk::ALIGN_CENTER);
    addClass(*home, "qh-muted");
    setAccessible(*home, "Quillhaven", Atk::ROLE_LINK);
    home->signal_clicked().connect([this] { model_.open(FrameModel::kInboxPath); });
    header_.pack_start(*home, Gtk::PACK_SHRINK);
    auto* chevron = Gtk::make_managed<Gtk::Label>("›");
    addClass(*chevron, "qh-muted");
    header_.pack_start(*chevron, Gtk::PACK_SHRINK);
    title_.set_ellipsize(Pango::ELLIPSIZE_END);
    title_.set_margin_start(6);
    addClass(title_, "qh-breadcrumb-title");
    header_.pack_start(title_, Gtk::PACK_SHRINK);

    account_.set_relief(Gtk::RELIEF_NONE);
    account_.set_valign(Gtk::ALIGN_CENTER);
    account_.remove();  // the default arrow image
    account_.add(*makeAvatar(avatarInitials_, false));
    addClass(account_, "qh-account-button");
    setAccessible(account_, "Account menu");
    account_.set_direction(Gtk::ARROW_DOWN);
    account_.set_popover(*buildAccountMenu());
    header_.pack_end(account_, Gtk::PACK_SHRINK);

    auto* bell = Gtk::make_managed<NotificationCentreView>(context);
    bell->set_valign(Gtk::ALIGN_CENTER);
    header_.pack_end(*bell, Gtk::PACK_SHRINK);

    theme_.set_relief(Gtk::RELIEF_NONE);
    theme_.set_valign(Gtk::ALIGN_CENTER);
    theme_.add(themeIcon_);
    theme_.set_tooltip_text("Toggle theme");
    setAccessible(theme_, "Toggle theme");
    theme_.signal_clicked().connect([this] { preferences_.toggleTheme(); });
    header_.pack_end(theme_, Gtk::PACK_SHRINK);
}

Gtk::Popover* FrameView::buildAccountMenu() {
    auto* popover = Gtk::make_managed<Gtk::Popover>(account_);
    popover->set_position(Gtk::POS_BOTTOM);
    auto* menu = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    menu->set_size_request(kAccountMenuWidth, -1);
    addClass(*menu, "qh-account-menu");

    auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    head->set_margin_top(4);
    head->set_margin_bottom(6);
    head->set_margin_start(6);
    head->set_margin_end(6);
    head->pack_start(*makeAvatar(menuInitials_, true), Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->set_valign(Gtk::ALIGN_CENTER);
    menuName_.set_xalign(0);
    menuName_.set_ellipsize(Pango::ELLIPSIZE_END);
    addClass(menuName_, "qh-breadcrumb-title");
    menuContact_.set_xalign(0);
    menuContact_.set_ellipsize(Pango::ELLIPSIZE_END);
    addClass(menuContact_, "qh-muted");
    texts->pack_start(menuName_, Gtk::PACK_SHRINK);
    texts->pack_start(menuContact_, Gtk::PACK_SHRINK);
    head->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    menu->pack_start(*head, Gtk::PACK_SHRINK);
    menu->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

    auto* settings = makeRowButton("Account settings", makeIcon("avatar-default-symbolic"), Atk::ROLE_LINK);
    settings->signal_clicked().connect([this, popover] {
        popover->popdown();
        model_.open("/apps/account");
    });
    auto* domains = makeRowButton("Domains", makeIcon("emblem-system-symbolic"), Atk::ROLE_LINK);
    domains->signal_clicked().connect([this, popover] {
        popover->popdown();
        model_.open("/apps/domains");
    });
    menu->pack_start(*settings, Gtk::PACK_SHRINK);
    menu->pack_start(*domains, Gtk::PACK_SHRINK);
    menu->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

    auto* signOut = makeRowButton("Sign out", makeIcon("system-log-out-symbolic"));
    addClass(*signOut, "qh-error");
    addClass(*signOut, "qh-sign-out");
    signOut->signal_clicked().connect([this, popover] {
        popover->popdown();
        model_.signOut();
    });
    menu->pack_start(*signOut, Gtk::PACK_SHRINK);
    menu->show_all();
    popover->add(*menu);
    return popover;
}

void FrameView::setContent(Gtk::Widget& screen) {
    for (Gtk::Widget* old : content_.get_children()) content_.remove(*old);
    content_.pack_start(screen, Gtk::PACK_EXPAND_WIDGET);
    screen.show();
    // A new screen starts at its top.
    scroller_.get_vadjustment()->set_value(0);
}

bool FrameView::dockedSidebarShown() const { return docked_.get_visible() && docked_.get_mapped(); }

bool FrameView::panelShown() const { return panel_.get_reveal_child(); }

void FrameView::render() {
    const bool docked = model_.docked();
    docked_.set_visible(docked);
    full_->set_visible(model_.sidebarExpanded());
    strip_->set_visible(!model_.sidebarExpanded());

    const bool panel = !docked && model_.panelOpen();
    backdrop_.set_visible(panel);
    panel_.set_reveal_child(panel);
    if (panel && !panelWasShown_) {
        panelPane_->focusFirst();
    } else if (!panel && panelWasShown_) {
        // Focus left inside the closed panel would be lost: give it back to the toggle.
        if (auto* top = dynamic_cast<Gtk::Window*>(get_toplevel()))
            if (Gtk::Widget* focus = top->get_focus(); focus && focus->is_ancestor(*panelPane_)) toggle_.grab_focus();
    }
    panelWasShown_ = panel;

    title_.set_text(model_.title());
    full_->refresh();
    strip_->refresh();
    panelPane_->refresh();

    const std::string initials = model_.initials();
    avatarInitials_.set_text(initials);
    menuInitials_.set_text(initials);
    menuName_.set_text(model_.displayName());
    menuContact_.set_text(model_.contactLine());
    menuContact_.set_visible(!model_.contactLine().empty());
}

void FrameView::renderTheme() {
    const bool dark = preferences_.theme() == "dark";
    themeIcon_.set_from_icon_name(dark ? "weather-clear-symbolic" : "weather-clear-night-symbolic",
                                  Gtk::ICON_SIZE_BUTTON);
}

void FrameView::updateSkipLink() {
    auto* top = dynamic_cast<Gtk::Window*>(get_toplevel());
    const bool shown = skip_.has_focus() && top && top->get_focus_visible();
    skip_.set_opacity(shown ? 1.0 : 0.0);
    root_.set_overlay_pass_through(skip_, !shown);
}

void FrameView::skipToContent() {
    if (!scroller_.child_focus(Gtk::DIR_TAB_FORWARD)) scroller_.grab_focus();
}

void FrameView::on_size_allocate(Gtk::Allocation& allocation) {
    Gtk::Box::on_size_allocate(allocation);
    const bool wantDocked = allocation.get_width() >= FrameModel::kDockedMinWidth;
    if (wantDocked == model_.docked() || modeCheck_.connected()) return;
    // Changing the layout inside an allocation would re-enter it: switch once this pass is done.
    modeCheck_ = Glib::signal_idle().connect([this] {
        model_.setWindowWidth(get_allocated_width());
        return false;
    });
}

void FrameView::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
    Gtk::Box::on_hierarchy_changed(previousToplevel);
    windowKey_.disconnect();
    focusVisible_.disconnect();
    auto* top = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (!top || !get_toplevel()->get_is_toplevel()) return;
    windowKey_ = top->signal_key_press_event().connect(sigc::mem_fun(*this, &FrameView::onWindowKey), false);
    focusVisible_ =
        top->property_focus_visible().signal_changed().connect(sigc::mem_fun(*this, &FrameView::updateSkipLink));
}

bool FrameView::onWindowKey(GdkEventKey* event) {
    const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
    const bool commandKey = mods == GDK_CONTROL_MASK || mods == GDK_META_MASK || mods == GDK_SUPER_MASK;
    if (commandKey && (event->keyval == GDK_KEY_b || event->keyval == GDK_KEY_B)) {
        model_.toggleSidebar();
        return true;
    }
    if (event->keyval == GDK_KEY_Escape && mods == 0 && !model_.docked() && model_.panelOpen()) {
        model_.closePanel();
        return true;
    }
    return false;
}

}  // namespace quillhaven::ui
