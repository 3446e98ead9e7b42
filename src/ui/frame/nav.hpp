#pragma once
// The workspace navigation: which routes get the frame, the sidebar's table, the rules that mark
// an item active and open a branch, the header title, and how the account menu names the user.
// Pure functions; the frame's model and view build on them.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/i18n.hpp"

namespace quillhaven {

struct CurrentUser;
struct Route;

namespace nav {

// A child of a branch: a link without an icon; its target may carry a query.
struct NavChild {
    std::string_view label;
    std::string_view target;
};

struct NavItem {
    std::string_view label;
    std::string_view target;  // empty for a branch
    // Icon names from the desktop's icon theme: the first when the theme has it, else the second.
    std::string_view icon;
    std::string_view fallbackIcon;
    std::vector<NavChild> children;  // non-empty for a branch

    bool isBranch() const { return !children.empty(); }
};

struct NavGroup {
    std::string_view label;
    std::vector<NavItem> items;
};

// The sidebar's groups and items, in the order they are shown.
const std::vector<NavGroup>& navigation();

// Routes that are shown inside the workspace frame: the path equals one of the workspace routes
// or continues one of them after a "/".
bool isFramed(std::string_view path);

// A plain item is active when the current path equals its target; the query plays no part.
bool isItemActive(std::string_view target, const Route& current);

// A child without a query in its target is active on exactly that path. With a query it is
// active when the path matches and every parameter of the target has the same value in the
// current query; other current parameters do not matter.
bool isChildActive(std::string_view target, const Route& current);

// A branch is active when one of its children is.
bool isBranchActive(const NavItem& branch, const Route& current);

// A branch is open as the user last set it; until then, while it is active.
bool branchOpen(std::string_view label, const std::map<std::string, bool, std::less<>>& overrides, bool active);

// The header title of a route path, from its last non-empty segment ("mail" when there is none).
std::string headerTitle(std::string_view path);

// A segment without a fixed title: "-" becomes a space and every word starts upper-case.
std::string titleFromSegment(std::string_view segment);

// Who the account menu names.
inline constexpr const char* kAnonymousName = N_("Quillhaven account");
std::string displayName(const std::optional<CurrentUser>& user);
// The user's e-mail, else the phone number, else empty.
std::string contactLine(const std::optional<CurrentUser>& user);

// The first character of each white-space separated part, the first two of those, upper-cased.
std::string initials(std::string_view displayName);

}  // namespace nav
}  // namespace quillhaven
