/*
 * Holds what the frame shows and raises a signal without arguments when it changes, so listeners
 * read the new values back through the getters. Input comes from the router, from the view (width,
 * toggles, branches, menu choices) and from a background lookup of the user. Route, title,
 * language and login start are read from the context on each call; the sidebar flags, branch
 * choices, user and error texts are the model's own state.
 */
#include "ui/frame/frame_model.hpp"

#include "ui/core/api_client.hpp"
#include "ui/core/events.hpp"
#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/login_autostart.hpp"
#include "ui/core/router.hpp"
#include "ui/core/session_store.hpp"
#include "ui/frame/nav.hpp"
#include "ui/service/auth.hpp"

namespace quillhaven {

FrameModel::FrameModel(AppContext& context, AnalyticsTracker& analytics) : context_(context), analytics_(analytics) {
    routeChanged_ = context_.router.signalChanged().connect(sigc::mem_fun(*this, &FrameModel::onRouteChanged));
    if (context_.api.getToken()) scope_.spawn(lookUpUser());
}

// The class is not sigc::trackable, so the slot is not dropped by itself; without this the router
// would call into a destroyed model.
FrameModel::~FrameModel() { routeChanged_.disconnect(); }

const Route& FrameModel::route() const { return context_.router.current(); }

std::string FrameModel::title() const { return nav::headerTitle(route().path); }

void FrameModel::onRouteChanged() {
    panelOpen_ = false;
    changed_.emit();
}

void FrameModel::setWindowWidth(int width) {
    // The limit itself counts as docked: 1280 docks, 1279 does not. Resizing within one mode
    // returns below without a signal.
    const bool docked = width >= kDockedMinWidth;
    if (docked == docked_) return;
    docked_ = docked;
    panelOpen_ = false;
    changed_.emit();
}

void FrameModel::toggleSidebar() {
    // The two modes keep separate flags, so a sidebar collapsed to the strip is still collapsed
    // after the window was narrow for a while.
    if (docked_)
        expanded_ = !expanded_;
    else
        panelOpen_ = !panelOpen_;
    changed_.emit();
}

void FrameModel::closePanel() {
    if (!panelOpen_) return;
    panelOpen_ = false;
    changed_.emit();
}

// Finds the item by its label and passes on the user's choices together with whether the current
// route lies in that branch. A label that belongs to no branch counts as closed.
bool FrameModel::isBranchOpen(std::string_view label) const {
    for (const auto& group : nav::navigation())
        for (const auto& item : group.items)
            if (item.isBranch() && item.label == label)
                return nav::branchOpen(label, branchOverrides_, nav::isBranchActive(item, route()));
    return false;
}

void FrameModel::setBranchOpen(std::string_view label, bool open) {
    const auto it = branchOverrides_.find(label);
    if (it != branchOverrides_.end() && it->second == open) return;
    branchOverrides_.insert_or_assign(std::string(label), open);
    changed_.emit();
}

std::string FrameModel::displayName() const { return nav::displayName(user_); }
std::string FrameModel::contactLine() const { return nav::contactLine(user_); }
std::string FrameModel::initials() const { return nav::initials(displayName()); }

// TRANSLATORS: a check box: open the program (in the tray) when the user logs in to the desktop.
std::string FrameModel::loginStartLabel() { return _("Start at login"); }

bool FrameModel::startsAtLogin() const { return context_.autostart && context_.autostart->enabled(); }

void FrameModel::setStartsAtLogin(bool on) {
    if (!context_.autostart) return;
    // Cleared first so that a success removes an earlier message. The signal below is raised on
    // failure too, which lets the menu go back to the real state.
    loginStartError_.clear();
    try {
        context_.autostart->setEnabled(on);
    } catch (const std::exception& e) {
        loginStartError_ = failureText(e, _("Could not change the login start."));
    }
    changed_.emit();
}

std::string FrameModel::language() const {
    const std::string stored = storedLanguage(context_.store);
    return stored.empty() ? activeLanguage() : stored;
}

void FrameModel::setLanguage(const std::string& language) {
    // Other codes are ignored without a signal or an error text, so the store receives just these
    // two.
    if (language != "en" && language != "sw") return;
    languageError_.clear();
    try {
        context_.store.set(kLanguagePreference, language);
    } catch (const std::exception& e) {
        languageError_ = failureText(e, _("Could not save the language."));
    }
    changed_.emit();
}

void FrameModel::open(const std::string& route) {
    // The route change closes the panel.
    context_.router.navigate(route);
}

std::string FrameModel::storageNotice() const {
    return context_.api.sessions().unencryptedNoticeDue() ? _(SessionStore::kUnencryptedNotice) : "";
}

void FrameModel::storageNoticeSeen() { context_.api.sessions().unencryptedNoticeSeen(); }

void FrameModel::compose() {
    // Already on the Inbox there is no navigation to close the panel through onRouteChanged(), so
    // it is closed by hand before the compose event goes out.
    if (route().path == kInboxPath) {
        if (panelOpen_) {
            panelOpen_ = false;
            changed_.emit();
        }
        context_.events.emitComposeEmail();
        return;
    }
    open(kComposeRoute);
}

void FrameModel::signOut() {
    // The session is dropped before the route changes, so the sign-in screen starts without one.
    // replace() is used instead of the navigate() of open().
    analytics_.clearIdentity();
    context_.api.clearSession();
    context_.router.replace(routes::kLogin);
}

Task<void> FrameModel::lookUpUser() {
    Outcome<CurrentUser> user = co_await attempt(service::currentUser(context_.api), {});
    if (!user) co_return;  // the account menu keeps its fallbacks
    user_ = std::move(*user);
    analytics_.identify(std::to_string(user_->id));
    changed_.emit();
}

}  // namespace quillhaven
