#pragma once
// Sign-in, registration, e-mail verification and the signed-in account.

#include <string>

#include "ui/core/api_client.hpp"
#include "ui/core/records.hpp"
#include "ui/core/task.hpp"

namespace quillhaven::service {

// POST /api/auth/login with an e-mail address or phone number and a password.
Task<SessionTokens> login(ApiClient& api, std::string identifier, std::string password);
// POST /api/auth/google with the credential Google's sign-in gave.
Task<SessionTokens> signInWithGoogle(ApiClient& api, std::string idToken);
// POST /api/auth/register.
Task<SessionTokens> registerAccount(ApiClient& api, std::string name, std::string email, std::string password);
// POST /api/auth/email/verify with the token of a verification link.
Task<void> verifyEmail(ApiClient& api, std::string token);
// POST /api/auth/email/resend; the service's confirmation text (may be empty).
Task<std::string> resendVerification(ApiClient& api);
// GET /api/auth/me with the stored token.
Task<CurrentUser> currentUser(ApiClient& api);
// GET /api/auth/me with a token not stored yet, to check it.
Task<CurrentUser> currentUser(ApiClient& api, std::string token);

}  // namespace quillhaven::service
