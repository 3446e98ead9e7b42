// The stand-in plays Google for "Sign in with Google": a consent page and a token endpoint for the
// installed-app flow with PKCE, ID tokens signed with a key of its own (made at start, HMAC-SHA256),
// and POST /api/auth/google, which accepts only those tokens, for the configured client id.

#include <glib.h>

#include <map>
#include <memory>

#include "crypto.hpp"
#include "router.hpp"
#include "service.hpp"

namespace quillhaven::standin {

namespace {

// Goes into each ID token as iss and is compared again in verifiedClaims, so signing and checking
// must share this one value.
constexpr const char* kIssuer = "https://accounts.google.com";
// Lifetimes are in seconds, because they are added to nowSeconds(): a code issued at 1000 expires
// at 1600.
constexpr int64_t kCodeTtl = 600;
constexpr int64_t kIdTokenTtl = 3600;
// One message covers every way a token can fail, so the reply does not tell which check turned it
// down.
constexpr const char* kNotVerified = "Google sign in could not be verified.";

// What was agreed on the consent page, held until the app trades its code for tokens. The token
// route compares the second request with these values, so a code works only with the client,
// redirect address and PKCE verifier it was issued for.
struct Grant {
    std::string clientId;
    // Kept exactly as the app sent it, since the token request has to repeat the same text.
    std::string redirectUri;
    std::string challenge;
    std::string email;
    int64_t expiresAt = 0;
    bool used = false;
};

struct Provider {
    std::string key = randomHex(32);  // signs this run's ID tokens; never leaves the process
    std::map<std::string, Grant> grants;
};

// Base64 in the URL alphabet without padding, the form that JWT parts and PKCE challenges use. A
// 32-byte digest takes 44 characters in plain base64, the last one '=', so it comes out here as
// 43.
std::string base64Url(std::string_view data) {
    std::string out = base64Encode(std::vector<unsigned char>(data.begin(), data.end()));
    for (char& c : out) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    while (!out.empty() && out.back() == '=') out.pop_back();
    return out;
}

// Reverses base64Url. The plain alphabet's '+', '/' and '=' are refused, so only the URL form is
// read. Padding is put back before decoding: 43 characters get one '=', 22 get two.
std::optional<std::string> base64UrlDecode(std::string text) {
    for (char& c : text) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
        else if (c == '+' || c == '/' || c == '=')
            return std::nullopt;
    }
    while (text.size() % 4) text += '=';
    auto bytes = base64Decode(text);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// Returns the 32 raw bytes of the MAC, not hex, because a JWT signature encodes the bytes
// themselves.
std::string hmacSha256(const std::string& key, std::string_view data) {
    GHmac* hmac = g_hmac_new(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size());
    g_hmac_update(hmac, reinterpret_cast<const guchar*>(data.data()), static_cast<gssize>(data.size()));
    guint8 digest[32];
    // GLib reads the buffer size from length and writes back how many bytes it filled.
    gsize length = sizeof digest;
    g_hmac_get_digest(hmac, digest, &length);
    g_hmac_unref(hmac);
    // The digest can contain zero bytes, so the length is passed instead of relying on a
    // terminator.
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// The raw digest is needed here, since an S256 challenge is the base64url of the bytes and not of
// their hex text.
std::string sha256Raw(std::string_view data) {
    GChecksum* sha = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sha, reinterpret_cast<const guchar*>(data.data()), static_cast<gssize>(data.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(sha, digest, &length);
    g_checksum_free(sha);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// Collects the differences of all bytes before answering, instead of stopping at the first, so the
// loop's length does not depend on where two values differ. Values of unequal length are turned
// down at once.
bool sameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Builds a compact JWT: header, claims and signature, each base64url, joined by dots. The
// signature covers the first two encoded parts with the dot between them, which is the same text
// verifiedClaims cuts out again.
std::string signIdToken(const Provider& provider, const Json& claims) {
    const std::string signingInput =
        base64Url(Json{{"alg", "HS256"}, {"typ", "JWT"}}.dump()) + "." + base64Url(claims.dump());
    return signingInput + "." + base64Url(hmacSha256(provider.key, signingInput));
}

// The claims of an ID token this provider signed for `clientId`, still valid; nothing otherwise.
std::optional<Json> verifiedClaims(const Provider& provider, const std::string& token, const std::string& clientId) {
    const auto first = token.find('.');
    // Without a first dot this stays npos too, so the next line handles both cases.
    const auto second = first == std::string::npos ? first : token.find('.', first + 1);
    // Exactly two dots are required: "a.b.c" goes on, while "a.b" and "a.b.c.d" are refused.
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) return std::nullopt;
    // The MAC is computed over the text as received, because encoding parsed JSON again could give
    // different bytes.
    const std::string signingInput = token.substr(0, second);
    const auto signature = base64UrlDecode(token.substr(second + 1));
    // The signature is checked before any JSON is parsed, so the header and claims read below were
    // signed with this run's key.
    if (!signature || !sameSecret(*signature, hmacSha256(provider.key, signingInput))) return std::nullopt;
    const auto header = base64UrlDecode(token.substr(0, first));
    const auto payload = base64UrlDecode(token.substr(first + 1, second - first - 1));
    if (!header || !payload) return std::nullopt;
    // With exceptions turned off, broken JSON gives a discarded value, which the is_object tests
    // below turn down.
    const Json h = Json::parse(*header, nullptr, false);
    Json claims = Json::parse(*payload, nullptr, false);
    if (!h.is_object() || h.value("alg", "") != "HS256" || !claims.is_object()) return std::nullopt;
    if (claims.value("iss", "") != kIssuer || claims.value("aud", "") != clientId) return std::nullopt;
    // A token is already expired in the second named by exp: with exp 4600 it is accepted up to
    // 4599.
    if (!claims.contains("exp") || !claims["exp"].is_number_integer() || claims["exp"].get<int64_t>() <= nowSeconds())
        return std::nullopt;
    // The sign-in route reads email as a string without testing it again, so that guarantee has to
    // be made here.
    if (!claims.value("email_verified", false) || !claims.contains("email") || !claims["email"].is_string())
        return std::nullopt;
    return claims;
}

// Puts content into the page as it is, so callers must escape any request or configuration text
// first.
std::string providerPage(const std::string& content) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>Sign in with Google</title><style>"
           "body{font-family:system-ui,sans-serif;background:#f1f3f4;color:#202124;display:flex;"
           "min-height:100vh;align-items:center;justify-content:center;margin:0}"
           "main{background:#fff;border-radius:8px;padding:2rem;max-width:26rem;border:1px solid #dadce0}"
           "label{display:block;margin:.5rem 0}input[type=email]{width:100%;padding:.5rem;box-sizing:border-box}"
           "button{border:0;border-radius:4px;padding:.6rem 1.2rem;font-size:1rem;margin:.8rem .5rem 0 0;"
           "cursor:pointer}button[value=allow]{background:#1a73e8;color:#fff}"
           "</style></head><body><main>" +
           content + "</main></body></html>\n";
}

// Answers with a page instead of a redirect, because the redirect address may be the very part
// that failed the check.
Reply badRequest() {
    return Reply::html(400, providerPage("<h1>This sign-in request is not valid</h1>"
                                         "<p>Start the sign-in again from the Quillhaven app.</p>"));
}

// The request's parameters, from the query (GET) or the form (POST).
std::map<std::string, std::string> parameters(const Request& request) {
    if (request.method == "GET") return request.query;
    std::map<std::string, std::string> out;
    // Form mode turns '+' into a space and decodes percent escapes. A malformed body gives null
    // and so an empty map, which the callers' checks then see as missing parameters.
    GHashTable* fields = g_uri_parse_params(request.body.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
    if (fields) {
        GHashTableIter it;
        gpointer k;
        gpointer v;
        g_hash_table_iter_init(&it, fields);
        while (g_hash_table_iter_next(&it, &k, &v)) out[static_cast<const char*>(k)] = static_cast<const char*>(v);
        g_hash_table_unref(fields);
    }
    return out;
}

// A missing parameter and an empty one look the same to callers.
std::string get(const std::map<std::string, std::string>& params, const char* key) {
    const auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

// What both halves of the consent check: a request from the configured client, for a redirect to
// this computer, with a PKCE challenge and a state.
bool validConsentRequest(const std::map<std::string, std::string>& p, const Options& options) {
    // Callers rely on the redirect test: the POST handler dereferences loopbackReturnAddress
    // without checking it again. The length 43 is that of a SHA-256 digest in unpadded base64url.
    return get(p, "client_id") == options.googleClientId && loopbackReturnAddress(get(p, "redirect_uri")) &&
           get(p, "code_challenge").size() == 43 && get(p, "code_challenge_method") == "S256" &&
           !get(p, "state").empty();
}

// Keeps a query the address already has: "/cb" becomes "/cb?code=1", and "/cb?x=1" becomes
// "/cb?x=1&code=1".
std::string withQuery(const std::string& address, const std::string& query) {
    return address + (address.find('?') == std::string::npos ? "?" : "&") + query;
}

// Escapes everything but unreserved characters, so an '&' or '=' inside the state cannot split the
// redirect's query.
std::string encoded(const std::string& value) {
    gchar* escaped = g_uri_escape_string(value.c_str(), nullptr, FALSE);
    std::string out(escaped);
    g_free(escaped);
    return out;
}

Reply tokenError(const char* error) { return Reply::json(400, Json{{"error", error}}); }

}  // namespace

// Registers the flow in the order it runs: consent page, decision, code exchange, then sign-in
// with the ID token. The handlers share one Provider through the shared_ptr, but hold options and
// accounts by reference, so those must outlive the router.
void addGoogleRoutes(Router& router, ServiceContext& context) {
    auto provider = std::make_shared<Provider>();
    const Options& options = context.options;
    Accounts& accounts = context.accounts;

    // Stores nothing: the checked parameters travel through the browser as hidden fields and come
    // back with the decision.
    router.add("GET", "/oauth/google/authorize", Access::Public, [&options](Request& request) {
        const auto p = parameters(request);
        if (get(p, "response_type") != "code" || !validConsentRequest(p, options)) return badRequest();
        std::string hidden;
        // Values come from the query, so each is escaped before it goes into a quoted attribute.
        for (const char* key : {"client_id", "redirect_uri", "state", "code_challenge", "code_challenge_method"})
            hidden +=
                "<input type=\"hidden\" name=\"" + std::string(key) + "\" value=\"" + escapeHtml(get(p, key)) + "\">";
        return Reply::html(
            200, providerPage("<h1>Sign in with Google</h1><p>to continue to Quillhaven. Google will share your "
                              "name, email address and profile picture with Quillhaven.</p>"
                              "<form method=\"post\" action=\"/oauth/google/authorize\">" +
                              hidden + "<label>Google account <input type=\"email\" name=\"email\" value=\"" +
                              escapeHtml(options.demoEmail) +
                              "\"></label>"
                              "<button type=\"submit\" name=\"decision\" value=\"allow\">Allow</button>"
                              "<button type=\"submit\" name=\"decision\" value=\"deny\">Cancel</button></form>"));
    });

    router.add("POST", "/oauth/google/authorize", Access::Public, [provider, &options](Request& request) {
        const auto p = parameters(request);
        // The hidden fields come back from the browser and could differ from what the page was
        // given, so they are checked afresh.
        if (!validConsentRequest(p, options)) return badRequest();
        // The browser is sent to the address the loopback check returns, while the grant below
        // keeps the raw parameter for comparison.
        const std::string redirect = *loopbackReturnAddress(get(p, "redirect_uri"));
        const std::string state = "state=" + encoded(get(p, "state"));
        // Anything but "allow", a missing decision included, counts as refusal. The app still gets
        // its state back, and no grant is made.
        if (get(p, "decision") != "allow") return Reply::redirect(withQuery(redirect, "error=access_denied&" + state));
        const std::string email = trim(get(p, "email"));
        if (!looksLikeEmail(email)) return badRequest();
        const std::string code = randomHex(32);
        Grant grant;
        grant.clientId = get(p, "client_id");
        grant.redirectUri = get(p, "redirect_uri");
        grant.challenge = get(p, "code_challenge");
        grant.email = email;
        grant.expiresAt = nowSeconds() + kCodeTtl;
        // Stored before the redirect goes out, so the code is known by the time the app presents
        // it.
        provider->grants[code] = grant;
        return Reply::redirect(withQuery(redirect, "code=" + code + "&" + state));
    });

    router.add("POST", "/oauth/google/token", Access::Public, [provider](Request& request) {
        const auto p = parameters(request);
        if (get(p, "grant_type") != "authorization_code") return tokenError("unsupported_grant_type");
        const auto it = provider->grants.find(get(p, "code"));
        if (it == provider->grants.end()) return tokenError("invalid_grant");
        // A reference into the map, so marking the grant as used lasts beyond this request.
        Grant& grant = it->second;
        // A code is spent by its first exchange, whether or not that exchange succeeds.
        const bool reused = grant.used;
        grant.used = true;
        const std::string verifier = get(p, "code_verifier");
        // The client, redirect address and expiry are checked along with PKCE: hashing the
        // verifier must give the stored challenge. Verifiers run from 43 to 128 characters, as
        // PKCE defines them. Each failure gives the same invalid_grant as an unknown code.
        if (reused || grant.expiresAt <= nowSeconds() || get(p, "client_id") != grant.clientId ||
            get(p, "redirect_uri") != grant.redirectUri || verifier.size() < 43 || verifier.size() > 128 ||
            !sameSecret(base64Url(sha256Raw(verifier)), grant.challenge))
            return tokenError("invalid_grant");
        const int64_t now = nowSeconds();
        // The sub claim comes from a hash of the email, so the same address gets the same subject
        // in every run. The aud claim is the client the code was issued to, which the sign-in
        // route compares with the configured one.
        const Json claims{{"iss", kIssuer},
                          {"aud", grant.clientId},
                          {"azp", grant.clientId},
                          {"sub", sha256Hex(grant.email).substr(0, 21)},
                          {"email", grant.email},
                          {"email_verified", true},
                          {"iat", now},
                          {"exp", now + kIdTokenTtl}};
        return Reply::json(200, Json{{"access_token", randomHex(32)},
                                     {"token_type", "Bearer"},
                                     {"expires_in", kIdTokenTtl},
                                     {"scope", "openid email profile"},
                                     {"id_token", signIdToken(*provider, claims)}});
    });

    // Exchanges an ID token for a session of the service. A missing, empty or non-string token
    // gives 422, one that fails verification 401, and a verified address without an account 404,
    // since this route does not create accounts.
    router.add("POST", "/api/auth/google", Access::Public, [provider, &options, &accounts](Request& request) {
        const Json body = bodyObject(request);
        const auto idToken = stringField(body, "id_token");
        if (!idToken || idToken->empty()) throw ApiFailure(422, "A Google credential is required.", "VALIDATION_ERROR");
        const auto claims = verifiedClaims(*provider, *idToken, options.googleClientId);
        if (!claims) throw ApiFailure(401, kNotVerified, "INVALID_GOOGLE_TOKEN");
        const auto userId = accounts.findByEmail((*claims)["email"].get<std::string>());
        if (!userId)
            throw ApiFailure(404, "No Quillhaven account uses this Google address. Register first.", "NOT_FOUND");
        Json data = accounts.startSession(*userId).toJson();
        data["user"] = accounts.currentUser(*userId);
        return success(data, "Signed in.");
    });
}

}  // namespace quillhaven::standin
