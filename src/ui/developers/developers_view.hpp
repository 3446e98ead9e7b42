#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <memory>

#include "ui/common/copy_marks.hpp"
#include "ui/common/heading_block.hpp"
#include "ui/common/query_aware.hpp"
#include "ui/common/tab_strip.hpp"
#include "ui/developers/api_keys_tab.hpp"
#include "ui/developers/developers_model.hpp"
#include "ui/developers/sandbox_tab.hpp"
#include "ui/developers/sms_tab.hpp"
#include "ui/developers/webhooks_tab.hpp"

namespace quillhaven::ui {

// The developer tools screen: the heading, the tab bar kept in the route's `tab`, the busy line,
// the selected tab, and the screen's success and error lines. A new `tab` in the route changes
// the tab in place.
class DevelopersView : public Gtk::Box, public QueryAware {
public:
    explicit DevelopersView(AppContext& context);
    ~DevelopersView() override;

    DevelopersModel& model() { return model_; }
    bool takeQuery(const Route& route) override;

private:
    void render();

    DevelopersModel model_;
    std::shared_ptr<CopyMarks> marks_;
    HeadingBlock heading_;
    TabStrip tabs_;
    Gtk::Box busyLine_;
    Gtk::Spinner spinner_;
    Gtk::Stack stack_;
    ApiKeysTab keys_;
    WebhooksTab webhooks_;
    SandboxTab sandbox_;
    SmsTab sms_;
    Gtk::Label* success_ = nullptr;
    Gtk::Label* error_ = nullptr;
    sigc::connection changed_;
    sigc::connection dropped_;
};

}  // namespace quillhaven::ui
