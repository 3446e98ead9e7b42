/*
 * Publishes a view's commands under the "win" prefix and moves them along as the view changes
 * windows. The constructor attaches at once and again on each hierarchy change; attach() first
 * detaches from the old place, then adds the actions to the new window's action map, or inserts
 * the private group on the view itself. detach() undoes either case. window_ records which window
 * holds the actions, and each use turns it into a strong reference that must be released.
 */
#include "ui/common/window_actions.hpp"

#include <gtk/gtk.h>
#include <gtkmm/container.h>

namespace quillhaven::ui {

WindowActions::WindowActions(Gtk::Widget& view) : view_(view), group_(Gio::SimpleActionGroup::create()) {
    g_weak_ref_init(&window_, nullptr);
    hierarchy_ = view_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { attach(); });
    attach();
}

WindowActions::~WindowActions() {
    hierarchy_.disconnect();
    detach();
    g_weak_ref_clear(&window_);
}

Glib::RefPtr<Gio::SimpleAction> WindowActions::add(const std::string& name, const sigc::slot<void()>& activate) {
    auto action = Gio::SimpleAction::create(name);
    action->signal_activate().connect([activate](const Glib::VariantBase&) { activate(); });
    actions_.push_back(action);
    group_->add_action(action);
    if (auto* window = static_cast<GObject*>(g_weak_ref_get(&window_))) {
        g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action->gobj()));
        g_object_unref(window);
    }
    return action;
}

void WindowActions::attach() {
    GtkWidget* top = gtk_widget_get_toplevel(view_.gobj());
    GObject* window = gtk_widget_is_toplevel(top) && G_IS_ACTION_MAP(top) ? G_OBJECT(top) : nullptr;
    GObject* current = static_cast<GObject*>(g_weak_ref_get(&window_));
    // The reference can go at once because current is only compared by address below; detach()
    // takes its own before it touches the window.
    if (current) g_object_unref(current);
    if (window && window == current) return;
    // With no application window before or now, a "win" group already reachable from the view
    // leaves nothing to move.
    if (!window && !current && view_.get_action_group("win")) return;
    detach();
    if (window) {
        g_weak_ref_set(&window_, window);
        for (const auto& action : actions_) g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action->gobj()));
    } else {
        // A group of the view's own: the nearest "win" for everything inside it.
        view_.insert_action_group("win", group_);
    }
}

void WindowActions::detach() {
    if (view_.gobj()) view_.remove_action_group("win");
    auto* window = static_cast<GObject*>(g_weak_ref_get(&window_));
    if (!window) return;
    // Another view may have offered the same command since: leave its action alone.
    for (const auto& action : actions_) {
        const char* name = g_action_get_name(G_ACTION(action->gobj()));
        if (g_action_map_lookup_action(G_ACTION_MAP(window), name) == G_ACTION(action->gobj()))
            g_action_map_remove_action(G_ACTION_MAP(window), name);
    }
    g_weak_ref_set(&window_, nullptr);
    g_object_unref(window);
}

}  // namespace quillhaven::ui
