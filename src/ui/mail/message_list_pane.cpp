/*
 * Mirrors the model's message page in a list box and sends the user's choice back to the model.
 * Data comes in through render(), which rebuilds or updates the rows, shows or hides them by the
 * filters and copies the model's selection onto the list. Choices go out through the list's
 * signals to openRow(), which calls chooseMessage(). Both directions touch the same list
 * selection, so rendering_ tells a change made by render() from one made by the user.
 */
#include "ui/mail/message_list_pane.hpp"

#include <algorithm>

#include <gtkmm/image.h>

#include "ui/common/widgets.hpp"

namespace quillhaven::ui {

MessageListPane::MessageListPane(InboxModel& model) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), model_(model) {
    set_hexpand(false);
    addClass(*this, "qh-card");
    addClass(*this, "qh-inbox-pane");

    // Head: icon, "Messages", and how many are shown at the right.
    auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    addClass(*head, "qh-inbox-pane-head");
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("mail-unread-symbolic", Gtk::ICON_SIZE_MENU);
    auto* title = Gtk::make_managed<Gtk::Label>(InboxModel::listHeading());
    addClass(*title, "qh-inbox-pane-title");
    head->pack_start(*icon, Gtk::PACK_SHRINK);
    head->pack_start(*title, Gtk::PACK_SHRINK);
    addClass(shownCount_, "qh-muted");
    addClass(shownCount_, "qh-inbox-small");
    head->pack_end(shownCount_, Gtk::PACK_SHRINK);
    pack_start(*head, Gtk::PACK_SHRINK);

    // The entries.
    addClass(list_, "qh-inbox-list");
    list_.set_selection_mode(Gtk::SELECTION_SINGLE);
    list_.set_activate_on_single_click(true);
    setAccessible(list_, InboxModel::listHeading());
    // Activating a row opens its message, and so does moving the selection with the arrow keys
    // (or an assistive technology), as in any two-pane mail client.
    list_.signal_row_activated().connect(sigc::mem_fun(*this, &MessageListPane::openRow));
    list_.signal_row_selected().connect(sigc::mem_fun(*this, &MessageListPane::openRow));
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_.add(list_);
    // render() switches between the child names "list" and "none", and shownRows() tests for
    // "list", so the three places must agree.
    stack_.add(scroller_, "list");

    // Or none.
    auto* none = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    none->set_valign(Gtk::ALIGN_CENTER);
    auto* noneHeading = Gtk::make_managed<Gtk::Label>(InboxModel::noMessagesHeading());
    addClass(*noneHeading, "qh-inbox-pane-title");
    auto* noneText = Gtk::make_managed<Gtk::Label>(InboxModel::noMessagesText());
    addClass(*noneText, "qh-muted");
    none->pack_start(*noneHeading, Gtk::PACK_SHRINK);
    none->pack_start(*noneText, Gtk::PACK_SHRINK);
    stack_.add(*none, "none");

    stack_.set_vexpand(true);
    pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
}

void MessageListPane::render() {
    // Selecting or removing rows below emits row_selected at once; while this flag is set,
    // openRow() ignores it, so drawing the model's state cannot choose a message.
    rendering_ = true;
    // Widgets are replaced only when the page generation has moved. Otherwise the existing rows
    // are updated in place, which keeps the scroll position.
    if (pageSeen_ != model_.pageGeneration()) {
        pageSeen_ = model_.pageGeneration();
        rebuildRows();
    }
    bool any = false;
    for (const InboxRow& row : model_.rows()) {
        auto it = rowsById_.find(row.message.id);
        if (it == rowsById_.end()) continue;
        const bool shown = model_.passesFilters(row);
        any = any || shown;
        if (it->second->get_visible() != shown) it->second->set_visible(shown);
        it->second->setUnread(row.unread());
    }
    shownCount_.set_text(model_.shownCountText());
    stack_.set_visible_child(any ? "list" : "none");

    // A chosen message that is filtered out or not on this page leaves no row selected, yet the
    // model keeps its choice, because openRow() is muted here.
    const auto selected = model_.selectedMessage();
    const auto it = selected ? rowsById_.find(*selected) : rowsById_.end();
    if (it != rowsById_.end() && it->second->get_visible()) {
        if (list_.get_selected_row() != it->second) list_.select_row(*it->second);
    } else if (list_.get_selected_row()) {
        list_.unselect_all();
    }
    rendering_ = false;
}

void MessageListPane::rebuildRows() {
    // get_children() returns a separate vector, so removing rows while looping is fine. Removal
    // leaves a managed row alive, hence the delete. The pointers in rowsById_ dangle from then
    // until the clear() below, so nothing may look a row up in between.
    for (Gtk::Widget* child : list_.get_children()) {
        list_.remove(*child);
        delete child;
    }
    rowsById_.clear();
    for (const InboxRow& row : model_.rows()) {
        auto* widget = Gtk::make_managed<MessageRow>(row);
        list_.append(*widget);
        rowsById_[row.message.id] = widget;
    }
    scroller_.get_vadjustment()->set_value(0);
}

// A click selects and then activates the row: the message is opened once.
void MessageListPane::openRow(Gtk::ListBoxRow* row) {
    // The row is null when the selection was cleared, which does not close the open message.
    if (rendering_ || !row) return;
    auto* message = dynamic_cast<MessageRow*>(row);
    if (message && model_.selectedMessage() != message->id) model_.chooseMessage(message->id);
}

// Visible rows in list order; empty while the "none" child is showing.
std::vector<Gtk::ListBoxRow*> MessageListPane::shownRows() {
    std::vector<Gtk::ListBoxRow*> rows;
    if (stack_.get_visible_child_name() != "list") return rows;
    for (int i = 0; auto* row = list_.get_row_at_index(i); ++i)
        if (row->get_visible()) rows.push_back(row);
    return rows;
}

void MessageListPane::step(int delta) {
    const std::vector<Gtk::ListBoxRow*> rows = shownRows();
    if (rows.empty()) return;
    auto* current = list_.get_selected_row();
    auto at = std::find(rows.begin(), rows.end(), current);
    Gtk::ListBoxRow* next = nullptr;
    if (at == rows.end()) {
        next = delta > 0 ? rows.front() : rows.back();
    } else {
        // Signed arithmetic lets a step stop at either end: with 5 rows, index 4 and delta +1 give
        // 5, clamped to 4, and index 0 with delta -1 gives -1, clamped to 0. The empty check above
        // keeps the upper bound from falling below the lower.
        const auto index = std::clamp<std::ptrdiff_t>((at - rows.begin()) + delta, 0,
                                                      static_cast<std::ptrdiff_t>(rows.size()) - 1);
        next = rows[static_cast<std::size_t>(index)];
    }
    list_.select_row(*next);  // opens it
    next->grab_focus();
}

void MessageListPane::openFocused() {
    for (Gtk::ListBoxRow* row : shownRows())
        if (row->has_focus()) {
            list_.select_row(*row);
            return;
        }
    // With the focus elsewhere, the selected row goes straight to openRow(), since selecting it
    // again would bring no signal.
    if (auto* chosen = list_.get_selected_row()) openRow(chosen);
}

void MessageListPane::focusChosen() {
    if (auto* chosen = list_.get_selected_row(); chosen && chosen->get_visible()) {
        chosen->grab_focus();
        return;
    }
    const std::vector<Gtk::ListBoxRow*> rows = shownRows();
    if (!rows.empty()) rows.front()->grab_focus();
}

}  // namespace quillhaven::ui
