#include "host/screens.hpp"

#include "ui/auth/entry_view.hpp"
#include "ui/common/placeholder_view.hpp"
#include "ui/core/router.hpp"

namespace quillhaven::host {

std::unique_ptr<Gtk::Widget> makeScreen(AppContext& context) {
    const Route& route = context.router.current();
    const RouteInfo& info = route.info();
    switch (info.screen) {
        case Screen::Entry:
            return std::make_unique<ui::EntryView>(context);
        default:
            return std::make_unique<ui::PlaceholderView>(std::string(info.name), std::string(info.path));
    }
}

}  // namespace quillhaven::host
