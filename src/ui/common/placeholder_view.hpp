#pragma once

#include <gtkmm/box.h>

#include <optional>
#include <string>

#include "ui/core/sign_in_guard.hpp"

namespace quillhaven::ui {

// Stands in for a screen that is not built yet: names the screen and shows its route. A
// workspace placeholder behaves as the workspace screens do without a session.
class PlaceholderView : public Gtk::Box {
public:
    PlaceholderView(AppContext& context, const std::string& screenName, bool workspace);

private:
    std::optional<SignInGuard> guard_;
};

}  // namespace quillhaven::ui
