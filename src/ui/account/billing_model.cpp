/*
 * Holds the state behind the billing screen and runs its service calls as coroutines. Each action
 * checks its preconditions, sets busy_ and clears the old messages, then spawns a task that stores
 * a result or an error and emits the change signal, on which the view reads everything again. A
 * hosted checkout spans two steps: runTopUp opens the payment page and sets checkoutOpened_, and
 * the next windowActivated consumes that flag and reads the balance again.
 */
#include "ui/account/billing_model.hpp"

#include <giomm/appinfo.h>
#include <glib.h>

#include <chrono>

#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/money.hpp"
#include "ui/core/router.hpp"
#include "ui/service/auth.hpp"
#include "ui/service/billing.hpp"
#include "ui/service/call.hpp"

namespace quillhaven {

namespace {

// Turns the exception that giomm throws on a failed launch into false, which is the failure result
// UriOpener promises.
bool openInBrowser(const std::string& uri) {
    try {
        return Gio::AppInfo::launch_default_for_uri(uri);
    } catch (const Glib::Error&) {
        return false;
    }
}

}  // namespace

BillingModel::BillingModel(AppContext& context)
    : context_(context), opener_(openInBrowser), amountText_(std::to_string(kPresetAmount)) {}

bool BillingModel::signedIn() const { return service::storedToken(context_.api).has_value(); }

void BillingModel::start() {
    if (!signedIn()) {
        scope_.spawn(goToSignIn());
        return;
    }
    loading_ = true;
    scope_.spawn(runLoad());
}

Task<void> BillingModel::goToSignIn() {
    // BillingView calls start() from its own constructor, so the route is replaced after an
    // awaited zero-length sleep and not directly in start().
    co_await sleepFor(std::chrono::milliseconds(0));
    context_.router.replace(routes::kLogin);
}

Task<void> BillingModel::runLoad() {
    std::vector<Task<void>> both;
    // Both tasks write here through a pointer. It stays valid because this coroutine's frame lives
    // until whenAll has finished.
    std::string failure;
    // Both requests run together; the first failure is the one shown.
    auto balance = [](BillingModel* self, std::string* failed) -> Task<void> {
        Outcome<long long> got = co_await attempt(service::walletBalance(self->context_.api), _(kLoadFailedText));
        if (got) self->balance_ = *got;
        else if (failed->empty()) *failed = got.error;
    };
    auto account = [](BillingModel* self, std::string* failed) -> Task<void> {
        Outcome<CurrentUser> got = co_await attempt(service::currentUser(self->context_.api), _(kLoadFailedText));
        if (got) {
            self->phone_ = got->phone_number.value_or("");
            self->phoneVerified_ = got->phoneVerified();
        } else if (failed->empty()) {
            *failed = got.error;
        }
    };
    both.push_back(balance(this, &failure));
    both.push_back(account(this, &failure));
    co_await whenAll(std::move(both));
    // A failure of one request does not discard the other's result: a balance that arrived is kept
    // even when the account could not be read.
    if (!failure.empty()) error_ = failure;
    loading_ = false;
    changed();
}

std::string BillingModel::balanceText() const { return balance_ ? tzsText(*balance_) : "—"; }

void BillingModel::setAmountText(std::string text) {
    // Unchanged text announces nothing, so writing the model's own text back into the entry does
    // not start another round of rendering.
    if (text == amountText_) return;
    amountText_ = std::move(text);
    changed();
}

void BillingModel::stepAmount(int steps) {
    // Text that is not a number steps from the preset, so one step up from "abc" gives 10500.
    const long long now = amount().value_or(kPresetAmount);
    long long next = now + steps * kAmountStep;
    // Like a number field's arrows: snap onto the steps counted from the minimum.
    if ((next - kMinimumAmount) % kAmountStep != 0)
        next = kMinimumAmount + ((now - kMinimumAmount) / kAmountStep + (steps > 0 ? 1 : 0)) * kAmountStep;
    // Empty text counts as 0, so a step up gives 500 and is raised here to 2000.
    if (next < kMinimumAmount) next = kMinimumAmount;
    setAmountText(std::to_string(next));
}

std::optional<long long> BillingModel::amount() const { return parseAmount(amountText_); }

std::string BillingModel::phoneLine() const {
    if (phoneVerified_) return fill(_("Verified account phone: %1"), {phone_});
    if (phone_.empty())
        return _("A verified phone number is required for mobile money. Verify your phone in account settings, or "
                 "use hosted checkout.");
    return fill(_("Phone %1 is not verified. Verify your phone in account settings, or use hosted checkout."), {phone_});
}

bool BillingModel::canContinueToPayment() const {
    const auto value = amount();
    return !busy_ && value && *value >= kMinimumAmount;
}

bool BillingModel::canPayWithPhone() const { return canContinueToPayment() && phoneVerified_; }

void BillingModel::continueToPayment() {
    // Checked again here because pressing Enter in the amount field calls this directly, whatever
    // the state of the button.
    if (!signedIn() || !canContinueToPayment()) return;
    // Set before the task is spawned, so a second press is refused by canContinueToPayment until
    // runTopUp resets it.
    busy_ = true;
    error_.clear();
    success_.clear();
    changed();
    scope_.spawn(runTopUp(*amount()));
}

bool BillingModel::openablePaymentAddress(const std::string& address) {
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return false;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    bool allowed = false;
    // The scheme and host strings belong to uri, so they are compared before the unref. An address
    // carrying a user name or password is refused even with https.
    if (scheme && host && *host && g_uri_get_userinfo(uri) == nullptr) {
        if (g_ascii_strcasecmp(scheme, "https") == 0) {
            allowed = true;
        } else if (g_ascii_strcasecmp(scheme, "http") == 0) {
            // Plain http passes for the local machine on whatever port. GUri gives an IPv6 host
            // without its brackets, hence the bare "::1".
            allowed = g_ascii_strcasecmp(host, "127.0.0.1") == 0 || g_ascii_strcasecmp(host, "localhost") == 0 ||
                      g_strcmp0(host, "::1") == 0;
        }
    }
    g_uri_unref(uri);
    return allowed;
}

Task<void> BillingModel::runTopUp(long long amount) {
    Outcome<TopUpAnswer> got = co_await attempt(service::startTopUp(context_.api, amount), _(kTopUpFailedText));
    if (!got) {
        error_ = got.error;
    } else if (const auto address = got->paymentAddress()) {
        // The window cannot become the payment page: the page opens in the browser, and only
        // at an address that is safe to hand over.
        if (!openablePaymentAddress(*address)) {
            error_ = _(kRefusedAddressText);
        } else if (!opener_(*address)) {
            error_ = _(kOpenFailedText);
        } else {
            // Set once the opener has reported success, so a refused or failed opening does not
            // trigger a balance check later.
            checkoutOpened_ = true;
            success_ = _(kCheckoutOpenedText);
        }
    } else {
        success_ = got->message.empty() ? std::string(_(kSubmittedText)) : got->message;
    }
    busy_ = false;
    changed();
}

void BillingModel::payWithPhone() {
    if (!signedIn() || !canPayWithPhone()) return;
    busy_ = true;
    error_.clear();
    success_.clear();
    changed();
    scope_.spawn(runPhoneTopUp(*amount()));
}

Task<void> BillingModel::runPhoneTopUp(long long amount) {
    Outcome<std::string> got = co_await attempt(service::startPhoneTopUp(context_.api, amount), _(kPhoneFailedText));
    if (got)
        success_ = got->empty() ? fill(_("Payment request started for %1."), {phone_}) : *got;
    else
        error_ = got.error;
    busy_ = false;
    changed();
}

void BillingModel::windowActivated() {
    if (!checkoutOpened_ || !signedIn()) return;
    // Cleared before the check starts, so switching windows repeatedly reads the balance once for
    // each opened checkout.
    checkoutOpened_ = false;
    rechecks_.start(runRecheck(balance_.value_or(0)));
}

Task<void> BillingModel::runRecheck(long long before) {
    Outcome<long long> got = co_await attempt(service::walletBalance(context_.api), _(kLoadFailedText));
    if (!got) {
        error_ = got.error;  // the balance shown before stays
    } else {
        balance_ = *got;
        // With 12500 before and 22500 now, the new balance is announced; an equal balance leaves
        // the earlier messages standing.
        if (*got != before) {
            error_.clear();
            success_ = fill(_("Your balance is now %1."), {tzsText(*got)});
        }
    }
    changed();
}

}  // namespace quillhaven
