#pragma once

#include <gtkmm/box.h>

#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

// The not-found page (/404, /_not-found) and the error page (/pages/misc/error-page): a large
// illustration or the heading "4🥴4", a line saying the page is missing, and a link home. Shown
// without the workspace frame; nothing in the product links here.
class MissingPageView : public Gtk::Box {
public:
    enum class Kind { NotFound, Error };

    // Untranslated; shown through _(). The heading is a picture made of characters, the same in every language.
    static constexpr const char* kMissingText = N_("We couldn't find the page you are looking for");
    static constexpr const char* kHomeText = N_("Go back to home");
    static constexpr const char* kErrorHeading = "4🥴4";

    MissingPageView(AppContext& context, Kind kind);
};

}  // namespace quillhaven::ui
