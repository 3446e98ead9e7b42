/*
 * Stores the session before changing the route, so a failed save leaves the user on the current
 * screen with a text to show.
 */
#include "ui/auth/enter_session.hpp"

#include "ui/core/failure.hpp"
#include "ui/core/router.hpp"

namespace quillhaven {

std::string enterSession(AppContext& context, const SessionTokens& session, std::string_view route,
                         std::string_view fallback) {
    try {
        context.api.storeSession(session);
    } catch (const std::exception& e) {
        return failureText(e, fallback);
    }
    context.router.replace(route);
    return {};
}

}  // namespace quillhaven
