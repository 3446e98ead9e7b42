#pragma once
// The Billing screen (/apps/billing): the wallet balance, and top-ups through the hosted checkout
// (opened in the person's browser) or as a mobile-money request to the verified phone.

#include <sigc++/signal.h>

#include <functional>
#include <optional>
#include <string>

#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/superseding.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

class BillingModel {
public:
    static constexpr long long kPresetAmount = 10000;
    static constexpr long long kMinimumAmount = 2000;
    static constexpr long long kAmountStep = 500;
    static constexpr const char* kLoadFailedText = N_("Could not load billing details.");
    static constexpr const char* kTopUpFailedText = N_("Could not start top-up.");
    static constexpr const char* kPhoneFailedText = N_("Could not start mobile payment.");
    static constexpr const char* kSubmittedText = N_("Top-up request submitted.");
    static constexpr const char* kCheckoutOpenedText =
        N_("The payment page opened in your web browser. Your balance is read again when you return to this window.");
    static constexpr const char* kRefusedAddressText =
        N_("Quillhaven did not open the payment page: the service gave an address that is not a secure "
           "(https) web address. Try again later, or contact Quillhaven support.");
    static constexpr const char* kOpenFailedText =
        N_("Could not open the payment page in your web browser. Check that a default web browser is set.");
    static constexpr const char* kInvalidAmountText = N_("Enter the amount as whole shillings, for example 10000.");

    // Opens an address in the person's web browser; false when that failed.
    using UriOpener = std::function<bool(const std::string& uri)>;

    explicit BillingModel(AppContext& context);
    BillingModel(const BillingModel&) = delete;
    BillingModel& operator=(const BillingModel&) = delete;

    // Loads the balance and the account (the screen does this once it opens); without a stored
    // token the screen is replaced by the sign-in screen.
    void start();
    // The browser the checkout opens in (tests record the address instead).
    void setUriOpener(UriOpener opener) { opener_ = std::move(opener); }

    // The balance and the account are being read.
    bool loading() const noexcept { return loading_; }
    // "—" until loaded, then "12,500 TZS".
    std::string balanceText() const;
    const std::optional<long long>& balance() const noexcept { return balance_; }

    const std::string& amountText() const noexcept { return amountText_; }
    void setAmountText(std::string text);
    // The up and down controls: one step of 500 from the typed amount (never below the minimum).
    void stepAmount(int steps);
    // The typed amount as shillings; empty text is 0; nullopt when it is not a whole number.
    std::optional<long long> amount() const;
    // Shown under the field when the text is not an amount at all.
    std::string amountHint() const { return amount() ? std::string() : std::string(_(kInvalidAmountText)); }

    bool phoneVerified() const noexcept { return phoneVerified_; }
    const std::string& phoneNumber() const noexcept { return phone_; }
    // The muted line under the buttons.
    std::string phoneLine() const;

    bool busy() const noexcept { return busy_; }
    bool canContinueToPayment() const;
    bool canPayWithPhone() const;
    const std::string& errorText() const noexcept { return error_; }
    const std::string& successText() const noexcept { return success_; }

    // "Continue to payment".
    void continueToPayment();
    // "Pay using verified phone".
    void payWithPhone();
    // The window became the active one again: after a checkout was opened, the balance is read
    // once more and a change is announced.
    void windowActivated();
    bool awaitingCheckout() const noexcept { return checkoutOpened_; }

    // An address the checkout may open: https:// with a host, or http:// on this computer.
    static bool openablePaymentAddress(const std::string& address);

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    Task<void> runLoad();
    Task<void> runTopUp(long long amount);
    Task<void> runPhoneTopUp(long long amount);
    Task<void> runRecheck(long long before);
    Task<void> goToSignIn();
    bool signedIn() const;
    void changed() { changed_.emit(); }

    AppContext& context_;
    UriOpener opener_;
    std::optional<long long> balance_;
    std::string amountText_;
    std::string phone_;
    bool phoneVerified_ = false;
    bool busy_ = false;
    bool loading_ = false;
    bool checkoutOpened_ = false;
    std::string error_;
    std::string success_;
    sigc::signal<void()> changed_;
    TaskScope scope_;
    Superseding rechecks_;
};

}  // namespace quillhaven
