/*
 * Keeps a combo box and the model's selected address in step. A pick is passed to the model, and
 * render() copies the model's addresses and selection back.
 */
#include "ui/developers/address_picker.hpp"

#include <sigc++/adaptors/track_obj.h>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

AddressPicker::AddressPicker(DevelopersModel& model) : model_(model) {
    setAccessible(*this, _("Receiving address"));
    signal_changed().connect(sigc::track_obj(
        [this] {
            // Refilling or selecting in render() also emits "changed", which must not count as a
            // pick.
            if (rendering_) return;
            const Glib::ustring id = get_active_id();
            if (!id.empty()) model_.selectAddress(id.raw());
        },
        *this));
}

void AddressPicker::render() {
    rendering_ = true;
    std::string sig;
    for (const auto& a : model_.addresses()) sig += std::to_string(a.id) + ":" + pickerLabel(a) + "\n";
    // An unchanged list keeps its rows.
    if (sig != shown_) {
        shown_ = sig;
        remove_all();
        for (const auto& a : model_.addresses()) append(std::to_string(a.id), pickerLabel(a));
    }
    if (!model_.selectedAddress().empty()) set_active_id(model_.selectedAddress());
    rendering_ = false;
}

}  // namespace quillhaven::ui
