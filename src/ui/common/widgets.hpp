#pragma once
// Small helpers shared by the views.

#include <atkmm/object.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/builder.h>
#include <gtkmm/widget.h>

#include <stdexcept>
#include <string>

namespace quillhaven::ui {

// Loads a GtkBuilder file from the packaged resources.
Glib::RefPtr<Gtk::Builder> loadBuilder(const std::string& resourcePath);

// The child with this id; a missing id is a packaging fault, reported at once.
template <typename T>
T* getWidget(const Glib::RefPtr<Gtk::Builder>& builder, const char* id) {
    T* widget = nullptr;
    builder->get_widget(id, widget);
    if (!widget) throw std::runtime_error(std::string("layout is missing the widget '") + id + "'");
    return widget;
}

// Adds a style sheet of layout rules for the whole display, once however often it is asked.
// By default just below the theme sheet, which has the last word on colours.
void installScreenStyles(const char* css, int priority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION - 1);

// Style classes of a widget.
void addClass(Gtk::Widget& widget, const char* name);
void setClass(Gtk::Widget& widget, const char* name, bool on);

// The accessible name (and optionally the role) assistive technology reads.
void setAccessible(Gtk::Widget& widget, const std::string& name, Atk::Role role = Atk::ROLE_INVALID);

// Loads a packaged image at the given size.
Glib::RefPtr<Gdk::Pixbuf> packagedImage(const std::string& name, int width, int height);

// A screen's one error line (alert role, destructive colour) and success line (status role,
// success colour); both hidden while empty. Network text only ever goes in through showLine.
Gtk::Label* makeAlertLine();
Gtk::Label* makeStatusLine();
void showLine(Gtk::Label& line, const std::string& text);

// Puts the model's text into an entry without disturbing the cursor when nothing changed.
void syncEntry(Gtk::Entry& entry, const std::string& text);

}  // namespace quillhaven::ui
