/*
 * Maps route text to screens and keeps the navigation history. Route::parse() splits text into a
 * raw path and decoded query pairs, Route::str() writes them back, and resolveRoute() decodes a
 * path and finds its table entry. Router keeps the visited routes as text, with index_ marking the
 * current one and current_ holding its parsed form. Moves go through show(), which updates
 * current_ before raising the signal; rewrite() alone changes the route silently.
 */
#include "ui/core/router.hpp"

#include <algorithm>

#include "ui/core/i18n.hpp"

namespace quillhaven {

// The entry page must stay first: lookupStored() and resolveRoute() return front() for it, and
// unknown paths end there too. The table is built once and never changes, so references and
// pointers to its rows stay valid.
const std::vector<RouteInfo>& routeTable() {
    static const std::vector<RouteInfo> table = {
        {routes::kEntry, Screen::Entry, N_("Entry page"), false},
        {routes::kLogin, Screen::Login, N_("Sign in"), false},
        {routes::kRegister, Screen::Register, N_("Registration"), false},
        {routes::kVerifyEmail, Screen::VerifyEmail, N_("Email verification"), false},
        {routes::kAuthCallback, Screen::AuthCallback, N_("Sign-in callback"), false},
        {routes::kDashboard, Screen::Dashboard, N_("Dashboard"), true},
        {routes::kMail, Screen::Mail, N_("Inbox"), true},
        {routes::kSent, Screen::Sent, N_("Sent"), true},
        {routes::kTemplates, Screen::Templates, N_("Templates"), true},
        {routes::kBulkSend, Screen::BulkSend, N_("Bulk send"), true},
        {routes::kMailboxes, Screen::Mailboxes, N_("Mailboxes"), true},
        {routes::kDomains, Screen::Domains, N_("Domains"), true},
        {routes::kDomainsHelp, Screen::DomainsHelp, N_("DNS setup guide"), true},
        {routes::kSenders, Screen::Senders, N_("Senders"), true},
        {routes::kTempoMail, Screen::TempoMail, N_("Tempo Mail"), true},
        {routes::kAutomations, Screen::Automations, N_("Automations"), true},
        {routes::kDevelopers, Screen::Developers, N_("Developers"), true},
        {routes::kAgent, Screen::Agent, N_("Help agent"), true},
        {routes::kBilling, Screen::Billing, N_("Billing"), true},
        {routes::kAccount, Screen::Account, N_("Account"), true},
        {routes::kErrorPage, Screen::ErrorPage, N_("Error page"), false},
        {routes::kNotFound, Screen::NotFound, N_("Not found"), false},
        {routes::kNotFoundAlias, Screen::NotFound, N_("Not found"), false},
    };
    return table;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The stored page names: "index.html" for the entry page, "<route without '/'>.html" for the rest.
const RouteInfo* lookupStored(std::string_view name) {
    if (name == "index.html") return &routeTable().front();
    if (!name.ends_with(".html")) return nullptr;
    name.remove_suffix(5);
    for (const auto& r : routeTable())
        if (r.path.size() > 1 && r.path.substr(1) == name) return &r;
    return nullptr;
}

}  // namespace

std::string percentDecode(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Both digits must lie inside the text. An incomplete or invalid escape such as "%4" or
        // "%zz" is copied as it stands.
        if (c == '%' && i + 2 < s.size()) {
            const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                // Skips the plus handling below, so "%2B" yields a real plus sign even when
                // plusIsSpace is set.
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

std::string percentEncodeComponent(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127. The UTF-8 letter é, bytes
    // C3 A9, becomes "%C3%A9".
    for (unsigned char c : s) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' ||
                          c == '(' || c == ')';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

const RouteInfo& resolveRoute(std::string_view rawPath) {
    std::string path = percentDecode(rawPath);
    std::string_view rest = path;
    // Drops one leading slash only, since the stored names have none.
    if (rest.starts_with('/')) rest.remove_prefix(1);
    if (rest.empty()) return routeTable().front();
    const std::string name(rest);
    // For "x" this tries "x", "x.html" and "x/index.html". The second matches the route "/x", the
    // first serves paths already typed with ".html", and "index" reaches the entry page through
    // "index.html".
    for (const std::string& candidate : {name, name + ".html", name + "/index.html"})
        if (const RouteInfo* hit = lookupStored(candidate)) return *hit;
    return routeTable().front();
}

Route Route::parse(std::string_view route) {
    Route r;
    // The fragment goes first, so a question mark after '#' does not start a query.
    if (auto hash = route.find('#'); hash != std::string_view::npos) route = route.substr(0, hash);
    const auto q = route.find('?');
    const std::string_view path = route.substr(0, q);
    r.path = path.empty() ? std::string(1, '/') : std::string(path);
    if (q == std::string_view::npos) return r;
    std::string_view qs = route.substr(q + 1);
    while (!qs.empty()) {
        const auto amp = qs.find('&');
        std::string_view pair = qs.substr(0, amp);
        qs = amp == std::string_view::npos ? std::string_view{} : qs.substr(amp + 1);
        if (pair.empty()) continue;
        // Splits at the first '=' and before decoding, so "a=b=c" gives the value "b=c" and an
        // encoded "%26" or "%3D" cannot break a pair apart. A key without '=' gets an empty value.
        const auto eq = pair.find('=');
        std::string key = percentDecode(pair.substr(0, eq), true);
        std::string value = eq == std::string_view::npos ? std::string{} : percentDecode(pair.substr(eq + 1), true);
        r.query.emplace_back(std::move(key), std::move(value));
    }
    return r;
}

// The path is written unchanged, but the query is encoded anew: "/x?q=a+b#top" parsed and written
// back is "/x?q=a%20b". A key with an empty value keeps its '='.
std::string Route::str() const {
    std::string out = path;
    char sep = '?';
    for (const auto& [k, v] : query) {
        out.push_back(sep);
        out += percentEncodeComponent(k);
        out.push_back('=');
        out += percentEncodeComponent(v);
        sep = '&';
    }
    return out;
}

bool Route::has(std::string_view key) const {
    return std::any_of(query.begin(), query.end(), [&](const auto& kv) { return kv.first == key; });
}

std::optional<std::string> Route::param(std::string_view key) const {
    for (const auto& [k, v] : query)
        if (k == key) return v;
    return std::nullopt;
}

// The first match is replaced in place, later duplicates are dropped, and a missing key goes to
// the end. Setting a to 9 in a=1&b=2&a=3 gives a=9&b=2.
Route Route::with(std::string_view key, std::string value) const {
    Route r{path, {}};
    bool placed = false;
    for (const auto& [k, v] : query) {
        if (k != key) {
            r.query.emplace_back(k, v);
        } else if (!placed) {
            r.query.emplace_back(k, value);
            placed = true;
        }
    }
    if (!placed) r.query.emplace_back(std::string(key), std::move(value));
    return r;
}

Router::Router(std::string start) : history_{start}, current_(Route::parse(start)) {}

// Takes its own copy of the text, because a listener that navigates during emit() may change
// history_.
void Router::show(std::string route) {
    current_ = Route::parse(route);
    changed_.emit();
}

void Router::navigate(std::string route) {
    // Going somewhere new discards the entries ahead: from B in A, B, C, navigating to D leaves A,
    // B, D.
    history_.resize(index_ + 1);
    history_.push_back(route);
    index_ = history_.size() - 1;
    show(std::move(route));
}

void Router::replace(std::string route) {
    history_[index_] = route;
    show(std::move(route));
}

// Changes the current entry without raising the signal, so listeners are not run again. Parsing
// comes before the move, which leaves route unspecified.
void Router::rewrite(std::string route) {
    current_ = Route::parse(route);
    history_[index_] = std::move(route);
}

bool Router::back() {
    if (index_ == 0) return false;
    // The index moves before show() so that a listener navigating from the signal works from the
    // new position.
    --index_;
    show(history_[index_]);
    return true;
}

bool Router::forward() {
    // Written as index_ + 1 to avoid subtracting from an unsigned size. At the newest entry
    // nothing changes and no signal is raised.
    if (index_ + 1 >= history_.size()) return false;
    ++index_;
    show(history_[index_]);
    return true;
}

}  // namespace quillhaven
