/*
 * Gathers small gtkmm helpers for packaged layouts, sheets and images, style classes,
 * accessibility, text lines and entries. State is kept in two places only: the set of sheets
 * already installed, and the syncing pointer, by which syncEntry tells the handler from bindEntry
 * that a change comes from the model.
 */
#include "ui/common/widgets.hpp"

#include <gdkmm/pixbuf.h>
#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

namespace quillhaven::ui {

Glib::RefPtr<Gtk::Builder> loadBuilder(const std::string& resourcePath) {
    return Gtk::Builder::create_from_resource(resourcePath);
}

void installScreenStyles(const std::string& sheet, int priority) {
    static std::unordered_set<std::string> installed;
    // insert reports false for a name already in the set. The first call also fixes the priority:
    // a later one with another priority changes nothing.
    if (!installed.insert(sheet).second) return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_resource("/quillhaven/css/" + sheet);
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider, static_cast<guint>(priority));
}

void addClass(Gtk::Widget& widget, const char* name) { widget.get_style_context()->add_class(name); }

void setClass(Gtk::Widget& widget, const char* name, bool on) {
    if (on)
        widget.get_style_context()->add_class(name);
    else
        widget.get_style_context()->remove_class(name);
}

void setActionName(Gtk::Button& button, const char* name) {
    gtk_actionable_set_action_name(GTK_ACTIONABLE(button.gobj()), name);
}

void setAccessible(Gtk::Widget& widget, const std::string& name, Atk::Role role) {
    auto atk = widget.get_accessible();
    if (!atk) return;
    atk->set_name(name);
    // ROLE_INVALID, the default argument, means the widget keeps the role it has.
    if (role != Atk::ROLE_INVALID) atk->set_role(role);
}

Glib::RefPtr<Gdk::Pixbuf> packagedImage(const std::string& name, int width, int height) {
    return Gdk::Pixbuf::create_from_resource("/quillhaven/images/" + name, width, height, true);
}

namespace {
Gtk::Label* makeLine(const char* styleClass, Atk::Role role) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_xalign(0.0);
    label->set_line_wrap(true);
    label->set_max_width_chars(48);
    addClass(*label, styleClass);
    label->get_accessible()->set_role(role);
    // Keeps a show_all() on a parent from revealing an empty line; showLine alone decides.
    label->set_no_show_all(true);
    return label;
}
}  // namespace

Gtk::Label* makeAlertLine() { return makeLine("qh-error", Atk::ROLE_ALERT); }

Gtk::Label* makeStatusLine() { return makeLine("qh-success", Atk::ROLE_STATUSBAR); }

void showLine(Gtk::Label& line, const std::string& text) {
    if (line.get_text() != text) line.set_text(text);
    line.set_visible(!text.empty());
}

Gtk::Label* makeOneLineLabel(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_text(text);
    label->set_xalign(0);
    label->set_single_line_mode(true);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    // Together with the ellipsis this keeps a long text from asking for its full width, so the
    // label fills whatever space its container gives it.
    label->set_max_width_chars(1);
    return label;
}

namespace {
const Gtk::Entry* syncing = nullptr;  // the entry syncEntry is writing into, if any
}  // namespace

void bindEntry(Gtk::Entry& entry, sigc::trackable& owner, std::function<void(std::string)> set) {
    entry.signal_changed().connect(sigc::track_obj(
        [&entry, set = std::move(set)] {
            if (syncing != &entry) set(entry.get_text());
        },
        owner));
}

void syncEntry(Gtk::Entry& entry, const std::string& text) {
    if (entry.get_text() == text) return;
    const int cursor = entry.get_position();
    // The previous value is put back afterwards, not null, because a change handler may sync
    // another entry meanwhile. Writing A, then B from within, syncing goes A, B, A, null.
    const Gtk::Entry* outer = std::exchange(syncing, &entry);
    entry.set_text(text);
    syncing = outer;
    // set_text moves the cursor, so it is restored, limited to the new length: from position 10 in
    // a text cut to 4 characters it lands at 4.
    entry.set_position(std::min<int>(cursor, static_cast<int>(entry.get_text_length())));
}

}  // namespace quillhaven::ui
