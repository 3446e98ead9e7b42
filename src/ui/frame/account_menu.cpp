/*
 * Builds the avatar button and its popover once, and afterwards only updates their contents. Menu
 * rows close the popover and pass the request to FrameModel, while the login and language controls
 * call the model's setters directly. render() copies names, settings and errors from the model
 * into the widgets, holding back the toggle handlers so that showing a value does not store it
 * again. The constructor does not call render(), so the owner must do so to fill in the names and
 * settings.
 */
#include "ui/frame/account_menu.hpp"

#include <gtkmm/box.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>

#include <utility>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"
#include "ui/frame/frame_widgets.hpp"

namespace quillhaven::ui {

namespace {
constexpr int kAccountMenuWidth = 15 * kRem;
}  // namespace

AccountMenu::AccountMenu(FrameModel& model) : model_(model) {
    set_relief(Gtk::RELIEF_NONE);
    set_valign(Gtk::ALIGN_CENTER);
    // A Gtk::MenuButton holds a single child, so the old one must go before the avatar can be
    // added.
    remove();  // the default arrow image
    add(*makeAvatar(avatarInitials_, false));
    addClass(*this, "qh-account-button");
    setAccessible(*this, _("Account menu"));
    set_direction(Gtk::ARROW_DOWN);
    set_popover(buildMenu());
}

// The popover is managed and attached to this button, and the handlers inside it keep plain
// pointers to it. They belong to widgets within the popover, so the pointer is valid when they
// run.
Gtk::Popover& AccountMenu::buildMenu() {
    auto* popover = Gtk::make_managed<Gtk::Popover>(*this);
    popover->set_position(Gtk::POS_BOTTOM);
    auto* menu = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    menu->set_size_request(kAccountMenuWidth, -1);
    addClass(*menu, "qh-account-menu");

    // Who is signed in.
    auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    head->set_margin_top(4);
    head->set_margin_bottom(6);
    head->set_margin_start(6);
    head->set_margin_end(6);
    // A second initials label is needed because a GTK widget can have only one parent; render()
    // gives both the same text.
    head->pack_start(*makeAvatar(menuInitials_, true), Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->set_valign(Gtk::ALIGN_CENTER);
    menuName_.set_xalign(0);
    menuName_.set_ellipsize(Pango::ELLIPSIZE_END);
    addClass(menuName_, "qh-breadcrumb-title");
    menuContact_.set_xalign(0);
    menuContact_.set_ellipsize(Pango::ELLIPSIZE_END);
    addClass(menuContact_, "qh-muted");
    texts->pack_start(menuName_, Gtk::PACK_SHRINK);
    texts->pack_start(menuContact_, Gtk::PACK_SHRINK);
    head->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    menu->pack_start(*head, Gtk::PACK_SHRINK);

    // Without a keyring the tokens sit in a file: say so, the first time the menu opens.
    storageNotice_.set_xalign(0);
    storageNotice_.set_line_wrap(true);
    storageNotice_.set_max_width_chars(1);  // wrap to the menu's width instead of widening it
    storageNotice_.set_margin_start(6);
    storageNotice_.set_margin_end(6);
    storageNotice_.set_margin_bottom(6);
    addClass(storageNotice_, "qh-muted");
    addClass(storageNotice_, "qh-storage-notice");
    menu->pack_start(storageNotice_, Gtk::PACK_SHRINK);
    // The model is asked each time the menu opens, so the notice can go away between openings
    // without a call to render().
    popover->signal_show().connect([this] {
        const std::string notice = model_.storageNotice();
        storageNotice_.set_text(notice);
        storageNotice_.set_visible(!notice.empty());
    });
    popover->signal_closed().connect([this] {
        // get_visible() reads the label's own flag, not whether it is on screen, so it still tells
        // after closing whether this opening had a notice. An opening without one reports nothing.
        if (storageNotice_.get_visible()) model_.storageNoticeSeen();
    });
    menu->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

    auto* settings = makeRowButton(_("Account settings"), makeIcon("avatar-default-symbolic"), Atk::ROLE_LINK);
    settings->signal_clicked().connect([this, popover] {
        // Closed before navigating, so the menu does not stay over the page that opens.
        popover->popdown();
        model_.open("/apps/account");
    });
    auto* domains = makeRowButton(_("Domains"), makeIcon("emblem-system-symbolic"), Atk::ROLE_LINK);
    domains->signal_clicked().connect([this, popover] {
        popover->popdown();
        model_.open("/apps/domains");
    });
    menu->pack_start(*settings, Gtk::PACK_SHRINK);
    menu->pack_start(*domains, Gtk::PACK_SHRINK);
    menu->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

    // Created even if the login choice is not offered, because the set_visible(false) call near
    // the end of this method uses the pointer in both cases.
    loginStartError_ = makeAlertLine();
    if (model_.offersLoginStart()) {
        loginStart_.set_label(FrameModel::loginStartLabel());
        loginStart_.set_margin_start(6);
        loginStart_.set_margin_end(6);
        // The connection is kept so that render() can block it while setting the button.
        loginStartToggled_ =
            loginStart_.signal_toggled().connect([this] { model_.setStartsAtLogin(loginStart_.get_active()); });
        loginStartError_->set_margin_start(6);
        loginStartError_->set_line_wrap(true);
        menu->pack_start(loginStart_, Gtk::PACK_SHRINK);
        menu->pack_start(*loginStartError_, Gtk::PACK_SHRINK);
        menu->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    }

    // The interface language, each named in itself; it applies at the next start.
    auto* languageHeading = Gtk::make_managed<Gtk::Label>(_("Language"));
    languageHeading->set_xalign(0);
    languageHeading->set_margin_start(6);
    addClass(*languageHeading, "qh-muted");
    setAccessible(*languageHeading, _("Language"), Atk::ROLE_HEADING);
    english_.set_label("English");
    swahili_.set_label("Kiswahili");
    // Sharing a group makes the two exclusive: activating one turns the other off.
    swahili_.join_group(english_);
    auto* languages = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    languages->set_margin_start(6);
    languages->pack_start(english_, Gtk::PACK_SHRINK);
    languages->pack_start(swahili_, Gtk::PACK_SHRINK);
    // Choosing another language toggles both buttons, the old one off and the new one on. The
    // get_active() test lets only the new one through, so going from English to Kiswahili calls
    // setLanguage("sw") once.
    for (auto [button, code] : {std::pair{&english_, "en"}, std::pair{&swahili_, "sw"}})
        button->signal_toggled().connect([this, button, code = std::string(code)] {
            if (!renderingLanguage_ && button->get_active()) model_.setLanguage(code);
        });
    auto* languageNote = Gtk::make_managed<Gtk::Label>(_("Takes effect the next time Quillhaven starts."));
    languageNote->set_xalign(0);
    languageNote->set_margin_start(6);
    languageNote->set_line_wrap(true);
    // Limits the line's natural width, so the note wraps instead of stretching the menu.
    languageNote->set_max_width_chars(32);
    addClass(*languageNote, "qh-muted");
    languageError_ = makeAlertLine();
    languageError_->set_margin_start(6);
    languageError_->set_line_wrap(true);
    menu->pack_start(*languageHeading, Gtk::PACK_SHRINK);
    menu->pack_start(*languages, Gtk::PACK_SHRINK);
    menu->pack_start(*languageNote, Gtk::PACK_SHRINK);
    menu->pack_start(*languageError_, Gtk::PACK_SHRINK);
    menu->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

    auto* signOut = makeRowButton(_("Sign out"), makeIcon("system-log-out-symbolic"));
    addClass(*signOut, "qh-error");
    addClass(*signOut, "qh-sign-out");
    signOut->signal_clicked().connect([this, popover] {
        popover->popdown();
        model_.signOut();
    });
    menu->pack_start(*signOut, Gtk::PACK_SHRINK);
    // show_all() reveals every widget in the menu, so the notice and the error lines must be
    // hidden after it. The notice then waits for the popover's show handler, the error lines for
    // render().
    menu->show_all();
    storageNotice_.hide();
    loginStartError_->set_visible(false);
    languageError_->set_visible(false);
    popover->add(*menu);
    return *popover;
}

void AccountMenu::render() {
    const std::string initials = model_.initials();
    avatarInitials_.set_text(initials);
    menuInitials_.set_text(initials);
    menuName_.set_text(model_.displayName());
    menuContact_.set_text(model_.contactLine());
    // An empty contact line is hidden so that it takes no space under the name.
    menuContact_.set_visible(!model_.contactLine().empty());
    // The same condition decided whether buildMenu() added this control to the menu.
    if (model_.offersLoginStart()) {
        // Read from the entry itself, so an entry removed elsewhere shows as off.
        loginStartToggled_.block();
        // A changed value emits toggled. With the connection unblocked, merely displaying the
        // setting would call setStartsAtLogin().
        loginStart_.set_active(model_.startsAtLogin());
        loginStartToggled_.unblock();
        showLine(*loginStartError_, model_.loginStartError());
    }
    // One flag covers both radio buttons, since activating either can make both emit toggled. Any
    // language code other than "sw" selects English.
    renderingLanguage_ = true;
    (model_.language() == "sw" ? swahili_ : english_).set_active(true);
    renderingLanguage_ = false;
    // Updated on every render, so an error from an earlier choice gives way to the model's present
    // text.
    showLine(*languageError_, model_.languageError());
}

}  // namespace quillhaven::ui
