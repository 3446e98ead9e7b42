/*
 * Builds the workspace navigation once, either as full rows with text or as a narrow column of
 * icons, and afterwards only changes how the built widgets are marked. The constructor walks the
 * navigation table, and the builders record items and branches in entries_, with collapsible
 * branches also in branches_. Clicks reach the FrameModel as a target path or a branch's open
 * state; refresh() reads the model back and updates highlights, toggles and arrows. The recorded
 * pointers are plain ones that rely on the containers keeping their managed widgets, so a recorded
 * widget must not be removed on its own.
 */
#include "ui/frame/sidebar_pane.hpp"

#include <gtkmm/image.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"
#include "ui/frame/frame_widgets.hpp"

namespace quillhaven::ui {

namespace {
// Least width asked for a strip branch's menu; the -1 passed with it leaves the height to the
// content.
constexpr int kBranchMenuWidth = 13 * kRem;
}  // namespace

SidebarPane::SidebarPane(FrameModel& model, bool strip)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2), model_(model), strip_(strip) {
    addClass(*this, "qh-sidebar");
    addClass(*this, strip ? "qh-sidebar-strip" : "qh-sidebar-full");
    // Without horizontal scrolling the list's own width sets the least width of the pane; a
    // vertical bar appears only when the groups do not fit.
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    list_.set_margin_start(strip ? 4 : 8);
    list_.set_margin_end(strip ? 4 : 8);
    list_.set_margin_bottom(12);

    // The head, the separator and the compose button are packed straight into the pane, so they
    // stay in place while the groups in list_ scroll. The order of these calls is the order on
    // screen.
    buildHead();
    pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    buildCompose();
    for (const nav::NavGroup& group : nav::navigation()) buildGroup(group);
    scroller_.add(list_);
    pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
    // Comes last because it can mark only widgets that the builders have already recorded.
    refresh();
}

// Copies the model's route and open branches onto the recorded widgets. In the strip branches_ is
// empty, since branches there open as menus, so only the highlights change.
void SidebarPane::refresh() {
    const Route& route = model_.route();
    // set_active() emits toggled when the value changes, just as a click does. The flag tells the
    // handler in buildBranch() that the change came from the model and must not be written back to
    // it.
    updating_ = true;
    for (const Entry& entry : entries_) {
        // The kind of entry picks the test. A branch entry has an empty target, so it is sorted
        // out first: {toggle, {}, false, &item} goes to isBranchActive, a child row {button,
        // target, true} to isChildActive, and {button, target}, with both defaults left, to
        // isItemActive.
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

void SidebarPane::buildHead() {
    // Also kept in head_, which focusFirst() uses without a null test, so the head has to be built
    // in both forms.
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
        auto* tagline = Gtk::make_managed<Gtk::Label>(_("Email workspace"));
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
    // The strip's head holds only an image, so the name for assistive technology is set
    // explicitly.
    setAccessible(*head, "Quillhaven", Atk::ROLE_LINK);
    head->set_margin_top(8);
    head->set_margin_bottom(8);
    head->set_margin_start(strip_ ? 4 : 8);
    head->set_margin_end(strip_ ? 4 : 8);
    head->signal_clicked().connect([this] { model_.open(FrameModel::kInboxPath); });
    pack_start(*head, Gtk::PACK_SHRINK);
}

void SidebarPane::buildCompose() {
    Gtk::Button* compose = nullptr;
    if (strip_) {
        compose = Gtk::make_managed<Gtk::Button>();
        compose->add(*makeIcon("document-edit-symbolic"));
        compose->set_tooltip_text(_("Compose email"));
        setAccessible(*compose, _("Compose email"), Atk::ROLE_LINK);
    } else {
        compose = Gtk::make_managed<Gtk::Button>();
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        box->set_halign(Gtk::ALIGN_CENTER);
        box->pack_start(*makeIcon("document-edit-symbolic"), Gtk::PACK_SHRINK);
        box->pack_start(*Gtk::make_managed<Gtk::Label>(_("Compose email")), Gtk::PACK_SHRINK);
        compose->add(*box);
        setAccessible(*compose, _("Compose email"), Atk::ROLE_LINK);
    }
    addClass(*compose, "qh-compose");
    addClass(*compose, "suggested-action");
    addClass(*compose, "qh-primary");
    compose->set_margin_top(12);
    compose->set_margin_bottom(4);
    compose->set_margin_start(strip_ ? 4 : 12);
    compose->set_margin_end(strip_ ? 4 : 12);
    // No click handler is connected: in both forms the button acts through the window action of
    // this name.
    setActionName(*compose, "win.compose");
    pack_start(*compose, Gtk::PACK_SHRINK);
}

// Adds one group to list_: a separator in the strip or a heading in the full sidebar, then the
// items in the order of the table.
void SidebarPane::buildGroup(const nav::NavGroup& group) {
    if (strip_) {
        auto* gap = Gtk::make_managed<Gtk::Separator>();
        gap->set_margin_top(6);
        gap->set_margin_bottom(6);
        gap->set_margin_start(8);
        gap->set_margin_end(8);
        list_.pack_start(*gap, Gtk::PACK_SHRINK);
    } else {
        // Shown in capitals; read out as written.
        auto* heading = Gtk::make_managed<Gtk::Label>(Glib::ustring(_(std::string(group.label).c_str())).uppercase());
        heading->set_xalign(0);
        addClass(*heading, "qh-nav-group");
        addClass(*heading, "qh-muted");
        setAccessible(*heading, _(std::string(group.label).c_str()), Atk::ROLE_HEADING);
        list_.pack_start(*heading, Gtk::PACK_SHRINK);
    }
    for (const nav::NavItem& item : group.items) {
        // A branch has a different structure in each form and so a builder for each; buildItem()
        // covers both forms itself.
        if (item.isBranch())
            strip_ ? buildStripBranch(item) : buildBranch(item);
        else
            buildItem(item);
    }
}

void SidebarPane::buildItem(const nav::NavItem& item) {
    const std::string label = _(std::string(item.label).c_str());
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
    // One string serves both uses: the click handler keeps a copy for when it runs later, and the
    // entry keeps one to compare with the route.
    const std::string target(item.target);
    button->signal_clicked().connect([this, target] { model_.open(target); });
    list_.pack_start(*button, Gtk::PACK_SHRINK);
    entries_.push_back({button, target});
}

// The full sidebar's collapsible branch.
void SidebarPane::buildBranch(const nav::NavItem& item) {
    const std::string key(item.label);  // the model keeps a branch's state under its English label
    const std::string label = _(key.c_str());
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
    // A click flips the toggle first and then lands here, where the new state is only stored. The
    // revealer and the arrow follow when refresh() reads it back. The captured toggle pointer
    // cannot outlive its widget, because the handler belongs to that widget's own signal.
    toggle->signal_toggled().connect([this, toggle, key] {
        if (!updating_) model_.setBranchOpen(key, toggle->get_active());
    });
    list_.pack_start(*toggle, Gtk::PACK_SHRINK);
    // Keeps the address of the item, not a copy, so the navigation table has to outlive the pane.
    entries_.push_back({toggle, {}, false, &item});

    // The children get a row of their own below the toggle, so the branch's heading stays visible
    // while they are hidden. A new revealer starts closed; the refresh() at the end of the
    // constructor opens those the model holds open.
    auto* revealer = Gtk::make_managed<Gtk::Revealer>();
    revealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    auto* children = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    addClass(*children, "qh-nav-children");
    for (const nav::NavChild& child : item.children) {
        const std::string target(child.target);
        auto* button = makeRowButton(_(std::string(child.label).c_str()), nullptr, Atk::ROLE_LINK);
        addClass(*button, "qh-nav-item");
        button->signal_clicked().connect([this, target] { model_.open(target); });
        children->pack_start(*button, Gtk::PACK_SHRINK);
        entries_.push_back({button, target, true});
    }
    revealer->add(*children);
    list_.pack_start(*revealer, Gtk::PACK_SHRINK);
    branches_.push_back({key, toggle, revealer, arrow});
}

// The icon strip's branch: a button with a menu to its right.
void SidebarPane::buildStripBranch(const nav::NavItem& item) {
    const std::string label = _(std::string(item.label).c_str());
    auto* button = Gtk::make_managed<Gtk::MenuButton>();
    button->set_relief(Gtk::RELIEF_NONE);
    button->remove();  // the default arrow image
    // A button holds a single child, so the icon can go in only after the arrow is out.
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
        auto* row = makeRowButton(_(std::string(child.label).c_str()), nullptr, Atk::ROLE_LINK);
        addClass(*row, "qh-nav-item");
        // A click on a row does not close the popover by itself, so it is closed here before the
        // model opens the target.
        row->signal_clicked().connect([this, popover, target] {
            popover->popdown();
            model_.open(target);
        });
        menu->pack_start(*row, Gtk::PACK_SHRINK);
        // Rows inside the menu are recorded as well, so refresh() marks the current child even
        // while the menu is closed.
        entries_.push_back({row, target, true});
    }
    // The popover is not a child in the pane's own container tree, so showing the pane does not
    // reach this content.
    menu->show_all();
    popover->add(*menu);
    button->set_popover(*popover);
    // set_popover points it down; with custom content set_direction would not move it back.
    popover->set_position(Gtk::POS_RIGHT);
    list_.pack_start(*button, Gtk::PACK_SHRINK);
    entries_.push_back({button, {}, false, &item});
}

}  // namespace quillhaven::ui
