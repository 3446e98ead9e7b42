#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace quillhaven::ui {

// The heading at the top of every workspace screen: the page title, a one-line description in
// muted text under it, and an optional action (usually one button) at the right of both.
class HeadingBlock : public Gtk::Box {
public:
    HeadingBlock(const std::string& title, const std::string& description, Gtk::Widget* action = nullptr);

    void setTitle(const std::string& title);
    void setDescription(const std::string& description);
    // Replaces the action; null removes it. A managed widget is owned by the block from here on.
    void setAction(Gtk::Widget* action);

private:
    Gtk::Box text_;
    Gtk::Label title_;
    Gtk::Label description_;
    Gtk::Box actionArea_;
};

}  // namespace quillhaven::ui
