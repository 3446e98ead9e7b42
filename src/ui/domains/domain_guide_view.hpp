#pragma once

#include <gtkmm/box.h>

#include "ui/core/app_context.hpp"

namespace quillhaven::ui {

// The DNS setup guide (/apps/domains/help): fixed help on publishing the Domains screen's records.
class DomainGuideView : public Gtk::Box {
public:
    explicit DomainGuideView(AppContext& context);

private:
    AppContext& context_;
};

}  // namespace quillhaven::ui
