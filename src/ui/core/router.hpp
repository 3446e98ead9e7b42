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
    // Replaces the current history entry.
    void replace(std::string route);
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
