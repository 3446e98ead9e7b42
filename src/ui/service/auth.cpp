/*
 * Handles signing in, registering, confirming an e-mail address and reading the account. The three
 * ways to get a session differ only in path and body and share one helper, which posts without a
 * session and reads the tokens from the answer. Nothing here stores those tokens; that is left to
 * the caller.
 */
#include "ui/service/auth.hpp"

#include "ui/core/json_read.hpp"
#include "ui/service/call.hpp"

namespace quillhaven::service {

namespace {

Task<SessionTokens> signIn(ApiClient& api, std::string path, std::string body) {
    const nlohmann::json envelope = co_await anonymous(api, "POST", std::move(path), std::move(body));
    co_return SessionTokens::fromJson(dataOf(envelope));
}

}  // namespace

// Not a coroutine itself: it builds the body and returns the helper's task, which receives the
// text by value and so does not depend on these locals.
Task<SessionTokens> login(ApiClient& api, std::string identifier, std::string password) {
    const nlohmann::json body{{"identifier", identifier}, {"password", password}};
    return signIn(api, "/api/auth/login", body.dump());
}

Task<SessionTokens> signInWithGoogle(ApiClient& api, std::string idToken) {
    const nlohmann::json body{{"id_token", idToken}};
    return signIn(api, "/api/auth/google", body.dump());
}

Task<SessionTokens> registerAccount(ApiClient& api, std::string name, std::string email, std::string password) {
    // The company name is sent empty, as the caller has no parameter for it.
    const nlohmann::json body{{"name", name}, {"email", email}, {"password", password}, {"company_name", ""}};
    return signIn(api, "/api/auth/register", body.dump());
}

// Sent without a session, so a link can be confirmed before signing in.
Task<void> verifyEmail(ApiClient& api, std::string token) {
    const nlohmann::json body{{"token", token}};
    co_await anonymous(api, "POST", "/api/auth/email/verify", body.dump());
}

Task<std::string> resendVerification(ApiClient& api) {
    const nlohmann::json envelope = co_await signedIn(api, "POST", "/api/auth/email/resend");
    // The message is read from the envelope itself, not from its data.
    co_return json::shown(envelope, "message");
}

Task<CurrentUser> currentUser(ApiClient& api) {
    const nlohmann::json envelope = co_await signedIn(api, "GET", "/api/auth/me");
    co_return CurrentUser::fromJson(dataOf(envelope));
}

Task<CurrentUser> currentUser(ApiClient& api, std::string token) {
    RequestOptions get;
    // The token is handed over explicitly in place of the signedIn helper.
    const nlohmann::json envelope = co_await api.request("/api/auth/me", std::move(get), std::move(token));
    co_return CurrentUser::fromJson(dataOf(envelope));
}

}  // namespace quillhaven::service
