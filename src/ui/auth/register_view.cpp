/*
 * Builds the registration card and keeps it in step with the model it owns. Each of the four
 * entries feeds a model setter, and the model's change signal runs refresh(), which writes the
 * state back to the widgets. Enter and the button share onSubmit(), which lets the model judge the
 * form and then moves the focus to the name or address if that is what holds it up. The
 * constructor ends with a refresh() of its own, which gives the submit button its first label.
 */
#include "ui/auth/register_view.hpp"

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

RegisterView::RegisterView(AppContext& context) : model_(context) {
    Gtk::Box& card = this->card();

    auto* brand = makeBrandLink();
    brand->signal_clicked().connect(sigc::mem_fun(model_, &RegisterModel::openHome));
    card.pack_start(*brand, Gtk::PACK_SHRINK);
    card.pack_start(*makeLabel(_("Create your Quillhaven account"), "qh-auth-title"), Gtk::PACK_SHRINK);
    card.pack_start(*makeLabel(_("Start your email workspace."), "qh-muted"), Gtk::PACK_SHRINK);

    name_ = Gtk::make_managed<Gtk::Entry>();
    name_->set_name("name");
    name_->set_placeholder_text(_("Your name"));
    name_->set_input_purpose(Gtk::INPUT_PURPOSE_NAME);
    card.pack_start(*makeFieldLabel(_("Username*"), *name_), Gtk::PACK_SHRINK);
    card.pack_start(*name_, Gtk::PACK_SHRINK);

    email_ = Gtk::make_managed<Gtk::Entry>();
    email_->set_name("email");
    email_->set_placeholder_text(_("Enter your email address"));
    email_->set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
    card.pack_start(*makeFieldLabel(_("Email address*"), *email_), Gtk::PACK_SHRINK);
    card.pack_start(*email_, Gtk::PACK_SHRINK);

    // The row goes on the card, while the entry inside it takes the name, the label and the text
    // binding; the toggle is connected further down.
    password_ = makePasswordField();
    password_.entry->set_name("password");
    card.pack_start(*makeFieldLabel(_("Password*"), *password_.entry), Gtk::PACK_SHRINK);
    card.pack_start(*password_.row, Gtk::PACK_SHRINK);

    confirm_ = makePasswordField();
    confirm_.entry->set_name("confirmPassword");
    card.pack_start(*makeFieldLabel(_("Confirm Password*"), *confirm_.entry), Gtk::PACK_SHRINK);
    card.pack_start(*confirm_.row, Gtk::PACK_SHRINK);

    error_ = makeAlertLine();
    card.pack_start(*error_, Gtk::PACK_SHRINK);

    submit_ = Gtk::make_managed<Gtk::Button>();
    addClass(*submit_, "suggested-action");
    card.pack_start(*submit_, Gtk::PACK_SHRINK);

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    footer->set_halign(Gtk::ALIGN_CENTER);
    footer->pack_start(*makeLabel(_("Already have an account?"), "qh-muted"), Gtk::PACK_SHRINK);
    auto* signIn = Gtk::make_managed<Gtk::Button>(_("Sign in instead"));
    signIn->set_relief(Gtk::RELIEF_NONE);
    addClass(*signIn, "qh-link");
    // Screen readers announce a widget by its role. This button leads to another screen, so it is
    // presented as a link.
    signIn->get_accessible()->set_role(Atk::ROLE_LINK);
    footer->pack_start(*signIn, Gtk::PACK_SHRINK);
    card.pack_start(*footer, Gtk::PACK_SHRINK);

    // Wires one entry: edits go to the given setter, Enter to onSubmit(). Passing the setter as a
    // member pointer lets one lambda serve all four fields.
    const auto follow = [this](Gtk::Entry& entry, void (RegisterModel::*set)(std::string)) {
        bindEntry(entry, *this, model_, set);
        entry.signal_activate().connect(sigc::mem_fun(*this, &RegisterView::onSubmit));
    };
    follow(*name_, &RegisterModel::setName);
    follow(*email_, &RegisterModel::setEmail);
    follow(*password_.entry, &RegisterModel::setPassword);
    follow(*confirm_.entry, &RegisterModel::setConfirmPassword);
    // Each toggle has its own flag in the model, so showing one password leaves the other hidden.
    password_.toggle->signal_clicked().connect(sigc::mem_fun(model_, &RegisterModel::togglePasswordVisible));
    confirm_.toggle->signal_clicked().connect(sigc::mem_fun(model_, &RegisterModel::toggleConfirmVisible));
    submit_->signal_clicked().connect(sigc::mem_fun(*this, &RegisterView::onSubmit));
    signIn->signal_clicked().connect(sigc::mem_fun(model_, &RegisterModel::openSignIn));
    model_.signalChanged().connect(sigc::mem_fun(*this, &RegisterView::refresh));

    refresh();
    show_all_children();
}

void RegisterView::onSubmit() {
    // Enter in an entry gets here even while the button is insensitive.
    if (model_.busy()) return;
    // Required and well-formed fields first: point at the first one that is not.
    if (model_.name().empty()) return name_->grab_focus();
    // Must be read before submit(): a form that goes out sets busy_, which turns canSubmit() false
    // and would look like a refused address.
    const bool send = model_.canSubmit();
    model_.submit();  // also says what is wrong with a malformed address
    // With a name present and nothing running, a false value can only mean an empty or malformed
    // address. Differing passwords leave it true, so the error line appears and the focus stays
    // where it is.
    if (!send) email_->grab_focus();
}

void RegisterView::refresh() {
    syncEntry(*name_, model_.name());
    syncEntry(*email_, model_.email());
    syncEntry(*password_.entry, model_.password());
    syncEntry(*confirm_.entry, model_.confirmPassword());
    password_.show(model_.passwordVisible(), RegisterModel::toggleName(model_.passwordVisible()),
                   RegisterModel::toggleIcon(model_.passwordVisible()));
    confirm_.show(model_.confirmVisible(), RegisterModel::toggleName(model_.confirmVisible()),
                  RegisterModel::toggleIcon(model_.confirmVisible()));
    // Follows each change of the model: "ann" is marked while it is being typed, "ann@b" no longer
    // is, and an empty field is not marked.
    setClass(*email_, "error", model_.emailInvalid());
    showLine(*error_, model_.errorText());
    submit_->set_label(model_.submitLabel());
    // Only a running request disables the button; an incomplete form is answered by onSubmit().
    submit_->set_sensitive(!model_.busy());
}

}  // namespace quillhaven::ui
