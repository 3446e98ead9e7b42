/*
 * Builds the account screen as a column of cards and keeps it in step with its AccountModel. Input
 * goes one way, from widget signals to the model's setters and actions; output comes back through
 * signalChanged(), on which render() rewrites the widgets from the model. The rendering_ flag
 * keeps the theme list and the registration check box from reporting render()'s own writes as user
 * choices. When an audit export arrives, an idle callback opens the save dialog and hands the
 * chosen path back to the model. The constructor lays out and connects everything before it starts
 * the model.
 */
#include "ui/account/account_view.hpp"

#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/window.h>
#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>

#include "ui/common/widgets.hpp"
#include "ui/core/preferences.hpp"
#include "ui/core/i18n.hpp"
#include "ui/mail/compose_widgets.hpp"

namespace quillhaven::ui {

using mailform::makeCaption;
using mailform::makeText;

namespace {

// Adds a titled card to the page and returns it for the caller to fill. The description label is
// passed in because some are members whose text render() changes, while others are fixed texts
// made on the spot. The card is managed, so the page owns it.
Gtk::Box* makeCard(Gtk::Box& page, const std::string& title, Gtk::Label* description) {
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    addClass(*card, "qh-card");
    addClass(*card, "qh-account-card");
    auto* heading = makeText(title, "qh-section-title");
    setAccessible(*heading, title, Atk::ROLE_HEADING);
    card->pack_start(*heading, Gtk::PACK_SHRINK);
    description->set_xalign(0);
    description->set_line_wrap(true);
    addClass(*description, "qh-muted");
    card->pack_start(*description, Gtk::PACK_SHRINK);
    page.pack_start(*card, Gtk::PACK_SHRINK);
    return card;
}

// Puts an entry and its button on one line: the first widget takes the spare width, the second
// keeps its natural size.
Gtk::Box* row(Gtk::Widget& first, Gtk::Widget& second) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    first.set_hexpand(true);
    box->pack_start(first, Gtk::PACK_EXPAND_WIDGET);
    box->pack_start(second, Gtk::PACK_SHRINK);
    return box;
}

}  // namespace

// sendPhone_ gets no label here, as its text depends on the account; the first render() sets it.
AccountView::AccountView(AppContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      model_(context),
      heading_(_("Account settings"), _("Manage your profile and verify the contact details used by Quillhaven.")),
      saveProfile_(_("Save profile")),
      saveEmail_(_("Save email")),
      resendEmail_(_("Resend verification email")),
      codeForm_(Gtk::ORIENTATION_VERTICAL, 6),
      verify_(_("Verify phone")),
      resendCode_(_("Resend code")),
      registered_(_("My organization is registered with PDPC")),
      savePrivacy_(_("Save privacy settings")),
      download_(_("Download account audit")) {
    installScreenStyles("account.css");
    pack_start(heading_, Gtk::PACK_SHRINK);

    // Profile.
    auto* profile = makeCard(*this, _("Profile"), makeText(_("These details identify your Quillhaven account.")));
    profile->pack_start(*makeCaption(_("Name"), name_), Gtk::PACK_SHRINK);
    profile->pack_start(name_, Gtk::PACK_SHRINK);
    profile->pack_start(*makeCaption(_("Company"), company_), Gtk::PACK_SHRINK);
    profile->pack_start(company_, Gtk::PACK_SHRINK);
    saveProfile_.set_halign(Gtk::ALIGN_START);
    addClass(saveProfile_, "suggested-action");
    profile->pack_start(saveProfile_, Gtk::PACK_SHRINK);

    // Email address.
    auto* emailCard = makeCard(*this, _("Email address"), &emailDescription_);
    // An input purpose is only a hint for input methods and on-screen keyboards. It filters
    // nothing, so the model still checks the text.
    email_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
    email_.set_placeholder_text("you@example.co.tz");
    // This entry has no caption label of its own, and a placeholder is no substitute for one, so
    // assistive technology gets the name from here. The phone and code entries are treated the
    // same way.
    email_.get_accessible()->set_name(_("Email address"));
    emailCard->pack_start(*row(email_, saveEmail_), Gtk::PACK_SHRINK);
    resendEmail_.set_halign(Gtk::ALIGN_START);
    addClass(resendEmail_, "qh-outline");
    // Keeps show_all_children() at the end of the constructor from revealing the button; render()
    // alone decides when it is visible.
    resendEmail_.set_no_show_all(true);
    emailCard->pack_start(resendEmail_, Gtk::PACK_SHRINK);

    // Phone verification.
    auto* phoneCard = makeCard(*this, _("Phone verification"), &phoneDescription_);
    phone_.set_input_purpose(Gtk::INPUT_PURPOSE_PHONE);
    phone_.set_placeholder_text("+255…");
    phone_.get_accessible()->set_name(_("Phone number"));
    phoneCard->pack_start(*row(phone_, sendPhone_), Gtk::PACK_SHRINK);
    code_.set_input_purpose(Gtk::INPUT_PURPOSE_PIN);
    code_.set_placeholder_text(_("6-digit code"));
    code_.get_accessible()->set_name(_("Verification code"));
    codeForm_.pack_start(*row(code_, verify_), Gtk::PACK_SHRINK);
    resendCode_.set_halign(Gtk::ALIGN_START);
    resendCode_.set_relief(Gtk::RELIEF_NONE);
    codeForm_.pack_start(resendCode_, Gtk::PACK_SHRINK);
    // This also stops show_all_children() from reaching the widgets inside the form, so render()
    // has to show them itself.
    codeForm_.set_no_show_all(true);
    phoneCard->pack_start(codeForm_, Gtk::PACK_SHRINK);

    // Colour theme.
    auto* themeCard = makeCard(*this, _("Color theme"), makeText(_("Choose the color style for Quillhaven.")));
    // The stored value serves as the row's id and only the label is translated, so get_active_id()
    // returns what setPreset() expects in any language.
    for (const auto& preset : colourPresets()) preset_.append(preset.value, _(preset.label));
    preset_.set_halign(Gtk::ALIGN_START);
    themeCard->pack_start(*makeCaption(_("Theme"), preset_), Gtk::PACK_SHRINK);
    themeCard->pack_start(preset_, Gtk::PACK_SHRINK);

    // Reports for all the cards above it. The privacy card has a separate status line, matching
    // the model's two sets of busy, error and success state.
    pack_start(status_, Gtk::PACK_SHRINK);

    // Privacy and data retention.
    auto* privacy = makeCard(*this, _("Privacy and data retention"),
                             makeText(_("Manage your PDPC registration record, message retention preference, and "
                                        "account activity export.")));
    privacy->pack_start(registered_, Gtk::PACK_SHRINK);
    // TRANSLATORS: placeholder of the certificate number field, which may stay empty.
    certificate_.set_placeholder_text(_("Optional"));
    privacy->pack_start(*makeCaption(_("Certificate number"), certificate_), Gtk::PACK_SHRINK);
    privacy->pack_start(certificate_, Gtk::PACK_SHRINK);
    // TRANSLATORS: the form of the date the field takes (year-month-day, in digits).
    date_.set_placeholder_text(_("YYYY-MM-DD"));
    date_.set_width_chars(12);
    date_.set_halign(Gtk::ALIGN_START);
    privacy->pack_start(*makeCaption(_("Registration date"), date_), Gtk::PACK_SHRINK);
    privacy->pack_start(date_, Gtk::PACK_SHRINK);
    // Digits are again only suggested; savePrivacy() refuses anything but 1 to 3650 when the user
    // saves.
    retention_.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
    retention_.set_width_chars(8);
    retention_.set_halign(Gtk::ALIGN_START);
    privacy->pack_start(*makeCaption(_("Default message retention (days)"), retention_), Gtk::PACK_SHRINK);
    privacy->pack_start(retention_, Gtk::PACK_SHRINK);
    auto* privacyButtons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    addClass(savePrivacy_, "suggested-action");
    addClass(download_, "qh-outline");
    privacyButtons->pack_start(savePrivacy_, Gtk::PACK_SHRINK);
    privacyButtons->pack_start(download_, Gtk::PACK_SHRINK);
    privacy->pack_start(*privacyButtons, Gtk::PACK_SHRINK);
    updated_.set_xalign(0);
    addClass(updated_, "qh-muted");
    updated_.set_no_show_all(true);
    privacy->pack_start(updated_, Gtk::PACK_SHRINK);
    privacy->pack_start(privacyStatus_, Gtk::PACK_SHRINK);

    // Each entry is paired with the setter of the very value that render() writes back to it. Keep
    // the two lists in step: an entry missing from either would lose edits or show old text.
    bindEntry(name_, *this, model_, &AccountModel::setName);
    bindEntry(company_, *this, model_, &AccountModel::setCompany);
    bindEntry(email_, *this, model_, &AccountModel::setEmail);
    bindEntry(phone_, *this, model_, &AccountModel::setPhone);
    bindEntry(code_, *this, model_, &AccountModel::setCode);
    bindEntry(certificate_, *this, model_, &AccountModel::setCertificateNumber);
    bindEntry(date_, *this, model_, &AccountModel::setRegistrationDate);
    bindEntry(retention_, *this, model_, &AccountModel::setRetentionDays);
    saveProfile_.signal_clicked().connect(sigc::mem_fun(model_, &AccountModel::saveProfile));
    // Enter goes straight to the model, even while the button is insensitive. That is harmless
    // because the action tests its own condition: with five characters in the code field, for
    // example, verifyPhone() does nothing.
    name_.signal_activate().connect(sigc::mem_fun(model_, &AccountModel::saveProfile));
    company_.signal_activate().connect(sigc::mem_fun(model_, &AccountModel::saveProfile));
    saveEmail_.signal_clicked().connect(sigc::mem_fun(model_, &AccountModel::saveEmail));
    email_.signal_activate().connect(sigc::mem_fun(model_, &AccountModel::saveEmail));
    resendEmail_.signal_clicked().connect(sigc::mem_fun(model_, &AccountModel::resendEmail));
    sendPhone_.signal_clicked().connect(sigc::mem_fun(model_, &AccountModel::sendPhone));
    phone_.signal_activate().connect(sigc::mem_fun(model_, &AccountModel::sendPhone));
    verify_.signal_clicked().connect(sigc::mem_fun(model_, &AccountModel::verifyPhone));
    code_.signal_activate().connect(sigc::mem_fun(model_, &AccountModel::verifyPhone));
    resendCode_.signal_clicked().connect(sigc::mem_fun(model_, &AccountModel::resendCode));
    // Setting the active row in render() emits this signal too, so the flag is needed to tell a
    // user's choice from a redraw. The check box below follows the same rule.
    preset_.signal_changed().connect([this] {
        if (!rendering_) model_.setPreset(preset_.get_active_id());
    });
    registered_.signal_toggled().connect([this] {
        if (!rendering_) model_.setPdpcRegistered(registered_.get_active());
    });
    savePrivacy_.signal_clicked().connect(sigc::mem_fun(model_, &AccountModel::savePrivacy));
    retention_.signal_activate().connect(sigc::mem_fun(model_, &AccountModel::savePrivacy));
    download_.signal_clicked().connect(sigc::mem_fun(model_, &AccountModel::downloadAudit));
    // The connection is kept so that the destructor can cut it.
    changed_ = model_.signalChanged().connect(sigc::mem_fun(*this, &AccountView::render));
    // The dialog runs its own loop: it opens once the model's answer has been handled, not inside it.
    auditReady_ = model_.signalAuditReady().connect([this](std::string name) {
        // track_obj() ties the queued call to this view, so it is dropped if the view is destroyed
        // before the main loop becomes idle. The name is captured by value because the signal's
        // argument is gone by then.
        Glib::signal_idle().connect_once(
            sigc::track_obj([this, name] { offerAuditFile(name); }, *this));
    });

    // The first render() supplies labels and visibility from the still empty model, so the screen
    // is complete before any answer arrives.
    render();
    show_all_children();
    // Comes last because the loads report through signalChanged(), which must be connected by
    // then.
    model_.start();
}

// Runs before the members are destroyed, so no late signal can call render() on widgets that are
// being torn down.
AccountView::~AccountView() {
    changed_.disconnect();
    auditReady_.disconnect();
}

void AccountView::offerAuditFile(std::string fileName) {
    // get_toplevel() returns the topmost widget even when that is not a window. The cast then
    // gives null and the dialog opens without a parent.
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    auto dialog = Gtk::FileChooserNative::create(_("Save account audit"), Gtk::FILE_CHOOSER_ACTION_SAVE, _("_Save"), _("_Cancel"));
    if (window) dialog->set_transient_for(*window);
    dialog->set_modal(true);
    dialog->set_do_overwrite_confirmation(true);
    dialog->set_current_name(fileName);
    auto filter = Gtk::FileFilter::create();
    filter->set_name("JSON");
    filter->add_mime_type("application/json");
    dialog->add_filter(filter);
    // run() blocks in a nested main loop until the user answers. On cancel nothing is sent to the
    // model, which keeps the export until a later download replaces it.
    if (dialog->run() == Gtk::RESPONSE_ACCEPT) {
        const std::string path = dialog->get_filename();
        // The path is empty when the chosen place has no local file name, and then nothing is
        // written.
        if (!path.empty()) model_.saveAudit(path);
    }
}

// Redraws everything from the model on each change and keeps no record of what changed. It must
// only read the model: a setter called from here could emit signalChanged() and enter render()
// again.
void AccountView::render() {
    rendering_ = true;
    const bool busy = model_.busy();
    syncEntry(name_, model_.name());
    syncEntry(company_, model_.company());
    syncEntry(email_, model_.email());
    syncEntry(phone_, model_.phone());
    // After a paste of "123 456" the model holds "123456", and this puts the shortened text into
    // the field.
    syncEntry(code_, model_.code());
    saveProfile_.set_label(model_.saveProfileLabel());
    saveProfile_.set_sensitive(model_.canSaveProfile());
    emailDescription_.set_text(model_.emailDescription());
    saveEmail_.set_sensitive(model_.canSaveEmail());
    resendEmail_.set_visible(model_.showResendEmail());
    resendEmail_.set_sensitive(!busy);
    phoneDescription_.set_text(model_.phoneDescription());
    sendPhone_.set_label(model_.phoneButtonLabel());
    sendPhone_.set_sensitive(model_.canSendPhone());
    codeForm_.set_visible(model_.showCodeForm());
    // Showing the form does not show its children, which the constructor's show_all_children()
    // passed over.
    if (model_.showCodeForm()) codeForm_.show_all_children();
    verify_.set_sensitive(model_.canVerifyPhone());
    resendCode_.set_sensitive(!busy);
    // Compared first, so that a redraw does not select the same row again.
    if (preset_.get_active_id() != model_.preset()) preset_.set_active_id(model_.preset());
    status_.set(busy, model_.errorText(), model_.successText());

    registered_.set_active(model_.pdpcRegistered());
    syncEntry(certificate_, model_.certificateNumber());
    syncEntry(date_, model_.registrationDate());
    syncEntry(retention_, model_.retentionDays());
    savePrivacy_.set_label(model_.savePrivacyLabel());
    savePrivacy_.set_sensitive(model_.canSavePrivacy());
    download_.set_sensitive(model_.canDownloadAudit());
    const auto updated = model_.updatedLine();
    // The label is emptied as well as hidden while the profile has no update time.
    updated_.set_text(updated.value_or(""));
    updated_.set_visible(updated.has_value());
    privacyStatus_.set(model_.privacyBusy(), model_.privacyErrorText(), model_.privacySuccessText());
    // Cleared only after the last write, since the widget signals fire during the calls above.
    rendering_ = false;
}

}  // namespace quillhaven::ui
