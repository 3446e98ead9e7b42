#pragma once

#include <gtkmm/box.h>

#include <string>

namespace quillhaven::ui {

// Stands in for a screen that is not built yet: names the screen and its route.
class PlaceholderView : public Gtk::Box {
public:
    PlaceholderView(const std::string& screenName, const std::string& route);
};

}  // namespace quillhaven::ui
