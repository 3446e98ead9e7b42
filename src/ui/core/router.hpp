#pragma once
// Routes and the navigation history of the main window.

#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven {

enum class Screen {
    Entry,
    Login,
    Register,
    VerifyEmail,
    AuthCallback,
    Dashboard,
    Mail,
    Sent,
    Templates,
    BulkSend,
    Mailboxes,
    Domains,
    DomainsHelp,
    Senders,
    TempoMail,
    Automations,
    Developers,
    Agent,
    Billing,
    Account,
    ErrorPage,
    NotFound,
};

// Route paths by name. The route table below is built from these; screens navigate with them.
namespace routes {
inline constexpr std::string_view kEntry = "/";
inline constexpr std::string_view kLogin = "/pages/auth/login";
inline constexpr std::string_view kRegister = "/pages/auth/register";
inline constexpr std::string_view kVerifyEmail = "/verify-email";
inline constexpr std::string_view kAuthCallback = "/auth/callback";
inline constexpr std::string_view kDashboard = "/apps/dashboard";
inline constexpr std::string_view kMail = "/apps/mail";
inline constexpr std::string_view kSent = "/apps/sent";
inline constexpr std::string_view kTemplates = "/apps/templates";
inline constexpr std::string_view kBulkSend = "/apps/bulk-send";
inline constexpr std::string_view kMailboxes = "/apps/mailboxes";
inline constexpr std::string_view kDomains = "/apps/domains";
inline constexpr std::string_view kDomainsHelp = "/apps/domains/help";
inline constexpr std::string_view kSenders = "/apps/senders";
inline constexpr std::string_view kTempoMail = "/apps/tempo-mail";
inline constexpr std::string_view kAutomations = "/apps/automations";
inline constexpr std::string_view kDevelopers = "/apps/developers";
inline constexpr std::string_view kAgent = "/apps/agent";
inline constexpr std::string_view kBilling = "/apps/billing";
inline constexpr std::string_view kAccount = "/apps/account";
inline constexpr std::string_view kErrorPage = "/pages/misc/error-page";
inline constexpr std::string_view kNotFound = "/404";
inline constexpr std::string_view kNotFoundAlias = "/_not-found";

// Routes with a query that more than one screen builds.
inline constexpr std::string_view kLoginExpired = "/pages/auth/login?session=expired";
inline constexpr std::string_view kLoginRegistered = "/pages/auth/login?registered=1";
inline constexpr std::string_view kComposeInMail = "/apps/mail?compose=1";
}  // namespace routes

struct RouteInfo {
    std::string_view path;  // the canonical route
    Screen screen;
    std::string_view name;  // what the screen is, for people
    bool framed;            // shown inside the workspace frame
};

// Every route the product knows, in the order of the product's route table.
const std::vector<RouteInfo>& routeTable();

// Resolves a route path as the window's page origin did: percent-decoded, one leading "/"
// dropped, then the path itself, the path + ".html", the path + "/index.html", and finally the
// entry page. So unknown routes show the entry page.
const RouteInfo& resolveRoute(std::string_view rawPath);

std::string percentDecode(std::string_view s, bool plusIsSpace = false);
std::string percentEncodeComponent(std::string_view s);

struct Route {
    std::string path;  // as given, not decoded
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order

    static Route parse(std::string_view route);
    std::string str() const;
    bool has(std::string_view key) const;
    std::optional<std::string> param(std::string_view key) const;
    // The same route with `key` set to `value`: the first `key` takes the value in its place and
    // any later ones go; without one, it is added at the end.
    Route with(std::string_view key, std::string value) const;
    const RouteInfo& info() const { return resolveRoute(path); }
};

class Router {
public:
    explicit Router(std::string start = "/");

    // Adds a history entry.
    void navigate(std::string route);
    void navigate(std::string_view route) { navigate(std::string(route)); }
    void navigate(const char* route) { navigate(std::string(route)); }
    // Replaces the current history entry.
    void replace(std::string route);
    void replace(std::string_view route) { replace(std::string(route)); }
    void replace(const char* route) { replace(std::string(route)); }
    // Replaces the current history entry without showing anything new: the screen on show keeps
    // running. For dropping secrets (sign-in tokens) from an address that is already shown.
    void rewrite(std::string route);
    // Goes one entry back; false when there is none.
    bool back();
    bool forward();

    const Route& current() const { return current_; }
    const std::vector<std::string>& history() const { return history_; }
    std::size_t historyIndex() const { return index_; }

    // Raised after every change of the current route.
    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    void show(std::string route);

    std::vector<std::string> history_;
    std::size_t index_ = 0;
    Route current_;
    sigc::signal<void()> changed_;
};

}  // namespace quillhaven
