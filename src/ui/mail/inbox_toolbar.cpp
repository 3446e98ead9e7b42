/*
 * Carries state both ways between the inbox model and its input widgets: the constructor wires
 * user changes to model setters, and render() writes the model's values back. GTK emits the same
 * change signals for values set by code, so render() holds rendering_ true while it writes, and
 * the picker and switch handlers then return without touching the model.
 */
#include "ui/mail/inbox_toolbar.hpp"

#include <sigc++/adaptors/track_obj.h>

#include <string>

#include "ui/common/widgets.hpp"

namespace quillhaven::ui {

InboxToolbar::InboxToolbar(InboxModel& model) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), model_(model) {
    setAccessible(addressPicker_, InboxModel::addressPickerLabel());
    addressPicker_.set_tooltip_text(InboxModel::addressPickerLabel());
    addressPicker_.signal_changed().connect(sigc::mem_fun(*this, &InboxToolbar::onAddressChanged));
    pack_start(addressPicker_, Gtk::PACK_SHRINK);

    // track_obj ties the lambda to this widget, so the slot is disconnected when the toolbar is
    // destroyed.
    unreadSwitch_.signal_toggled().connect(sigc::track_obj(
        [this] {
            if (!rendering_) model_.setUnreadOnly(unreadSwitch_.get_active());
        },
        *this));
    pack_start(unreadSwitch_, Gtk::PACK_SHRINK);

    search_.set_placeholder_text(InboxModel::searchPlaceholder());
    setAccessible(search_, InboxModel::searchLabel());
    search_.set_hexpand(true);
    // Every keystroke filters at once: the page is in memory.
    bindEntry(search_, *this, [this](std::string text) { model_.setSearchText(text); });
    pack_start(search_, Gtk::PACK_EXPAND_WIDGET);
}

void InboxToolbar::render() {
    rendering_ = true;
    // The picker's entries change only with the address list; the active one follows the model.
    const auto& addresses = model_.addresses();
    if (static_cast<std::size_t>(addressPicker_.get_model()->children().size()) != addresses.size()) {
        addressPicker_.remove_all();
        // The row id is the address id as text: 7 is stored as "7", matched by set_active_id below
        // and parsed back to 7 in onAddressChanged().
        for (const InboundAddress& a : addresses) addressPicker_.append(std::to_string(a.id), model_.addressText(a));
    }
    addressPicker_.set_visible(model_.showAddressPicker());
    const auto selected = model_.selectedAddress();
    // set_active_id returns false when no row has that id; -1 then leaves the picker blank.
    if (!selected || !addressPicker_.set_active_id(std::to_string(*selected))) addressPicker_.set_active(-1);

    unreadSwitch_.set_label(model_.unreadSwitchLabel());
    unreadSwitch_.set_active(model_.unreadOnly());
    syncEntry(search_, model_.searchText());
    rendering_ = false;
}

void InboxToolbar::onAddressChanged() {
    if (rendering_) return;
    const Glib::ustring id = addressPicker_.get_active_id();
    // No active row gives an empty id, on which std::stoll would throw.
    if (id.empty()) return;
    model_.chooseAddress(std::stoll(id.raw()));
}

}  // namespace quillhaven::ui
