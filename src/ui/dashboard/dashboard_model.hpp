#pragma once
// The Dashboard screen (/apps/dashboard): a greeting, four figures, four quick actions and the
// five most recent sent messages, from six requests sent together; whatever arrives is shown,
// and a notice counts the sections that did not load.

#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/account_records.hpp"
#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/outbound.hpp"
#include "ui/core/records.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

class DashboardModel {
public:
    static constexpr int kRecentCount = 5;
    static constexpr const char* kNoRecentText = N_("Your outbound messages will appear here.");

    struct QuickAction {
        const char* label;
        const char* detail;
        std::string_view route;
    };
    static const std::vector<QuickAction>& quickActions();

    explicit DashboardModel(AppContext& context);
    DashboardModel(const DashboardModel&) = delete;
    DashboardModel& operator=(const DashboardModel&) = delete;

    // Sends the six requests (without a stored token: nothing).
    void start();
    bool loading() const noexcept { return loading_; }

    // "Good to see you" and, with a name, ", " and its first word.
    std::string greeting() const;
    std::string receivedMessagesText() const;
    std::string receivingAddressesText() const;
    std::string sendingDomainsText() const;
    std::string verifiedDomainsNote() const;
    std::string balanceText() const;
    const std::vector<OutboundEmail>& recent() const noexcept { return recent_; }
    // "Account activity snapshot updated <local date and time>." when the snapshot has a time.
    std::optional<std::string> snapshotLine() const;
    const std::string& notice() const noexcept { return notice_; }

    // The text of `k` failed sections.
    static std::string noticeFor(int failed);
    // The first word of a name, or nothing.
    static std::string firstWord(const std::string& name);
    // One recent message: "To " and the recipients joined by ", ".
    static std::string toLine(const OutboundEmail& email);
    // One recent message: its date alone in the locale's format.
    static std::string dateText(const OutboundEmail& email);

    // Links onward.
    void open(std::string_view route);

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    Task<void> loadAll();
    Task<void> loadUser(int* failed);
    Task<void> loadBalance(int* failed);
    Task<void> loadAddresses(int* failed);
    Task<void> loadDomains(int* failed);
    Task<void> loadRecent(int* failed);
    Task<void> loadSnapshot(int* failed);
    void changed() { changed_.emit(); }

    AppContext& context_;
    bool loading_ = false;
    std::optional<CurrentUser> user_;
    long long balance_ = 0;
    std::vector<InboundAddress> addresses_;
    std::vector<SendingDomain> domains_;
    std::vector<OutboundEmail> recent_;
    std::optional<ActivitySnapshot> snapshot_;
    std::string notice_;
    sigc::signal<void()> changed_;
    TaskScope scope_;
};

}  // namespace quillhaven
