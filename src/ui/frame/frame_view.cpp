/*
 * Builds the whole widget tree once and then redraws it from the model. The toggle, Escape, a
 * click on the backdrop and a new width do not change the layout directly: they change FrameModel,
 * whose signal runs render(), and that sets visibility, moves focus and refreshes the header and
 * the sidebar panes. Theme changes take the same path from Preferences to renderTheme(). The full
 * pane, the icon strip and the slide-over pane exist side by side, and render() picks which is
 * seen. Handlers on the window are connected again whenever the frame's place in the widget
 * hierarchy changes.
 */
#include "ui/frame/frame_view.hpp"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/viewport.h>
#include <gtkmm/window.h>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/preferences.hpp"
#include "ui/frame/frame_widgets.hpp"
#include "ui/frame/sidebar_pane.hpp"

namespace quillhaven::ui {

namespace {

// In pixels, with kRem = 16: 256 for the sidebar, 48 for the strip and 288 for the panel.
constexpr int kSidebarWidth = 16 * kRem;
constexpr int kStripWidth = 3 * kRem;
constexpr int kPanelWidth = 18 * kRem;

}  // namespace

FrameView::FrameView(AppContext& context, AnalyticsTracker& analytics)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      model_(context, analytics),
      preferences_(context.preferences),
      actions_(*this),
      row_(Gtk::ORIENTATION_HORIZONTAL),
      column_(Gtk::ORIENTATION_VERTICAL),
      header_(context, model_),
      content_(Gtk::ORIENTATION_VERTICAL),
      toTop_(scroller_) {
    installScreenStyles("frame.css");
    addClass(*this, "qh-frame");
    actions_.add("compose", sigc::mem_fun(model_, &FrameModel::compose));
    actions_.add("toggle-sidebar", sigc::mem_fun(model_, &FrameModel::toggleSidebar));
    actions_.add("theme", sigc::mem_fun(preferences_, &Preferences::toggleTheme));

    setUpSkipLink();

    // Docked sidebar: the full sidebar or the icon strip; beside it the header over the screen.
    full_ = Gtk::make_managed<SidebarPane>(model_, false);
    full_->set_size_request(kSidebarWidth, -1);
    strip_ = Gtk::make_managed<SidebarPane>(model_, true);
    strip_->set_size_request(kStripWidth, -1);
    docked_.pack_start(*full_, Gtk::PACK_SHRINK);
    docked_.pack_start(*strip_, Gtk::PACK_SHRINK);
    // Keeps show_all_children() below from showing both panes at once; render() decides between
    // them. Their contents are then shown explicitly, because that later call skips the panes.
    full_->set_no_show_all(true);
    strip_->set_no_show_all(true);
    full_->show_all_children();
    strip_->show_all_children();
    setUpMainArea();
    column_.pack_start(header_, Gtk::PACK_SHRINK);
    column_.pack_start(main_, Gtk::PACK_EXPAND_WIDGET);
    row_.pack_start(docked_, Gtk::PACK_SHRINK);
    row_.pack_start(column_, Gtk::PACK_EXPAND_WIDGET);

    setUpPanel();

    // Later overlays lie on top: the backdrop covers the row, the panel covers the backdrop.
    root_.add(row_);
    root_.add_overlay(backdrop_);
    root_.add_overlay(panel_);
    root_.add_overlay(skip_);
    // Tab order follows the children's centres: the skip link at the top left comes first.
    root_.set_overlay_pass_through(skip_, true);
    pack_start(root_, Gtk::PACK_EXPAND_WIDGET);
    show_all_children();
    // Made transparent rather than hidden, because a hidden widget cannot take the keyboard focus
    // that is meant to reveal it.
    skip_.set_opacity(0.0);

    // Both signals report changes from here on, so the two direct calls below draw the initial
    // state.
    model_.signalChanged().connect(sigc::mem_fun(*this, &FrameView::render));
    preferences_.signalChanged().connect(sigc::mem_fun(*this, &FrameView::renderTheme));
    render();
    renderTheme();
}

// The window can outlive the frame, and a pending idle callback holds a plain `this` that sigc
// cannot track, so it has to be cancelled here.
FrameView::~FrameView() {
    windowKey_.disconnect();
    focusVisible_.disconnect();
    modeCheck_.disconnect();
}

// Skip link: first in the focus order, seen only while it has keyboard focus.
void FrameView::setUpSkipLink() {
    skip_.set_label(_("Skip to content"));
    addClass(skip_, "qh-skip-link");
    skip_.set_halign(Gtk::ALIGN_START);
    skip_.set_valign(Gtk::ALIGN_START);
    setAccessible(skip_, _("Skip to content"), Atk::ROLE_LINK);
    skip_.signal_clicked().connect(sigc::mem_fun(*this, &FrameView::skipToContent));
    skip_.signal_focus_in_event().connect([this](GdkEventFocus*) {
        updateSkipLink();
        return false;
    });
    skip_.signal_focus_out_event().connect([this](GdkEventFocus*) {
        updateSkipLink();
        return false;
    });
}

// Main area: the screen scrolls under the fixed header.
void FrameView::setUpMainArea() {
    scroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    // Gives skipToContent() a place for the focus when the screen holds nothing focusable.
    scroller_.set_can_focus(true);
    scroller_.set_hexpand(true);
    scroller_.set_vexpand(true);
    content_.set_margin_top(24);
    content_.set_margin_bottom(24);
    content_.set_margin_start(24);
    content_.set_margin_end(24);
    scroller_.add(content_);
    // A plain box cannot scroll by itself, so GTK wraps it in a viewport, and that wrapper is what
    // get_child() returns.
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(scroller_.get_child()))
        viewport->set_shadow_type(Gtk::SHADOW_NONE);
    main_.add(scroller_);
    main_.add_overlay(toTop_);
}

// Slide-over panel for narrow windows, over a backdrop that closes it when clicked.
void FrameView::setUpPanel() {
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
}

void FrameView::setContent(Gtk::Widget& screen) {
    // get_children() returns a separate list, so removing while looping does not disturb the
    // iteration.
    for (Gtk::Widget* old : content_.get_children()) content_.remove(*old);
    content_.pack_start(screen, Gtk::PACK_EXPAND_WIDGET);
    // Shows just the screen itself; which of its children are visible stays the screen's own
    // decision.
    screen.show();
    // A new screen starts at its top.
    scroller_.get_vadjustment()->set_value(0);
}

bool FrameView::dockedSidebarShown() const { return docked_.get_visible() && docked_.get_mapped(); }

// True from the moment the slide-in starts, not when the animation has ended.
bool FrameView::panelShown() const { return panel_.get_reveal_child(); }

void FrameView::render() {
    const bool docked = model_.docked();
    docked_.set_visible(docked);
    full_->set_visible(model_.sidebarExpanded());
    strip_->set_visible(!model_.sidebarExpanded());

    const bool panel = !docked && model_.panelOpen();
    backdrop_.set_visible(panel);
    panel_.set_reveal_child(panel);
    // Focus moves only when the panel changes between closed and open. A render for another
    // reason, such as the user lookup finishing, leaves the focus where the user put it.
    if (panel && !panelWasShown_) {
        panelPane_->focusFirst();
    } else if (!panel && panelWasShown_) {
        // Focus left inside the closed panel would be lost: give it back to the toggle.
        if (auto* top = dynamic_cast<Gtk::Window*>(get_toplevel()))
            if (Gtk::Widget* focus = top->get_focus(); focus && focus->is_ancestor(*panelPane_)) header_.focusToggle();
    }
    panelWasShown_ = panel;

    header_.render();
    full_->refresh();
    strip_->refresh();
    panelPane_->refresh();
}

void FrameView::renderTheme() { header_.renderTheme(preferences_.theme() == "dark"); }

// Needs both focus and visible focus, so focus gained by mouse does not reveal the link. While it
// is transparent, clicks pass through to the widgets beneath it.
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
    // A check that is already queued is enough, since it reads the width when it runs, not the
    // width that caused it.
    if (wantDocked == model_.docked() || modeCheck_.connected()) return;
    // Changing the layout inside an allocation would re-enter it: switch once this pass is done.
    modeCheck_ = Glib::signal_idle().connect([this] {
        // If the width has crossed back by now, setWindowWidth() finds nothing to change.
        // Returning false ends the idle source, so a later crossing can queue a new one.
        model_.setWindowWidth(get_allocated_width());
        return false;
    });
}

void FrameView::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
    Gtk::Box::on_hierarchy_changed(previousToplevel);
    // The old window's handlers go first; otherwise a frame moved to another window would still
    // react to the previous one.
    windowKey_.disconnect();
    focusVisible_.disconnect();
    auto* top = dynamic_cast<Gtk::Window*>(get_toplevel());
    // get_toplevel() returns the topmost ancestor even when the frame is not inside a window yet.
    if (!top || !get_toplevel()->get_is_toplevel()) return;
    // false connects ahead of the window's default handler, so Escape arrives here before the
    // focused widget gets it.
    windowKey_ = top->signal_key_press_event().connect(sigc::mem_fun(*this, &FrameView::onWindowKey), false);
    focusVisible_ =
        top->property_focus_visible().signal_changed().connect(sigc::mem_fun(*this, &FrameView::updateSkipLink));
}

// The sidebar's own keys are the application's accelerators of "win.toggle-sidebar"; Escape
// closes the slide-over panel.
bool FrameView::onWindowKey(GdkEventKey* event) {
    // The mask drops lock keys, so Escape still works with Num Lock or Caps Lock on, while
    // Shift+Escape is left alone.
    const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
    if (event->keyval == GDK_KEY_Escape && mods == 0 && !model_.docked() && model_.panelOpen()) {
        model_.closePanel();
        return true;
    }
    return false;
}

}  // namespace quillhaven::ui
