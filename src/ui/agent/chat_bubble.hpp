#pragma once
// One message of the conversation: the person's on the right with a "You" badge in the primary
// colour, the agent's on the left with its avatar, in a bordered bubble with "Listen" under it.
// The text is always plain text, line breaks and spacing kept.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <string>

#include "ui/agent/share_of_width.hpp"

namespace quillhaven::ui {

class ChatBubble : public ShareOfWidth {
public:
    ChatBubble(const std::string& role, const std::string& text);

    // Only the agent's messages have one.
    Gtk::Button* listenButton() { return listen_; }
    void setSpeaking(bool speaking);

private:
    Gtk::Button* listen_ = nullptr;
};

}  // namespace quillhaven::ui
