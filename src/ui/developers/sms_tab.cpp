/*
 * Builds a fixed form and list frame once, then redraws the changing parts from the model each
 * time render() runs. Input goes one way, from the entries and buttons into DevelopersModel, and
 * comes back only through render(), which holds no state of its own beyond what it last drew. The
 * key box and the alert rows are each rebuilt only when their remembered content differs, so an
 * unrelated model change leaves those widgets alone.
 */
#include "ui/developers/sms_tab.hpp"

#include <sigc++/adaptors/track_obj.h>

#include "ui/core/i18n.hpp"
#include "ui/developers/developer_widgets.hpp"

namespace quillhaven::ui {

using namespace devui;

SmsTab::SmsTab(DevelopersModel& model, std::shared_ptr<CopyMarks> marks)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      model_(model),
      marks_(std::move(marks)),
      picker_(model),
      keyBox_(Gtk::ORIENTATION_VERTICAL, 0),
      rows_(Gtk::ORIENTATION_VERTICAL, 8) {
    auto* setup = card("phone-symbolic", _("SMS alerts for received email"),
                       _("Forward new-message alerts to a phone using your Larkline API key. The key is encrypted by "
                         "Quillhaven and shown only once."));
    setup->pack_start(*field(_("Receiving address"), picker_), Gtk::PACK_SHRINK);
    auto* form = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    phone_.set_placeholder_text("+255…");
    phone_.set_input_purpose(Gtk::INPUT_PURPOSE_PHONE);
    phone_.set_hexpand(true);
    setAccessible(phone_, _("Phone number"));
    form->pack_start(phone_, Gtk::PACK_EXPAND_WIDGET);
    key_.set_placeholder_text(_("Larkline API key"));
    key_.set_visibility(false);
    key_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
    key_.set_hexpand(true);
    setAccessible(key_, _("Larkline API key"));
    form->pack_start(key_, Gtk::PACK_EXPAND_WIDGET);
    enable_ = button(_("Enable SMS alert"));
    addClass(*enable_, "suggested-action");
    form->pack_start(*enable_, Gtk::PACK_SHRINK);
    setup->pack_start(*form, Gtk::PACK_SHRINK);
    setup->pack_start(keyBox_, Gtk::PACK_SHRINK);
    pack_start(*setup, Gtk::PACK_SHRINK);

    auto* list = card(nullptr, _("Configured alerts"), "");
    list->pack_start(rows_, Gtk::PACK_SHRINK);
    empty_.set_text(_("No SMS alerts configured for this address."));
    empty_.set_xalign(0);
    addClass(empty_, "qh-muted");
    // Keeps show_all_children() at the end of the constructor from revealing the label; only
    // render() decides when it is visible.
    empty_.set_no_show_all(true);
    list->pack_start(empty_, Gtk::PACK_SHRINK);
    pack_start(*list, Gtk::PACK_SHRINK);

    bindEntry(phone_, *this, model_, &DevelopersModel::setPhoneNumber);
    bindEntry(key_, *this, model_, &DevelopersModel::setLarklineKey);
    enable_->signal_clicked().connect(sigc::mem_fun(model_, &DevelopersModel::enableSms));
    // Enter in the key field calls the model directly, so this path does not depend on the
    // button's sensitivity.
    key_.signal_activate().connect(sigc::mem_fun(model_, &DevelopersModel::enableSms));
    show_all_children();
}

void SmsTab::render() {
    picker_.render();
    syncEntry(phone_, model_.phoneNumber());
    syncEntry(key_, model_.larklineKey());
    enable_->set_sensitive(model_.canEnableSms());

    // Both the flag and the text are compared. A second key issued while the first is still shown
    // leaves the flag true and changes only the text; hiding the key changes the flag and leaves
    // the box empty.
    if (model_.smsKeyShown() != keyShown_ || model_.newSmsKey() != shownKey_) {
        keyShown_ = model_.smsKeyShown();
        shownKey_ = model_.newSmsKey();
        clear(keyBox_);
        if (keyShown_) {
            keyBox_.pack_start(
                *secretBox(_("Save this notification key now"), shownKey_, _("Copy notification key"), marks_),
                Gtk::PACK_SHRINK);
            keyBox_.show_all();
        }
    }

    // Sums up what the rows display, so that equal text means no rebuild. An active alert a1 gives
    // "a1|+255700|A", and pausing it gives "a1|+255700|P", which forces one. A null delivery list
    // adds nothing, just like an empty one, and both draw no lines.
    std::string sig;
    for (const auto& alert : model_.smsAlerts()) {
        sig += alert.id + "|" + alert.phone_number + "|" + (alert.is_active ? "A" : "P") + "\n";
        if (const auto* list = model_.smsDeliveries(alert.id))
            for (const auto& d : *list) sig += " " + DevelopersModel::smsDeliveryLine(d) + "\n";
    }
    if (sig != shownRows_) {
        shownRows_ = sig;
        // These pointers refer to buttons inside rows_, so they are dropped together with the
        // rows; the loop at the end then meets only buttons of the current build.
        revokes_.clear();
        clear(rows_);
        for (const auto& alert : model_.smsAlerts()) {
            auto* block = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
            addClass(*block, "qh-dev-row");
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
            auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
            texts->pack_start(*text(alert.phone_number, "qh-dev-strong"), Gtk::PACK_SHRINK);
            texts->pack_start(*text(alert.is_active ? _("Active") : _("Paused"), "qh-muted"), Gtk::PACK_SHRINK);
            row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
            auto* deliveries = button(_("Deliveries"));
            // The id is copied because the click comes long after this loop's reference to the
            // alert has gone. track_obj disconnects the slot when the tab is destroyed.
            deliveries->signal_clicked().connect(
                sigc::track_obj([this, id = alert.id] { model_.viewSmsDeliveries(id); }, *this));
            row->pack_start(*deliveries, Gtk::PACK_SHRINK);
            auto* revoke = button(_("Revoke"), "user-trash-symbolic");
            revoke->signal_clicked().connect(sigc::track_obj([this, id = alert.id] { model_.revokeSms(id); }, *this));
            row->pack_start(*revoke, Gtk::PACK_SHRINK);
            revokes_.push_back(revoke);
            block->pack_start(*row, Gtk::PACK_SHRINK);
            if (const auto* list = model_.smsDeliveries(alert.id))
                for (const auto& d : *list) {
                    auto* line = text(DevelopersModel::smsDeliveryLine(d));
                    addClass(*line, "qh-dev-delivery");
                    if (!d.text.empty()) line->set_tooltip_text(d.text);
                    block->pack_start(*line, Gtk::PACK_SHRINK);
                }
            rows_.pack_start(*block, Gtk::PACK_SHRINK);
        }
        rows_.show_all();
    }
    // Runs on every render, because the busy state is not part of the row signature and a change
    // of it alone does not rebuild the rows.
    for (auto* revoke : revokes_) revoke->set_sensitive(!model_.busy());
    // While the model is busy the label stays hidden, so an empty list is not reported as final
    // during a request.
    empty_.set_visible(model_.smsAlerts().empty() && !model_.busy());
}

}  // namespace quillhaven::ui
