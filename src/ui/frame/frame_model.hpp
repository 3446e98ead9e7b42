#pragma once
// The state of the workspace frame that lives across the workspace screens: the sidebar's mode,
// the branches the user opened or closed, and the signed-in user for the account menu.

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ui/core/analytics.hpp"
#include "ui/core/app_context.hpp"
#include "ui/core/records.hpp"
#include "ui/core/router.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

struct Route;

class FrameModel {
public:
    // Windows at least this wide dock the sidebar; narrower ones get the slide-over panel.
    static constexpr int kDockedMinWidth = 1280;
    static constexpr const char* kInboxPath = routes::kMail.data();
    static constexpr const char* kComposeRoute = routes::kComposeInMail.data();

    // Looks up the signed-in user at once when a token is stored.
    explicit FrameModel(AppContext& context, AnalyticsTracker& analytics = noAnalytics());
    ~FrameModel();
    FrameModel(const FrameModel&) = delete;
    FrameModel& operator=(const FrameModel&) = delete;

    const Route& route() const;
    std::string title() const;

    // Sidebar mode.
    bool docked() const { return docked_; }
    bool sidebarExpanded() const { return expanded_; }
    bool panelOpen() const { return panelOpen_; }
    // Follows the window width; leaving or entering the docked mode closes the panel.
    void setWindowWidth(int width);
    // Wide windows: full sidebar or icon strip. Narrow windows: panel open or closed.
    void toggleSidebar();
    void closePanel();

    // Branches of the full sidebar.
    bool isBranchOpen(std::string_view label) const;
    void setBranchOpen(std::string_view label, bool open);

    // Account menu.
    const std::optional<CurrentUser>& user() const { return user_; }
    std::string displayName() const;
    std::string contactLine() const;
    std::string initials() const;
    // "Sign-in is stored unencrypted on this computer" while no keyring keeps the tokens, shown
    // the first time the menu opens after start; empty otherwise.
    std::string storageNotice() const;
    void storageNoticeSeen();

    // The account menu's "Start at login" (the tray only, at the user's login).
    bool offersLoginStart() const { return context_.autostart != nullptr; }
    static std::string loginStartLabel();
    bool startsAtLogin() const;
    void setStartsAtLogin(bool on);
    const std::string& loginStartError() const { return loginStartError_; }

    // The account menu's interface language: "en" or "sw", stored as a preference and applied
    // at the next start. Until one is chosen, the language in use.
    std::string language() const;
    void setLanguage(const std::string& language);
    const std::string& languageError() const { return languageError_; }

    // Choosing a sidebar or menu item.
    void open(const std::string& route);
    // "Compose email": on the Inbox the Inbox opens its dialog; elsewhere go to the Inbox to compose.
    void compose();
    // Nothing is sent to the service: the session is dropped here and the sign-in screen replaces this one.
    void signOut();

    // Raised after any change of what the frame shows, including a change of route.
    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    Task<void> lookUpUser();
    void onRouteChanged();

    AppContext& context_;
    AnalyticsTracker& analytics_;
    bool docked_ = true;
    bool expanded_ = true;
    bool panelOpen_ = false;
    std::map<std::string, bool, std::less<>> branchOverrides_;
    std::optional<CurrentUser> user_;
    std::string loginStartError_;
    std::string languageError_;
    sigc::signal<void()> changed_;
    sigc::connection routeChanged_;
    TaskScope scope_;
};

}  // namespace quillhaven
