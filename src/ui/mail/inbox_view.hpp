#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "ui/common/heading_block.hpp"
#include "ui/common/loading_indicator.hpp"
#include "ui/mail/inbox_model.hpp"

namespace quillhaven::ui {

class ComposeDialog;

// The Inbox screen: renders an InboxModel and forwards what the user does to it. Hosts the
// compose dialog for the visit.
class InboxView : public Gtk::Box {
public:
    explicit InboxView(AppContext& context);
    ~InboxView() override;

    InboxModel& model() { return model_; }
    // Narrow layout (one pane at a time) below this window width.
    static constexpr int kWideWindow = 1024;

private:
    void render();
    void renderHeading();
    void renderRows();
    void rebuildRows();
    void renderReader();
    void rebuildReader();
    void applyLayout();
    void onScreenAllocated(Gtk::Allocation& allocation);
    void onAddressChanged();
    void openRow(Gtk::ListBoxRow* row);
    void onReplyChanged();
    void chooseSaveTarget(std::size_t index);
    void openCompose();

    AppContext& context_;
    InboxModel model_;
    // The compose dialog and its model, for the visit (the same layout whether or not the
    // dialog is built in).
    std::unique_ptr<ComposeDialog> composeDialog_;  // made on first opening, over the window
    bool updating_ = false;
    unsigned pageSeen_ = ~0u;
    unsigned readerSeen_ = ~0u;
    std::optional<std::int64_t> replyFor_;
    bool wide_ = true;
    int listWidth_ = 300;

    // Heading and toolbar.
    Gtk::Button compose_button_;
    HeadingBlock heading_;
    Gtk::Box toolbar_;
    Gtk::ComboBoxText addressPicker_;
    Gtk::ToggleButton unreadSwitch_;
    Gtk::SearchEntry search_;
    Gtk::Label status_;

    // Below the heading.
    Gtk::Stack content_;
    LoadingIndicator loadingIndicator_;
    Gtk::Label error_;
    Gtk::Box empty_;
    Gtk::Box ready_;
    Gtk::Box panes_;

    // The list pane.
    Gtk::Box listPane_;
    Gtk::Label shownCount_;
    Gtk::Stack listStack_;
    Gtk::ScrolledWindow listScroller_;
    Gtk::ListBox list_;
    std::map<std::int64_t, Gtk::ListBoxRow*> rowsById_;

    // The reader pane.
    Gtk::Box readerPane_;
    Gtk::Button back_;
    Gtk::Stack readerStack_;
    Gtk::ScrolledWindow readerScroller_;
    Gtk::Box reader_;
    Gtk::Image readIcon_;
    Gtk::Label readState_;
    Gtk::Label readerTime_;
    Gtk::Label subject_;
    Gtk::Label fromValue_;
    Gtk::Label avatar_;
    Gtk::Label senderName_;
    Gtk::Label senderTime_;
    Gtk::Label senderAddress_;
    Gtk::ScrolledWindow bodyScroller_;
    Gtk::TextView body_;
    Gtk::Label truncated_;
    Gtk::Box attachments_;
    Gtk::Label attachmentsHeading_;
    Gtk::Box attachmentList_;
    Gtk::Label attachmentError_;
    Gtk::Label attachmentNotice_;
    Gtk::Overlay replyOverlay_;
    Gtk::ScrolledWindow replyScroller_;
    Gtk::TextView reply_;
    Gtk::Label replyPlaceholder_;
    Gtk::Label replyError_;
    Gtk::Button sendReply_;

    // The footer.
    Gtk::Label pageLabel_;
    Gtk::Button previous_;
    Gtk::Button next_;

    std::unique_ptr<Gtk::FileChooserDialog> saveDialog_;
};

}  // namespace quillhaven::ui
