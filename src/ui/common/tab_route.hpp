#pragma once
// Tabs kept in a route's query (`/apps/developers?tab=keys`), so that the address names the tab on
// show and going back returns to the previous one.

#include <string>
#include <vector>

#include "ui/core/router.hpp"

namespace quillhaven::ui {

class TabRoute {
public:
    // `tabs` are the query values, in order; the first is shown when the route names none.
    TabRoute(std::string key, std::vector<std::string> tabs);

    const std::string& key() const { return key_; }
    const std::vector<std::string>& tabs() const { return tabs_; }

    // The tab `route` shows: its `key` value when that is one of the tabs, else the first tab.
    const std::string& tabOf(const Route& route) const;
    // Where choosing `tab` leads from `current`: the same path and query with `key` set to it.
    std::string routeTo(const Route& current, const std::string& tab) const;

private:
    std::string key_;
    std::vector<std::string> tabs_;
};

}  // namespace quillhaven::ui
