#pragma once

#include <giomm/simpleaction.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <string>
#include <vector>

namespace quillhaven::ui {

// The commands a view offers its window as "win.<name>": its buttons name them, and the
// application's accelerators reach them from anywhere in the window. While the view is inside an
// application window they are that window's own actions; they leave with the view, so a command
// whose target is not on screen does nothing and its buttons are insensitive. Inside any other
// window (a test's) the view's own buttons still find them.
class WindowActions {
public:
    explicit WindowActions(Gtk::Widget& view);
    ~WindowActions();
    WindowActions(const WindowActions&) = delete;
    WindowActions& operator=(const WindowActions&) = delete;

    // Adds "win.<name>", run by `activate`; enabled until told otherwise.
    Glib::RefPtr<Gio::SimpleAction> add(const std::string& name, const sigc::slot<void()>& activate);

private:
    void attach();
    void detach();

    Gtk::Widget& view_;
    Glib::RefPtr<Gio::SimpleActionGroup> group_;
    std::vector<Glib::RefPtr<Gio::SimpleAction>> actions_;
    // The application window holding the actions, if any. Weak: the window may go first.
    GWeakRef window_;
    sigc::connection hierarchy_;
};

}  // namespace quillhaven::ui
