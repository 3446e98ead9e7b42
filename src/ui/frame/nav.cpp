#include "ui/frame/nav.hpp"

#include <glib.h>
#include <glibmm/ustring.h>

#include <algorithm>
#include <array>
#include <utility>

#include "ui/core/i18n.hpp"
#include "ui/core/records.hpp"
#include "ui/core/router.hpp"

namespace quillhaven::nav {

namespace {

constexpr std::array<std::string_view, 15> kFramedRoutes = {
    routes::kMail,         routes::kTempoMail,  routes::kSent,       routes::kMailboxes, routes::kDomains,
    routes::kDomainsHelp, routes::kSenders,     routes::kBilling,    routes::kAccount,   routes::kDashboard,
    routes::kTemplates,    routes::kAutomations, routes::kDevelopers, routes::kBulkSend, routes::kAgent,
};

constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTitles = {{
    {"mail", N_("Inbox")},
    {"sent", N_("Sent mail")},
    {"mailboxes", N_("Mailboxes")},
    {"domains", N_("Domains")},
    {"senders", N_("Sender addresses")},
    {"billing", N_("Billing")},
    {"account", N_("Account settings")},
    {"dashboard", N_("Dashboard")},
    {"templates", N_("Email templates")},
    {"automations", N_("Automations")},
    {"developers", N_("Developer tools")},
    {"bulk-send", N_("Bulk send")},
    {"agent", N_("Quillhaven Agent")},
}};

// Text from the network may not be valid UTF-8; characters are only counted in valid text.
Glib::ustring validText(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return Glib::ustring(std::string(text));
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    Glib::ustring out(fixed);
    g_free(fixed);
    return out;
}

}  // namespace

const std::vector<NavGroup>& navigation() {
    // Icons: the closest match in the Adwaita icon theme, then a plainer one from its core set
    // for themes without the legacy names.
    static const std::vector<NavGroup> groups = {
        {N_("Overview"),
         {
             {N_("Dashboard"), routes::kDashboard, "view-grid-symbolic", "view-app-grid-symbolic", {}},
         }},
        {N_("Mail"),
         {
             {N_("Inbox"), routes::kMail, "mail-unread-symbolic", "mail-read-symbolic", {}},
             {N_("Tempo Mail"), routes::kTempoMail, "alarm-symbolic", "document-open-recent-symbolic", {}},
             {N_("Sent mail"), routes::kSent, "mail-send-symbolic", "document-send-symbolic", {}},
             {N_("Bulk send"), routes::kBulkSend, "audio-volume-high-symbolic", "mail-send-receive-symbolic", {}},
             {N_("Quillhaven Agent"), routes::kAgent, "starred-symbolic", "emoji-symbols-symbolic", {}},
         }},
        {N_("Workspace"),
         {
             {N_("Mailboxes"), routes::kMailboxes, "user-info-symbolic", "avatar-default-symbolic", {}},
             {N_("Domains"), routes::kDomains, "web-browser-symbolic", "network-workgroup-symbolic", {}},
             {N_("DNS setup guide"), routes::kDomainsHelp, "dialog-question-symbolic", "help-about-symbolic", {}},
             {N_("Sender addresses"), routes::kSenders, "x-office-address-book-symbolic", "mail-unread-symbolic", {}},
             {N_("Templates"), routes::kTemplates, "x-office-document-symbolic", "text-x-generic-symbolic", {}},
             {N_("Automations"), routes::kAutomations, "starred-symbolic", "emoji-symbols-symbolic", {}},
             {N_("Developers"),
              {},
              "utilities-terminal-symbolic",
              "applications-engineering-symbolic",
              {
                  {N_("API keys"), "/apps/developers?tab=keys"},
                  {N_("Webhooks"), "/apps/developers?tab=webhooks"},
                  {N_("Sandbox"), "/apps/developers?tab=sandbox"},
                  {N_("SMS alerts"), "/apps/developers?tab=sms"},
              }},
         }},
        {N_("Account"),
         {
             {N_("Billing"), routes::kBilling, "auth-smartcard-symbolic", "audio-card-symbolic", {}},
             {N_("Account settings"), routes::kAccount, "avatar-default-symbolic", "system-users-symbolic", {}},
         }},
    };
    return groups;
}

bool isFramed(std::string_view path) {
    return std::any_of(kFramedRoutes.begin(), kFramedRoutes.end(), [path](std::string_view route) {
        return path == route || (path.starts_with(route) && path.size() > route.size() && path[route.size()] == '/');
    });
}

bool isItemActive(std::string_view target, const Route& current) { return current.path == target; }

bool isChildActive(std::string_view target, const Route& current) {
    if (target.find('?') == std::string_view::npos) return current.path == target;
    const Route wanted = Route::parse(target);
    if (current.path != wanted.path) return false;
    return std::all_of(wanted.query.begin(), wanted.query.end(),
                       [&current](const auto& kv) { return current.param(kv.first) == kv.second; });
}

bool isBranchActive(const NavItem& branch, const Route& current) {
    return std::any_of(branch.children.begin(), branch.children.end(),
                       [&current](const NavChild& child) { return isChildActive(child.target, current); });
}

bool branchOpen(std::string_view label, const std::map<std::string, bool, std::less<>>& overrides, bool active) {
    const auto it = overrides.find(label);
    return it != overrides.end() ? it->second : active;
}

std::string headerTitle(std::string_view path) {
    std::string_view last;
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        if (!segment.empty()) last = segment;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    const std::string segment = last.empty() ? std::string("mail") : percentDecode(last);
    for (const auto& [key, title] : kTitles)
        if (segment == key) return _(std::string(title).c_str());
    // A made-up title that is also a sidebar label ("Tempo Mail") reads as the sidebar does.
    const std::string made = titleFromSegment(segment);
    return made.empty() ? made : std::string(_(made.c_str()));  // gettext("") is the catalogue's header
}

std::string titleFromSegment(std::string_view segment) {
    Glib::ustring out;
    bool wordStart = true;
    for (gunichar c : validText(segment)) {
        if (c == '-') c = ' ';
        if (wordStart && c != ' ')
            out += Glib::ustring(1, c).uppercase();
        else
            out += c;
        wordStart = c == ' ';
    }
    return out.raw();
}

std::string displayName(const std::optional<CurrentUser>& user) {
    if (user && user->name && !user->name->empty()) return *user->name;
    return _(kAnonymousName);
}

std::string contactLine(const std::optional<CurrentUser>& user) {
    if (!user) return {};
    if (user->email && !user->email->empty()) return *user->email;
    if (user->phone_number && !user->phone_number->empty()) return *user->phone_number;
    return {};
}

std::string initials(std::string_view name) {
    Glib::ustring firsts;
    bool partStart = true;
    for (gunichar c : validText(name)) {
        const bool space = g_unichar_isspace(c);
        if (partStart && !space) firsts += c;
        partStart = space;
    }
    return firsts.substr(0, 2).uppercase().raw();
}

}  // namespace quillhaven::nav
