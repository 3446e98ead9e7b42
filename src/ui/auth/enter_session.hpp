#pragma once

#include <string>
#include <string_view>

#include "ui/core/api_client.hpp"
#include "ui/core/app_context.hpp"

namespace quillhaven {

// Stores the session a sign-in answer carried and moves on to `route` (replacing the current
// history entry). Returns the failure's text when the session could not be stored, else empty.
std::string enterSession(AppContext& context, const SessionTokens& session, std::string_view route,
                         std::string_view fallback);

}  // namespace quillhaven
