/*
 * Registers the account endpoints under /api/auth/: password sign-in, token refresh, registration,
 * email verification, the user's profile and a browser sign-on page. Handlers that take JSON
 * validate the body first and throw ApiFailure to refuse; Accounts holds users and sessions, while
 * profile edits go straight to the users table. Password hashing and checking go through
 * Reply::later as two functions, the slow work first and the answer second. Sign-on takes two
 * requests: GET shows a page carrying the return address, then POST checks that address again and
 * redirects to it with new session tokens in the query.
 */
#include "crypto.hpp"
#include "router.hpp"
#include "service.hpp"

#include <glib.h>

#include <memory>

namespace quillhaven::standin {

namespace {

// One text covers both an unknown account and a wrong password, so the sign-in answer does not
// tell which it was.
constexpr const char* kInvalidCredentials = "Invalid email/phone or password.";
constexpr size_t kMaxProfileText = 255;
constexpr const char* kInvalidVerification = "This verification link is invalid or has expired.";

// Starts a new session on each call, so call it only once the user's identity is settled. The user
// object is added beside the token fields, not around them.
Json sessionAnswer(Accounts& accounts, int64_t userId) {
    Json data = accounts.startSession(userId).toJson();
    data["user"] = accounts.currentUser(userId);
    return data;
}

// A return address arrives decoded once from the query, so it may hold characters that are not
// allowed in a Location header (a space in a state value); those are escaped, "%" is kept.
std::string escapeUnsafe(const std::string& address) {
    // Keeping "%" matters because the address may already contain escapes: "%20" would otherwise
    // turn into "%2520" and change its meaning. It also makes a second pass over the result change
    // nothing.
    static constexpr std::string_view kUnsafe = " \"<>\\^`{|}";
    std::string out;
    for (unsigned char c : address) {
        // The unsigned type matters: bytes of non-ASCII text must compare as 0x80 and above, and
        // must not give negative digit indexes below. The two ranges cover control characters,
        // space, DEL and every byte of a multi-byte UTF-8 character.
        if (c <= 0x20 || c >= 0x7F || kUnsafe.find(static_cast<char>(c)) != std::string_view::npos) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            // The high four bits give the first digit and the low four the second: a space, 0x20,
            // becomes "%20", and the two bytes of "é" become "%C3%A9".
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Expects an address accepted by loopbackReturnAddress, which has already parsed it with the same
// flags, so the parse here succeeds. The encoded flag leaves existing escapes alone: the query
// "state=x%26y" becomes "state=x%26y&token=...&refresh_token=...", with the escaped "&" still part
// of the state value.
std::string withSession(const std::string& address, const SessionTokens& session) {
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    std::string query = g_uri_get_query(uri) ? g_uri_get_query(uri) : "";
    if (!query.empty()) query += "&";
    // Tokens are hex, so they need no escaping.
    query += "token=" + session.token + "&refresh_token=" + session.refreshToken;
    // No user info is passed because accepted addresses have none. An address without a port
    // yields -1, which the join leaves out. The getters return pointers owned by uri, so it is
    // released only after the join.
    gchar* joined = g_uri_join(G_URI_FLAGS_ENCODED, g_uri_get_scheme(uri), nullptr,
                               g_uri_get_host(uri), g_uri_get_port(uri), g_uri_get_path(uri),
                               query.c_str(), g_uri_get_fragment(uri));
    std::string out(joined);
    g_free(joined);
    g_uri_unref(uri);
    return out;
}

// Escapes the title but inserts the content as markup, so callers must run escapeHtml on any value
// they place in it.
std::string heronPage(const std::string& title, const std::string& content) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" + escapeHtml(title) + "</title><style>"
           "body{font-family:system-ui,sans-serif;background:#f4f3fb;color:#1d1b2e;"
           "display:flex;min-height:100vh;align-items:center;justify-content:center;margin:0}"
           "main{background:#fff;border-radius:12px;padding:2rem;max-width:26rem;"
           "box-shadow:0 4px 24px rgba(0,0,0,.08)}"
           "button{background:#6055C2;color:#fff;border:0;border-radius:8px;padding:.7rem 1.2rem;"
           "font-size:1rem;width:100%;cursor:pointer}p{line-height:1.5}"
           "</style></head><body><main>" + content + "</main></body></html>\n";
}

// Answers with a page instead of a redirect, since no acceptable address exists to redirect to.
Reply refusedReturnAddress() {
    return Reply::html(400, heronPage("Heron Accounts",
        "<h1>This sign-in request cannot be completed</h1>"
        "<p>Heron Accounts only returns to Quillhaven on this computer. "
        "Start the sign-in again from the Quillhaven app.</p>"));
}

// Returns an empty string alike for a body that does not parse, a missing field and an empty one.
// Values come back decoded once, with "+" read as a space.
std::string formField(const std::string& body, const char* key) {
    GHashTable* fields = g_uri_parse_params(body.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
    std::string value;
    if (fields) {
        // The table owns the found text, so it is copied before the table is released.
        if (auto* found = static_cast<const char*>(g_hash_table_lookup(fields, key))) value = found;
        g_hash_table_unref(fields);
    }
    return value;
}

}  // namespace

// The sign-on page sends the browser back only to this computer: a native client listens on a
// loopback port for the tokens, and nothing else may receive them.
std::optional<std::string> loopbackReturnAddress(const std::string& given) {
    // The escaped form is both what gets checked and what is returned, so the redirect uses
    // exactly the text that passed.
    const std::string address = escapeUnsafe(given);
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    // An empty or relative address ends here too, because parsing without a base needs a scheme.
    if (!uri) return std::nullopt;
    std::optional<std::string> result;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    // The whole host must match, so a longer name that merely begins with "localhost" is refused.
    // GLib gives an IPv6 host without its brackets, hence the plain "::1".
    const bool loopbackHost = host && (g_ascii_strcasecmp(host, "127.0.0.1") == 0 ||
                                       g_ascii_strcasecmp(host, "localhost") == 0 ||
                                       g_strcmp0(host, "::1") == 0);
    if (scheme && g_ascii_strcasecmp(scheme, "http") == 0 && loopbackHost &&
        g_uri_get_userinfo(uri) == nullptr)
        result = address;
    g_uri_unref(uri);
    return result;
}

// The handlers keep references to the context's members after this function returns, so those must
// outlive the router.
void addAuthRoutes(Router& router, ServiceContext& context) {
    Accounts& accounts = context.accounts;
    Database& db = context.db;
    const Options& options = context.options;

    router.add("POST", "/api/auth/login", Access::Public, [&accounts](Request& request) {
        const Json body = bodyObject(request);
        const auto identifier = stringField(body, "identifier");
        const auto password = stringField(body, "password");
        if (!identifier || trim(*identifier).empty() || !password || password->empty())
            throw ApiFailure(422, "Enter your email or phone number and your password.",
                             "VALIDATION_ERROR");
        // The hash is checked on a worker: the service answers others meanwhile.
        const auto check = accounts.passwordCheckFor(*identifier);
        // Shared by both functions below, since this handler's locals are gone by the time they
        // run: the first writes the result, the second reads it.
        auto verified = std::make_shared<bool>(false);
        return Reply::later(
            [hash = check.hash, password = *password, verified] { *verified = verifyPassword(password, hash); },
            [&accounts, userId = check.userId, verified] {
                // The check runs even when no user matched, so both conditions are tested only
                // here and lead to the same answer.
                if (!userId || !*verified) throw ApiFailure(401, kInvalidCredentials, "INVALID_CREDENTIALS");
                return success(sessionAnswer(accounts, *userId), "Signed in.");
            });
    });

    router.add("POST", "/api/auth/refresh", Access::Public, [&accounts](Request& request) {
        const Json body = bodyObject(request);
        const auto refreshToken = stringField(body, "refresh_token");
        if (!refreshToken || refreshToken->empty())
            throw ApiFailure(422, "A refresh token is required.", "VALIDATION_ERROR");
        const auto session = accounts.refresh(*refreshToken);
        if (!session)
            throw ApiFailure(401, "Your session has expired. Please sign in again.", "UNAUTHORIZED");
        return success(session->toJson());
    });

    router.add("POST", "/api/auth/register", Access::Public, [&accounts](Request& request) {
        const Json body = bodyObject(request);
        const std::string name = trim(stringField(body, "name").value_or(""));
        const std::string email = trim(stringField(body, "email").value_or(""));
        const std::string password = stringField(body, "password").value_or("");
        const std::string company = stringField(body, "company_name").value_or("");
        if (name.empty()) throw ApiFailure(422, "Enter your name.", "VALIDATION_ERROR");
        requireOneLine(name, "Your name", kMaxProfileText);
        requireOneLine(company, "The company name", kMaxProfileText);
        if (!looksLikeEmail(email))
            throw ApiFailure(422, "Enter a valid email address.", "VALIDATION_ERROR");
        if (password.size() < 8)
            throw ApiFailure(422, "Use a password of at least 8 characters.", "VALIDATION_ERROR");
        // Refuses a taken address before spending time on a hash. The answer function repeats the
        // check because the hash is computed in between.
        if (accounts.findByEmail(email))
            throw ApiFailure(409, "An account with this email already exists.", "EMAIL_TAKEN");
        auto hash = std::make_shared<std::string>();
        return Reply::later([hash, password] { *hash = hashPassword(password); },
                            [&accounts, hash, name, email, company] {
                                // Another registration may have taken the address meanwhile.
                                if (accounts.findByEmail(email))
                                    throw ApiFailure(409, "An account with this email already exists.", "EMAIL_TAKEN");
                                const int64_t userId = accounts.create(name, email, *hash, company);
                                accounts.sendVerificationMail(userId);
                                return success(sessionAnswer(accounts, userId),
                                               "Account created. Check your email for the verification link.", 201);
                            });
    });

    router.add("POST", "/api/auth/email/verify", Access::Public, [&accounts](Request& request) {
        const Json body = bodyObject(request);
        const auto token = stringField(body, "token");
        // A missing, empty or refused token gets the same answer; verifyEmail is called only with
        // text.
        if (!token || token->empty() || !accounts.verifyEmail(*token))
            throw ApiFailure(400, kInvalidVerification, "INVALID_TOKEN");
        return successMessage("Your email address is verified.");
    });

    router.add("POST", "/api/auth/email/resend", Access::SignedIn, [&accounts](Request& request) {
        const Json user = accounts.currentUser(request.userId);
        // The key must be present even for an unverified user, with null as its value, because
        // indexing a const Json object does not add a missing key.
        if (!user["email_verified_at"].is_null())
            throw ApiFailure(400, "Your email address is already verified.", "ALREADY_VERIFIED");
        accounts.sendVerificationMail(request.userId);
        return successMessage("Verification email sent to " + user["email"].get<std::string>() + ".");
    });

    router.add("GET", "/api/auth/me", Access::SignedIn, [&accounts](Request& request) {
        return success(accounts.currentUser(request.userId));
    });

    router.add("PATCH", "/api/auth/me", Access::SignedIn, [&accounts, &db](Request& request) {
        const Json body = bodyObject(request);
        // Only keys present in the body are changed. The name can be replaced but not blanked.
        if (body.contains("name")) {
            const auto name = stringField(body, "name");
            if (!name || trim(*name).empty())
                throw ApiFailure(422, "Enter your name.", "VALIDATION_ERROR");
            requireOneLine(*name, "Your name", kMaxProfileText);
            db.prepare("UPDATE users SET name = ?1 WHERE id = ?2").bindAll(trim(*name), request.userId).run();
        }
        if (body.contains("company_name")) {
            // Stays empty when the key is present but holds no usable text, which is how a user
            // clears the company; leaving the key out keeps the stored one.
            std::optional<std::string> company;
            if (auto text = stringField(body, "company_name"); text && !trim(*text).empty()) {
                requireOneLine(*text, "The company name", kMaxProfileText);
                company = trim(*text);
            }
            db.prepare("UPDATE users SET company_name = ?1 WHERE id = ?2").bindAll(company, request.userId).run();
        }
        return success(accounts.currentUser(request.userId), "Profile updated.");
    });

    router.add("GET", "/api/auth/heron-accounts", Access::Public, [&options](Request& request) {
        const auto it = request.query.find("continue");
        // A missing parameter becomes an empty address, which is refused like any other
        // unacceptable one.
        const auto returnAddress =
            loopbackReturnAddress(it == request.query.end() ? std::string() : it->second);
        if (!returnAddress) return refusedReturnAddress();
        return Reply::html(200, heronPage("Heron Accounts",
            "<h1>Sign in to Quillhaven with Heron Accounts</h1>"
            "<p>Heron Accounts will share your name and email address (" +
            escapeHtml(options.demoEmail) + ") with Quillhaven.</p>"
            "<form method=\"post\" action=\"/api/auth/heron-accounts\">"
            "<input type=\"hidden\" name=\"continue\" value=\"" + escapeHtml(*returnAddress) + "\">"
            "<button type=\"submit\">Continue to Quillhaven</button></form>"));
    });

    router.add("POST", "/api/auth/heron-accounts", Access::Public,
               [&accounts, &options](Request& request) {
        std::string address = formField(request.body, "continue");
        if (address.empty())
            if (auto it = request.query.find("continue"); it != request.query.end()) address = it->second;
        // The hidden field comes back from the browser and may differ from what the page was
        // given, so the check is repeated. An address already escaped for the page passes through
        // unchanged.
        const auto returnAddress = loopbackReturnAddress(address);
        if (!returnAddress) return refusedReturnAddress();
        // The sign-on page asks for no password: whoever submits it is signed in as the configured
        // demo user, whose account must exist.
        const auto userId = accounts.findByEmail(options.demoEmail);
        if (!userId)
            return Reply::html(500, heronPage("Heron Accounts",
                "<h1>No Heron Accounts profile</h1><p>The demo account is missing.</p>"));
        return Reply::redirect(withSession(*returnAddress, accounts.startSession(*userId)));
    });
}

}  // namespace quillhaven::standin
