/*
 * Reads the chosen tab from one query parameter of a route and builds the address that selects
 * another. A missing or unknown value counts as the first tab.
 */
#include "ui/common/tab_route.hpp"

#include <algorithm>
#include <stdexcept>

namespace quillhaven::ui {

TabRoute::TabRoute(std::string key, std::vector<std::string> tabs) : key_(std::move(key)), tabs_(std::move(tabs)) {
    if (tabs_.empty()) throw std::invalid_argument("a tab row needs at least one tab");
}

const std::string& TabRoute::tabOf(const Route& route) const {
    const auto value = route.param(key_);
    if (value) {
        const auto hit = std::find(tabs_.begin(), tabs_.end(), *value);
        // The reference points into tabs_, so it stays valid after the local value is gone.
        if (hit != tabs_.end()) return *hit;
    }
    return tabs_.front();
}

std::string TabRoute::routeTo(const Route& current, const std::string& tab) const {
    return current.with(key_, tab).str();
}

}  // namespace quillhaven::ui
