/*
 * Builds the header bar once in the constructor and afterwards refreshes just the parts that
 * change. render() pulls the title and the account menu's content from the shared FrameModel,
 * while renderTheme() is handed the theme and swaps one icon. The bar does not subscribe to the
 * model itself, so its owner has to call both after construction and again after changes.
 */
#include "ui/frame/frame_header.hpp"

#include <gtkmm/separator.h>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"
#include "ui/frame/frame_widgets.hpp"
#include "ui/frame/notification_centre_view.hpp"

namespace quillhaven::ui {

FrameHeader::FrameHeader(AppContext& context, FrameModel& model)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), model_(model), account_(model) {
    addClass(*this, "qh-frame-header");

    toggle_.set_relief(Gtk::RELIEF_NONE);
    toggle_.add(*makeIcon("sidebar-show-symbolic"));
    toggle_.set_tooltip_text(_("Toggle sidebar"));
    setAccessible(toggle_, _("Toggle sidebar"));
    toggle_.set_valign(Gtk::ALIGN_CENTER);
    // No click handler is connected here: the button finds its command by this name, so it must
    // match the one FrameView registers.
    setActionName(toggle_, "win.toggle-sidebar");
    pack_start(toggle_, Gtk::PACK_SHRINK);

    auto* bar = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL);
    bar->set_margin_top(18);
    bar->set_margin_bottom(18);
    pack_start(*bar, Gtk::PACK_SHRINK);

    // Breadcrumb: "Quillhaven" (a link to the Inbox) › the screen's title.
    auto* home = Gtk::make_managed<Gtk::Button>("Quillhaven");
    home->set_relief(Gtk::RELIEF_NONE);
    home->set_valign(Gtk::ALIGN_CENTER);
    addClass(*home, "qh-muted");
    setAccessible(*home, "Quillhaven", Atk::ROLE_LINK);
    home->signal_clicked().connect([this] { model_.open(FrameModel::kInboxPath); });
    pack_start(*home, Gtk::PACK_SHRINK);
    auto* chevron = Gtk::make_managed<Gtk::Label>("›");
    addClass(*chevron, "qh-muted");
    pack_start(*chevron, Gtk::PACK_SHRINK);
    // An ellipsized label can shrink below its text width, so a long title does not keep the
    // window from getting narrower.
    title_.set_ellipsize(Pango::ELLIPSIZE_END);
    title_.set_margin_start(6);
    addClass(title_, "qh-breadcrumb-title");
    pack_start(title_, Gtk::PACK_SHRINK);

    // From the right: account menu, bell, theme.
    pack_end(account_, Gtk::PACK_SHRINK);

    auto* bell = Gtk::make_managed<NotificationCentreView>(context);
    bell->set_valign(Gtk::ALIGN_CENTER);
    pack_end(*bell, Gtk::PACK_SHRINK);

    theme_.set_relief(Gtk::RELIEF_NONE);
    theme_.set_valign(Gtk::ALIGN_CENTER);
    theme_.add(themeIcon_);
    // TRANSLATORS: switches between the light and the dark theme.
    theme_.set_tooltip_text(_("Toggle theme"));
    setAccessible(theme_, _("Toggle theme"));
    setActionName(theme_, "win.theme");
    pack_end(theme_, Gtk::PACK_SHRINK);
}

void FrameHeader::render() {
    title_.set_text(model_.title());
    account_.render();
}

// The icon shows the theme a click leads to, not the current one: dark = true gives the clear-day
// icon, dark = false the night icon.
void FrameHeader::renderTheme(bool dark) {
    themeIcon_.set_from_icon_name(dark ? "weather-clear-symbolic" : "weather-clear-night-symbolic",
                                  Gtk::ICON_SIZE_BUTTON);
}

}  // namespace quillhaven::ui
