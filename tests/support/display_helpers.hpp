#pragma once
// What widget tests do on a display: run the main loop until something holds, let pending work
// settle, find a widget by its accessible name, and press a key.

#include <gdk/gdk.h>
#include <glib.h>
#include <gtkmm/container.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>

namespace quillhaven::test {

// Runs the main loop until `done` holds. The limit only keeps a broken build from hanging the
// suite; no test depends on how long anything takes.
inline bool runUntil(const std::function<bool()>& done, unsigned limitSeconds = 10) {
    bool expired = false;
    const guint limit = g_timeout_add_seconds(
        limitSeconds,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(limit);
    return done();
}

// Lets pending idle work (and whatever it starts) run for a few loop turns.
inline void settle() {
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
}

// The first widget of type T under `root` (itself included) whose accessible name is `name`.
template <class T>
T* findNamed(Gtk::Widget& root, const std::string& name) {
    if (auto* hit = dynamic_cast<T*>(&root); hit && root.get_accessible()->get_name() == name) return hit;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root))
        for (Gtk::Widget* child : container->get_children())
            if (T* found = findNamed<T>(*child, name)) return found;
    return nullptr;
}

// Delivers a key press to a realised window as the keyboard would; true when it was handled.
inline bool sendKey(Gtk::Window& window, guint keyval, GdkModifierType state) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = static_cast<GdkWindow*>(g_object_ref(window.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.state = state;
    // Key bindings (Escape closing a dialog) look keys up by their hardware code.
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                          &count) &&
        count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    const bool handled = gtk_widget_event(GTK_WIDGET(window.gobj()), event);
    gdk_event_free(event);
    return handled;
}

}  // namespace quillhaven::test
