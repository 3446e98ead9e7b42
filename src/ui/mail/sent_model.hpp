#pragma once
// The Sent mail screen (/apps/sent): the account's sent messages, 20 to a page, and the delivery
// details of one message on request.

#include <sigc++/signal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/outbound.hpp"
#include "ui/core/superseding.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

class SentModel {
public:
    static constexpr int kPerPage = 20;
    // English texts; shown through _().
    static constexpr const char* kLoadFailedText = N_("Could not load sent mail.");
    static constexpr const char* kDetailsFailedText = N_("Could not load delivery details.");
    static constexpr const char* kEmptyText = N_("No sent messages yet.");
    static constexpr const char* kRefreshingText = N_("Refreshing delivery details…");

    explicit SentModel(AppContext& context);
    SentModel(const SentModel&) = delete;
    SentModel& operator=(const SentModel&) = delete;

    // Loads page 1 (the screen does this once it opens); without a stored token the screen is
    // replaced by the sign-in screen.
    void start();
    void previousPage();
    void nextPage();

    const std::vector<OutboundEmail>& emails() const noexcept { return emails_; }
    long long page() const noexcept { return page_; }
    long long totalPages() const noexcept { return totalPages_; }
    // "Page 2 of 5".
    std::string pageText() const;
    bool canGoBack() const { return page_ > 1; }
    bool canGoForward() const { return page_ < totalPages_; }
    // The empty state shows while the page holds no message and there is no error.
    bool showEmpty() const { return emails_.empty() && error_.empty(); }
    const std::string& errorText() const noexcept { return error_; }

    // Fetches the delivery details of this message (again, each time).
    void showDetails(std::int64_t id);
    void closeDetails();
    const std::optional<DeliveryDetails>& details() const noexcept { return details_; }
    bool fetchingDetails() const noexcept { return fetching_; }

    // "Compose email" and "Open inbox" both go to the Inbox.
    void openInbox();

    // --- Texts of one entry and of the details card ---
    // "To " and the recipients joined by ", " (nothing after "To " when the list is missing).
    static std::string toLine(const OutboundEmail& email);
    // The local date and time, " · From " and the From address.
    static std::string timeAndSender(const OutboundEmail& email);
    // "Accepted" or "Failed".
    static std::string badgeText(const OutboundEmail& email);
    // "Delivery details · " and the display subject.
    static std::string detailsTitle(const OutboundEmail& email);
    // "From ", the From address, " · " and the local date and time.
    static std::string detailsFromLine(const OutboundEmail& email);
    // "Delivery error: " and the code; nullopt when the message has none.
    static std::optional<std::string> deliveryErrorLine(const OutboundEmail& email);
    // "Accepted by mail server", else the server's code, else "Delivery failed".
    static std::string outcomeText(const DeliveryRecipient& recipient);

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    void loadPage(long long page);
    Task<void> runLoad(long long page);
    Task<void> runDetails(std::int64_t id);
    Task<void> goToSignIn();
    bool signedIn() const;
    void changed() { changed_.emit(); }

    AppContext& context_;
    std::vector<OutboundEmail> emails_;
    long long page_ = 1;
    long long totalPages_ = 1;
    std::string error_;
    std::optional<DeliveryDetails> details_;
    bool fetching_ = false;
    sigc::signal<void()> changed_;
    TaskScope scope_;
    // Declared after the state their loads write.
    Superseding pageLoads_;
    Superseding detailLoads_;
};

}  // namespace quillhaven
