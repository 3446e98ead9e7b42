#include "ui/auth/callback_model.hpp"

#include <nlohmann/json.hpp>

#include "ui/core/api_client.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/failure.hpp"
#include "ui/core/router.hpp"
#include "ui/service/auth.hpp"

namespace quillhaven {

CallbackModel::CallbackModel(AppContext& context) : context_(context) {
    const Route route = context_.router.current();
    // Tokens never stay in the address or the history, whatever happens next. The screen on show
    // stays: rewriting does not open a new one.
    if (!route.query.empty()) context_.router.rewrite(route.path);

    const std::string token = route.param("token").value_or("");
    if (token.empty()) {
        failure_ = _(kMissingTokenText);
        return;
    }
    nlohmann::json session{{"token", token}};
    if (auto refresh = route.param("refresh_token")) session["refresh_token"] = *refresh;
    try {
        context_.api.storeSession(session);
    } catch (const StoreError&) {
        failure_ = _(kStoreFailedText);
        return;
    }
    scope_.spawn(confirm(token));
}

Task<void> CallbackModel::confirm(std::string token) {
    Outcome<CurrentUser> user = co_await attempt(service::currentUser(context_.api, token), _(kRejectedText));
    if (!user) co_return fail(std::move(user.error));
    context_.router.replace(routes::kMail);
}

void CallbackModel::fail(std::string text) {
    // No half-accepted session is left behind.
    try {
        context_.api.clearSession();
    } catch (const StoreError&) {
    }
    failure_ = std::move(text);
    changed_.emit();
}

}  // namespace quillhaven
