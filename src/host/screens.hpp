#pragma once

#include <gtkmm/widget.h>

#include <memory>

#include "ui/core/app_context.hpp"

namespace quillhaven::host {

// The screen for the router's current route.
std::unique_ptr<Gtk::Widget> makeScreen(AppContext& context);

}  // namespace quillhaven::host
