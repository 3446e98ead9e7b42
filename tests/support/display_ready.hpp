#pragma once
// Widget tests need GTK on a display; without one they skip themselves.

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

extern "C" void quillhaven_register_resource(void);

namespace quillhaven::test {

// Initialises GTK, gtkmm and the packaged resources once; false when there is no display.
inline bool displayReady() {
    static const bool ready = [] {
        if (!g_getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) return false;
        Gtk::Main::init_gtkmm_internals();
        quillhaven_register_resource();
        return true;
    }();
    return ready;
}

}  // namespace quillhaven::test
