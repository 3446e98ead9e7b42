/*
 * Builds the balance and top-up cards and keeps them in step with BillingModel. Input flows one
 * way: typing, key presses and clicks call model methods, the model emits its change signal, and
 * render copies the whole model state back into the widgets. The view also follows the active
 * state of whichever window contains it, so that the model learns when the person returns from the
 * browser. The constructor connects everything before it starts the model, so that no change goes
 * unseen.
 */
#include "ui/account/billing_view.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"
#include "ui/mail/compose_widgets.hpp"

namespace quillhaven::ui {

using mailform::makeCaption;
using mailform::makeText;

BillingView::BillingView(AppContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      model_(context),
      heading_(_("Billing"), _("Manage the wallet balance used to send email through Quillhaven.")),
      balanceCard_(Gtk::ORIENTATION_VERTICAL, 6),
      fundsCard_(Gtk::ORIENTATION_VERTICAL, 10),
      down_("−"),
      up_("+"),
      pay_(_("Continue to payment")),
      phonePay_(_("Pay using verified phone")) {
    installScreenStyles("account.css");
    pack_start(heading_, Gtk::PACK_SHRINK);

    // Balance.
    addClass(balanceCard_, "qh-card");
    addClass(balanceCard_, "qh-account-card");
    auto* balanceTitle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    balanceTitle->pack_start(*Gtk::make_managed<Gtk::Image>("auth-smartcard-symbolic", Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
    balanceTitle->pack_start(*makeText(_("Available balance"), "qh-muted"), Gtk::PACK_EXPAND_WIDGET);
    balanceCard_.pack_start(*balanceTitle, Gtk::PACK_SHRINK);
    balance_.set_xalign(0);
    // Lets the person select and copy the balance.
    balance_.set_selectable(true);
    addClass(balance_, "qh-balance-value");
    balanceCard_.pack_start(balance_, Gtk::PACK_SHRINK);
    pack_start(balanceCard_, Gtk::PACK_SHRINK);

    // Add funds.
    addClass(fundsCard_, "qh-card");
    addClass(fundsCard_, "qh-account-card");
    auto* title = makeText(_("Add funds"), "qh-section-title");
    // The label is plain text to GTK; the role lets assistive technology present it as a heading.
    setAccessible(*title, _("Add funds"), Atk::ROLE_HEADING);
    fundsCard_.pack_start(*title, Gtk::PACK_SHRINK);
    auto* description =
        makeText(_("Choose a top-up amount and complete payment through the available checkout method."), "qh-muted");
    description->set_line_wrap(true);
    fundsCard_.pack_start(*description, Gtk::PACK_SHRINK);
    fundsCard_.pack_start(*makeCaption(_("Amount in TZS"), amount_), Gtk::PACK_SHRINK);
    auto* amountRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    // This is a hint for on-screen keyboards and does not restrict what can be typed, so the model
    // still has to parse the text.
    amount_.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
    amount_.set_width_chars(14);
    amountRow->pack_start(amount_, Gtk::PACK_SHRINK);
    addClass(down_, "qh-step-button");
    addClass(up_, "qh-step-button");
    setAccessible(down_, _("Decrease amount by 500"));
    setAccessible(up_, _("Increase amount by 500"));
    amountRow->pack_start(down_, Gtk::PACK_SHRINK);
    amountRow->pack_start(up_, Gtk::PACK_SHRINK);
    fundsCard_.pack_start(*amountRow, Gtk::PACK_SHRINK);
    amountHint_.set_xalign(0);
    amountHint_.set_line_wrap(true);
    addClass(amountHint_, "qh-muted");
    // Keeps show_all_children in this constructor from revealing the hint; render decides whether
    // it is visible.
    amountHint_.set_no_show_all(true);
    fundsCard_.pack_start(amountHint_, Gtk::PACK_SHRINK);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    pay_.set_image_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
    pay_.set_image_position(Gtk::POS_RIGHT);
    // GTK settings can hide images in buttons, and this shows the arrow regardless.
    pay_.set_always_show_image(true);
    addClass(pay_, "suggested-action");
    addClass(phonePay_, "qh-outline");
    buttons->pack_start(pay_, Gtk::PACK_SHRINK);
    buttons->pack_start(phonePay_, Gtk::PACK_SHRINK);
    fundsCard_.pack_start(*buttons, Gtk::PACK_SHRINK);
    phoneLine_.set_xalign(0);
    phoneLine_.set_line_wrap(true);
    addClass(phoneLine_, "qh-muted");
    fundsCard_.pack_start(phoneLine_, Gtk::PACK_SHRINK);
    fundsCard_.pack_start(status_, Gtk::PACK_SHRINK);
    pack_start(fundsCard_, Gtk::PACK_SHRINK);

    bindEntry(amount_, *this, model_, &BillingModel::setAmountText);
    // Passing false connects ahead of the entry's default handler, which would otherwise deal with
    // the arrow keys first.
    amount_.signal_key_press_event().connect(sigc::mem_fun(*this, &BillingView::onAmountKey), false);
    // The slot holds a reference to model_, which is declared before the widgets and so outlives
    // them.
    amount_.signal_activate().connect(sigc::mem_fun(model_, &BillingModel::continueToPayment));
    down_.signal_clicked().connect([this] { model_.stepAmount(-1); });
    up_.signal_clicked().connect([this] { model_.stepAmount(1); });
    pay_.signal_clicked().connect(sigc::mem_fun(model_, &BillingModel::continueToPayment));
    phonePay_.signal_clicked().connect(sigc::mem_fun(model_, &BillingModel::payWithPhone));
    changed_ = model_.signalChanged().connect(sigc::mem_fun(*this, &BillingView::render));
    signal_hierarchy_changed().connect(sigc::mem_fun(*this, &BillingView::onHierarchyChanged));

    // Fills the widgets from the model's initial state, so the dash and the preset amount are
    // there before loading begins.
    render();
    show_all_children();
    // Comes last because starting may change the model, and by now render is connected and its
    // widgets are set up.
    model_.start();
}

BillingView::~BillingView() {
    // The widget base would drop these slots by itself, but only after the members are gone.
    // Disconnecting here keeps render and onActiveChanged from running on destroyed members.
    changed_.disconnect();
    active_.disconnect();
}

void BillingView::onHierarchyChanged(Gtk::Widget*) {
    // The old window's connection is dropped first; otherwise a view moved to another window would
    // react to both.
    active_.disconnect();
    // Outside a window, get_toplevel returns the topmost widget, possibly this view, so the cast
    // fails and nothing is connected.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()))
        active_ = window->property_is_active().signal_changed().connect(sigc::mem_fun(*this, &BillingView::onActiveChanged));
}

void BillingView::onActiveChanged() {
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    // The property changes when the window gains focus and when it loses it; just the gain is
    // passed on.
    if (window && window->is_active()) model_.windowActivated();
}

bool BillingView::onAmountKey(GdkEventKey* event) {
    // The keypad arrows have key values of their own. Returning true ends the handling, so the
    // arrow does not also move the focus; other keys return false and reach the entry as usual.
    if (event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_KP_Up) {
        model_.stepAmount(1);
        return true;
    }
    if (event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down) {
        model_.stepAmount(-1);
        return true;
    }
    return false;
}

// Reads the complete state on each change rather than tracking what changed, so it can run at any
// time and as often as needed.
void BillingView::render() {
    balance_.set_text(model_.balanceText());
    syncEntry(amount_, model_.amountText());
    const std::string hint = model_.amountHint();
    amountHint_.set_text(hint);
    amountHint_.set_visible(!hint.empty());
    // An amount of 1500 is valid text and shows no hint, yet it leaves both payment buttons
    // disabled because it is below the minimum of 2000.
    pay_.set_sensitive(model_.canContinueToPayment());
    phonePay_.set_sensitive(model_.canPayWithPhone());
    down_.set_sensitive(!model_.busy());
    up_.set_sensitive(!model_.busy());
    phoneLine_.set_text(model_.phoneLine());
    status_.set(model_.busy(), model_.errorText(), model_.successText());
}

}  // namespace quillhaven::ui
