#pragma once

#include <sigc++/signal.h>

#include <string>

#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

// The sign-in callback (/auth/callback?token=...&refresh_token=...): where an external sign-in
// hands over its session. Stores the tokens, drops them from the address, confirms them with the
// service and opens the Inbox.
class CallbackModel {
public:
    static constexpr const char* kWorkingText = N_("Signing you in to Quillhaven…");
    static constexpr const char* kMissingTokenText = N_("The sign in response did not include an account session.");
    static constexpr const char* kRejectedText = N_("Could not validate the account session.");
    static constexpr const char* kStoreFailedText = N_("Could not save the account session in this browser.");

    explicit CallbackModel(AppContext& context);

    bool failed() const noexcept { return !failure_.empty(); }
    // The one line the screen shows: the working text, or the failure as an alert.
    std::string text() const { return failed() ? failure_ : std::string(_(kWorkingText)); }

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    Task<void> confirm(std::string token);
    void fail(std::string text);

    AppContext& context_;
    std::string failure_;
    sigc::signal<void()> changed_;
    TaskScope scope_;
};

}  // namespace quillhaven
