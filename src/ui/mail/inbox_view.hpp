#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <memory>

#include "ui/common/heading_block.hpp"
#include "ui/common/loading_indicator.hpp"
#include "ui/common/window_actions.hpp"
#include "ui/mail/inbox_model.hpp"
#include "ui/mail/inbox_toolbar.hpp"
#include "ui/mail/message_list_pane.hpp"
#include "ui/mail/reader_pane.hpp"

namespace quillhaven::ui {

class ComposeDialog;

// The Inbox screen: renders an InboxModel and forwards what the user does to it. Hosts the
// compose dialog for the visit, and offers the window "win.search" (to the search field).
class InboxView : public Gtk::Box {
public:
    explicit InboxView(AppContext& context);
    ~InboxView() override;

    InboxModel& model() { return model_; }
    // Narrow layout (one pane at a time) below this window width.
    static constexpr int kWideWindow = 1024;

private:
    void setUpComposeButton();
    void setUpError();
    Gtk::Widget& buildEmpty();
    Gtk::Widget& buildFooter();
    void render();
    void applyLayout();
    void onScreenAllocated(Gtk::Allocation& allocation);
    void showStatus();
    void openCompose();

    AppContext& context_;
    InboxModel model_;
    std::unique_ptr<ComposeDialog> composeDialog_;  // made on first opening, over the window
    WindowActions actions_{*this};
    bool updating_ = false;
    bool wide_ = true;
    int listWidth_ = 300;

    Gtk::Button composeButton_;
    HeadingBlock heading_;
    InboxToolbar toolbar_;
    Gtk::Label status_;

    // Below the heading: loading, error, empty, or ready (the two panes over the pager).
    Gtk::Stack content_;
    LoadingIndicator loading_;
    Gtk::Label error_;
    Gtk::Box ready_;
    Gtk::Box panes_;
    MessageListPane list_;
    ReaderPane reader_;
    Gtk::Label pageLabel_;
    Gtk::Button previous_;
    Gtk::Button next_;
};

}  // namespace quillhaven::ui
