#include "ui/agent/chat_bubble.hpp"

#include <glibmm/main.h>
#include <gtkmm/textview.h>
#include <sigc++/adaptors/track_obj.h>

#include <memory>

#include "ui/agent/agent_avatar.hpp"
#include "ui/agent/chat_text.hpp"
#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

namespace {

// A label lays out its whole text again for every width it is asked about, which takes seconds
// for a very long reply; longer texts go in a read-only text view, which lays out a piece at a time.
constexpr std::size_t kLabelUpTo = 4000;

Gtk::Widget* messageText(const std::string& message) {
    const std::string text = chat::withBreakOpportunities(message);
    if (text.size() > kLabelUpTo) {
        auto* view = Gtk::make_managed<Gtk::TextView>();
        view->set_editable(false);
        view->set_cursor_visible(false);
        view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
        view->set_accepts_tab(false);
        addClass(*view, "qh-agent-text");
        addClass(*view, "qh-agent-long-text");
        // The text goes in once the view has its real width: laid out at the width of nothing,
        // every character would be a line of its own.
        auto filled = std::make_shared<bool>(false);
        view->signal_size_allocate().connect(sigc::track_obj(
            [view, text, filled](Gtk::Allocation& allocation) {
                if (*filled || allocation.get_width() < 100) return;
                *filled = true;
                Glib::signal_idle().connect_once(
                    sigc::track_obj([view, text] { view->get_buffer()->set_text(text); }, *view));
            },
            *view));
        return view;
    }
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_text(text);  // never markup
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_selectable(true);
    label->set_can_focus(false);  // selectable by pointer; the keyboard moves between the controls
    addClass(*label, "qh-agent-text");
    return label;
}

}  // namespace

ChatBubble::ChatBubble(const std::string& role, const std::string& text)
    : ShareOfWidth(role == "user" ? Side::End : Side::Start) {
    setFillsShare(text.size() > kLabelUpTo);
    addClass(*this, "qh-agent-row");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* bubble = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    addClass(*bubble, "qh-agent-bubble");
    if (role == "user") {
        addClass(*bubble, "qh-agent-user");
        // TRANSLATORS: the badge on the person's own messages in the chat.
        auto* badge = Gtk::make_managed<Gtk::Label>(C_("chat author", "You"));
        badge->set_halign(Gtk::ALIGN_END);
        addClass(*badge, "qh-agent-you");
        bubble->pack_start(*badge, Gtk::PACK_SHRINK);
        bubble->pack_start(*messageText(text), Gtk::PACK_SHRINK);
        row->pack_end(*bubble, Gtk::PACK_EXPAND_WIDGET);
    } else {
        addClass(*bubble, "qh-agent-assistant");
        row->pack_start(*Gtk::make_managed<AgentAvatar>(28), Gtk::PACK_SHRINK);
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
        bubble->pack_start(*messageText(text), Gtk::PACK_SHRINK);
        column->pack_start(*bubble, Gtk::PACK_SHRINK);
        listen_ = Gtk::make_managed<Gtk::Button>(_("Listen"));
        listen_->set_image_from_icon_name("audio-volume-high-symbolic", Gtk::ICON_SIZE_BUTTON);
        listen_->set_always_show_image(true);
        listen_->set_halign(Gtk::ALIGN_START);
        listen_->set_relief(Gtk::RELIEF_NONE);
        addClass(*listen_, "qh-agent-listen");
        setAccessible(*listen_, _("Read response aloud"));
        column->pack_start(*listen_, Gtk::PACK_SHRINK);
        row->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
    }
    add(*row);
}

void ChatBubble::setSpeaking(bool speaking) {
    if (listen_) setClass(*listen_, "qh-agent-speaking", speaking);
}

}  // namespace quillhaven::ui
