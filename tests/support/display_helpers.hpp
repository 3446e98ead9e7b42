#pragma once
// What widget tests do on a display besides running the loop (run_loop.hpp): find a widget by its
// type or accessible name, and press a key.

#include <gdk/gdk.h>
#include <glib.h>
#include <gtkmm/container.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>

#include "run_loop.hpp"

namespace quillhaven::test {

// The first widget of type T under `root` (itself included) whose accessible name is `name`.
template <class T>
T* findNamed(Gtk::Widget& root, const std::string& name) {
    if (auto* hit = dynamic_cast<T*>(&root); hit && root.get_accessible()->get_name() == name) return hit;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root))
        for (Gtk::Widget* child : container->get_children())
            if (T* found = findNamed<T>(*child, name)) return found;
    return nullptr;
}

// The first widget of type T under `root` (itself included).
template <class T>
T* findFirst(Gtk::Widget& root) {
    if (auto* hit = dynamic_cast<T*>(&root)) return hit;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root))
        for (Gtk::Widget* child : container->get_children())
            if (T* found = findFirst<T>(*child)) return found;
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
