/*
 * Builds the sign-in card from top to bottom and keeps it in step with the model it owns. Typed
 * text goes through bindEntry() into the model's setters, and presses go to the model directly or
 * through onSubmit(). The model's change signal runs refresh(), which writes texts, labels and
 * sensitivity back to the widgets. The constructor also calls refresh() once itself, because the
 * submit button gets its label there.
 */
#include "ui/auth/login_view.hpp"

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

// The model is built before the body runs, so its address flags and googleEnabled() can already
// decide what goes on the card.
LoginView::LoginView(AppContext& context) : model_(context) {
    Gtk::Box& card = this->card();

    auto* brand = makeBrandLink();
    brand->signal_clicked().connect(sigc::mem_fun(model_, &LoginModel::openHome));
    card.pack_start(*brand, Gtk::PACK_SHRINK);
    card.pack_start(*makeLabel(_("Welcome to Quillhaven"), "qh-auth-title"), Gtk::PACK_SHRINK);
    card.pack_start(*makeLabel(_("Sign in to your email workspace."), "qh-muted"), Gtk::PACK_SHRINK);

    identifier_ = Gtk::make_managed<Gtk::Entry>();
    identifier_->set_name("identifier");
    identifier_->set_placeholder_text(_("Email or phone number"));
    // The purpose is a hint for input methods such as on-screen keyboards. GTK does not check the
    // text against it, so a phone number can still be typed.
    identifier_->set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
    card.pack_start(*makeFieldLabel(_("Email address*"), *identifier_), Gtk::PACK_SHRINK);
    card.pack_start(*identifier_, Gtk::PACK_SHRINK);

    password_ = makePasswordField();
    password_.entry->set_name("password");
    card.pack_start(*makeFieldLabel(_("Password*"), *password_.entry), Gtk::PACK_SHRINK);
    card.pack_start(*password_.row, Gtk::PACK_SHRINK);

    card.pack_start(*makeLabel(_("Secure sign in to your account"), "qh-muted"), Gtk::PACK_SHRINK);

    // The two flags come from the address once; their lines never change afterwards.
    auto* providerFailed = makeAlertLine();
    showLine(*providerFailed, model_.providerFailed() ? _(LoginModel::kProviderFailedText) : "");
    auto* registered = makeStatusLine();
    showLine(*registered, model_.registered() ? _(LoginModel::kRegisteredText) : "");
    // Unlike the two lines above, this one follows the model, so it is kept as a member for
    // refresh() to rewrite.
    error_ = makeAlertLine();
    card.pack_start(*providerFailed, Gtk::PACK_SHRINK);
    card.pack_start(*registered, Gtk::PACK_SHRINK);
    card.pack_start(*error_, Gtk::PACK_SHRINK);

    submit_ = Gtk::make_managed<Gtk::Button>();
    addClass(*submit_, "suggested-action");
    submit_->set_hexpand(true);
    card.pack_start(*submit_, Gtk::PACK_SHRINK);

    auto* heron = Gtk::make_managed<Gtk::Button>(_("Continue with Heron Accounts"));
    heron->set_image(*Gtk::make_managed<Gtk::Image>(packagedImage("heron-accounts.jpeg", 30, 30)));
    // GTK 3 may leave out button images depending on the desktop's settings; this shows the logo
    // regardless.
    heron->set_always_show_image(true);
    heron->set_image_position(Gtk::POS_LEFT);
    addClass(*heron, "qh-outline");
    card.pack_start(*heron, Gtk::PACK_SHRINK);
    // Google's own button lives in web pages; here the consent runs in the browser instead.
    if (model_.googleEnabled()) {
        google_ = Gtk::make_managed<Gtk::Button>(_("Sign in with Google"));
        addClass(*google_, "qh-outline");
        google_->signal_clicked().connect(sigc::mem_fun(model_, &LoginModel::continueWithGoogle));
        card.pack_start(*google_, Gtk::PACK_SHRINK);
    }

    card.pack_start(*makeLabel(_("Use your Quillhaven credentials or continue with Heron Accounts."), "qh-muted"),
                    Gtk::PACK_SHRINK);

    bindEntry(*identifier_, *this, model_, &LoginModel::setIdentifier);
    bindEntry(*password_.entry, *this, model_, &LoginModel::setPassword);
    // Enter in either field takes the same path as the button, so the check for empty fields
    // covers all three.
    identifier_->signal_activate().connect(sigc::mem_fun(*this, &LoginView::onSubmit));
    password_.entry->signal_activate().connect(sigc::mem_fun(*this, &LoginView::onSubmit));
    password_.toggle->signal_clicked().connect(sigc::mem_fun(model_, &LoginModel::togglePasswordVisible));
    submit_->signal_clicked().connect(sigc::mem_fun(*this, &LoginView::onSubmit));
    heron->signal_clicked().connect(sigc::mem_fun(model_, &LoginModel::continueWithHeronAccounts));
    model_.signalChanged().connect(sigc::mem_fun(*this, &LoginView::refresh));

    refresh();
    // GTK 3 widgets start out hidden and have to be shown once the card is complete.
    show_all_children();
}

void LoginView::onSubmit() {
    // The button is insensitive while busy, but Enter in an entry still gets here.
    if (model_.busy()) return;
    // Both fields are required: point at the first one still empty instead of sending.
    if (model_.identifier().empty()) return identifier_->grab_focus();
    if (model_.password().empty()) return password_.entry->grab_focus();
    model_.submit();
}

void LoginView::refresh() {
    syncEntry(*identifier_, model_.identifier());
    syncEntry(*password_.entry, model_.password());
    password_.show(model_.passwordVisible(), model_.passwordToggleName(), model_.passwordToggleIcon());
    showLine(*error_, model_.errorText());
    submit_->set_label(model_.submitLabel());
    // Stays pressable with empty fields, because onSubmit() answers by focusing the missing one;
    // tying it to canSubmit() would take that hint away.
    submit_->set_sensitive(!model_.busy());
    // The pointer is null when the build has no Google client id.
    if (google_) google_->set_sensitive(!model_.busy());
}

}  // namespace quillhaven::ui
