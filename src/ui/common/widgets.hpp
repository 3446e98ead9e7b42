#pragma once
// Small helpers shared by the views.

#include <atkmm/object.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/widget.h>
#include <sigc++/trackable.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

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

// Adds one of the packaged style sheets of layout rules ("inbox.css" for /quillhaven/css/inbox.css)
// for the whole display, once however often it is asked. By default just below the theme sheet,
// which has the last word on colours.
void installScreenStyles(const std::string& sheet, int priority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION - 1);

// Style classes of a widget.
void addClass(Gtk::Widget& widget, const char* name);
void setClass(Gtk::Widget& widget, const char* name, bool on);

// Makes the button run the action `name` ("win.<command>") and be sensitive while it is enabled.
void setActionName(Gtk::Button& button, const char* name);

// The accessible name (and optionally the role) assistive technology reads.
void setAccessible(Gtk::Widget& widget, const std::string& name, Atk::Role role = Atk::ROLE_INVALID);

// Loads a packaged image at the given size.
Glib::RefPtr<Gdk::Pixbuf> packagedImage(const std::string& name, int width, int height);

// A screen's one error line (alert role, destructive colour) and success line (status role,
// success colour); both hidden while empty. Network text only ever goes in through showLine.
Gtk::Label* makeAlertLine();
Gtk::Label* makeStatusLine();
void showLine(Gtk::Label& line, const std::string& text);

// A label that stays on one line, clipped with an ellipsis; its width comes from the layout, not
// from the text. Network text is set as plain text.
Gtk::Label* makeOneLineLabel(const std::string& text);

// An entry tied to one text of a model. bindEntry hands every edit of `entry` to `set` (a model
// setter) for as long as `owner` lives; syncEntry shows the model's text in it, leaving the entry
// alone when the text is already there and keeping the cursor where it was otherwise. Text that
// syncEntry puts in is the model's own and is not handed back to it.
void bindEntry(Gtk::Entry& entry, sigc::trackable& owner, std::function<void(std::string)> set);
template <class Model, class Text>
void bindEntry(Gtk::Entry& entry, sigc::trackable& owner, Model& model, void (Model::*set)(Text)) {
    bindEntry(entry, owner, [&model, set](std::string text) { (model.*set)(std::move(text)); });
}
void syncEntry(Gtk::Entry& entry, const std::string& text);

}  // namespace quillhaven::ui
