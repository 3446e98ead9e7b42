/*
 * Declares the chat screen as a box that owns its model and its widgets, with the model as the
 * source of what is shown. Handlers change the model, and render brings the widgets into line.
 */
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/paned.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <vector>

#include "ui/agent/agent_model.hpp"
#include "ui/agent/chat_bubble.hpp"
#include "ui/common/heading_block.hpp"

namespace quillhaven::ui {

// The help-agent chat: the heading with "Documentation", the chat card (header strip, messages,
// suggestions, input row) and the error line under it.
class AgentView : public Gtk::Box {
public:
    explicit AgentView(AgentModel::Setup setup);
    ~AgentView() override;

    AgentModel& model() { return model_; }

private:
    void buildHeaderStrip();
    void buildInputRow();
    void render();
    void renderMessages();
    void scrollToEnd();
    bool onInputKey(GdkEventKey* event);
    void openDocumentation();

    // Declared first, so it outlives the widgets whose handlers call it.
    AgentModel model_;

    // Must stay ahead of heading_, whose constructor is given its address.
    Gtk::Button documentation_;
    HeadingBlock heading_;
    Gtk::Box card_;
    Gtk::Paned split_;
    Gtk::Box upper_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box list_;
    Gtk::Box messages_;
    Gtk::Box thinking_;
    Gtk::Image sparkle_;
    Gtk::FlowBox suggestions_;

    Gtk::Box inputRow_;
    Gtk::Overlay inputOverlay_;
    Gtk::ScrolledWindow inputScroller_;
    Gtk::TextView input_;
    Gtk::Label placeholder_;
    Gtk::Button voice_;
    Gtk::Button send_;

    Gtk::Box errorRow_;
    Gtk::Label error_;
    Gtk::Button dismiss_;

    // Not owned: the bubbles are managed by messages_. Position i matches message i of the
    // conversation.
    std::vector<ChatBubble*> bubbles_;
    bool waitingShown_ = false;
    // True while the list should keep to its end.
    bool followEnd_ = false;
    // True only while render writes the input's text.
    bool syncing_ = false;
    bool voiceIconListening_ = false;
    sigc::connection changed_;
};

}  // namespace quillhaven::ui
