/*
 * Shows a group of radio buttons as tabs and keeps them in step with a query parameter of the
 * route. A click selects nothing by itself: onToggled sends the router to a new address, and
 * selected_ changes when that route arrives through follow(), which updates the buttons and then
 * emits the signal. The constructor takes its selection from the current route without emitting.
 */
#include "ui/common/tab_strip.hpp"

#include <sigc++/adaptors/track_obj.h>

#include "ui/common/widgets.hpp"

namespace quillhaven::ui {

namespace {

std::vector<std::string> valuesOf(const std::vector<TabStrip::Tab>& tabs) {
    std::vector<std::string> values;
    for (const auto& tab : tabs) values.push_back(tab.value);
    return values;
}

}  // namespace

TabStrip::TabStrip(Router& router, std::string key, const std::vector<Tab>& tabs, History history)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      router_(router),
      tabRoute_(std::move(key), valuesOf(tabs)),
      history_(history),
      selected_(tabRoute_.tabOf(router.current())) {
    addClass(*this, "linked");
    addClass(*this, "qh-tabs");
    get_accessible()->set_role(Atk::ROLE_PAGE_TAB_LIST);
    Gtk::RadioButton::Group group;
    for (const Tab& tab : tabs) {
        auto* button = Gtk::make_managed<Gtk::RadioButton>(group, tab.label);
        button->set_mode(false);  // drawn as a tab, not as a radio circle
        if (!tab.icon.empty()) {
            button->set_image_from_icon_name(tab.icon, Gtk::ICON_SIZE_BUTTON);
            button->set_always_show_image(true);
        }
        setAccessible(*button, tab.label, Atk::ROLE_PAGE_TAB);
        button->signal_toggled().connect(
            sigc::track_obj([this, button, value = tab.value] { onToggled(*button, value); }, *this));
        pack_start(*button, Gtk::PACK_SHRINK);
        // Same order as tabRoute_.tabs(), because showSelected matches the two by index.
        buttons_.push_back(button);
    }
    showSelected();
    show_all_children();
}

void TabStrip::follow(const Route& route) {
    const std::string& tab = tabRoute_.tabOf(route);
    if (tab == selected_) return;
    selected_ = tab;
    showSelected();
    // Emitted last, so that a handler already finds the new tab in selected() and on the buttons.
    selectedChanged_.emit(selected_);
}

void TabStrip::onToggled(Gtk::RadioButton& button, const std::string& value) {
    // Changing tabs toggles two buttons, the one going off and the one coming on, and only the
    // second may navigate. following_ filters out the toggles that showSelected causes itself,
    // which would otherwise navigate again.
    if (following_ || !button.get_active() || value == selected_) return;
    const std::string next = tabRoute_.routeTo(router_.current(), value);
    if (history_ == History::Add)
        router_.navigate(next);
    else
        router_.replace(next);
    // Normally the new route has come back through follow() by now. If not, the strip keeps
    // showing the tab the route names.
    showSelected();
}

void TabStrip::showSelected() {
    following_ = true;
    const auto& values = tabRoute_.tabs();
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == selected_) buttons_[i]->set_active(true);
    following_ = false;
}

}  // namespace quillhaven::ui
