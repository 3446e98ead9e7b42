/*
 * Checks once, at construction, for a non-empty access token and otherwise starts a coroutine that
 * replaces the route.
 */
#include "ui/core/sign_in_guard.hpp"

#include "ui/core/api_client.hpp"
#include "ui/core/router.hpp"

namespace quillhaven {

SignInGuard::SignInGuard(AppContext& context) : context_(context) {
    const auto token = context_.api.getToken();
    signedIn_ = token && !token->empty();
    if (!signedIn_) scope_.spawn(sendToSignIn());
}

Task<void> SignInGuard::sendToSignIn() {
    // spawn() runs the coroutine at once, so without this wait the route would change inside the
    // constructor.
    co_await sleepFor(std::chrono::milliseconds(0));
    context_.router.replace(routes::kLogin);
}

}  // namespace quillhaven
