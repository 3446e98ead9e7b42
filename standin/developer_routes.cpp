/*
 * Serves the developer tools over HTTP and holds the functions that check API keys and sandbox
 * logins and record sandbox mail and SMS alerts. A handler validates its input, ties the rows it
 * touches to the signed-in user, runs its SQL and answers with JSON; refusals leave as ApiFailure.
 * Secrets generated here appear in the answer that creates them, while the database gets a hash.
 * Webhook events are handed to the dispatcher, and their outcome is read later from the delivery
 * rows. Handlers capture references, so the database, site and dispatcher must outlive the routes.
 */
#include <glib.h>

#include <cstdio>

#include "crypto.hpp"
#include "developer.hpp"
#include "router.hpp"
#include "sandbox_mail.hpp"

namespace quillhaven::standin {

namespace {

// These limits are compared with std::string::size(), so they count bytes: a two-byte UTF-8 letter
// uses up two.
constexpr size_t kMaxNameLength = 100;
constexpr size_t kMaxUrlLength = 2048;
constexpr size_t kMaxSecretLength = 512;

// Keeps an unset time apart from a real one: an empty column becomes JSON null, while 0 would
// become the start of 1970.
Json timeOrNull(const std::optional<int64_t>& seconds) {
    if (!seconds) return nullptr;
    return isoTime(*seconds);
}

// Null and empty text stay distinct in the answer, so a client can tell "no error recorded" from
// an empty error.
Json textOrNull(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    return *text;
}

// An ISO 8601 time with a zone ("2026-01-14T18:00:00.000Z") as Unix seconds.
std::optional<int64_t> parseIsoTime(const std::string& text) {
    // With no default zone passed, GLib refuses a time that names none, so "2026-01-14T18:00:00"
    // gives nullopt. Fractions of a second are dropped by the conversion to Unix seconds.
    GDateTime* time = g_date_time_new_from_iso8601(text.c_str(), nullptr);
    if (!time) return std::nullopt;
    const int64_t seconds = g_date_time_to_unix(time);
    g_date_time_unref(time);
    return seconds;
}

// The user id is part of the lookup, so an address of another account looks the same as one that
// does not exist. Both address helpers below turn that into the same 404.
bool ownsAddress(Database& db, int64_t userId, int64_t addressId) {
    auto query = db.prepare("SELECT 1 FROM inbound_addresses WHERE id = ?1 AND user_id = ?2");
    query.bindAll(addressId, userId);
    return query.step();
}

// For requests that name the address in the query string. Returns only an id the signed-in user
// owns; a missing or unparsable one is a 422. Callers can use the result in SQL without checking
// ownership again.
int64_t addressParam(Database& db, const Request& request) {
    const auto it = request.query.find("address_id");
    const std::optional<int64_t> id = it == request.query.end() ? std::nullopt : parseId(it->second);
    if (!id) throw ApiFailure(422, "address_id is required.", "VALIDATION_ERROR");
    if (!ownsAddress(db, request.userId, *id)) throw ApiFailure(404, "Receiving address not found.", "NOT_FOUND");
    return *id;
}

// The counterpart of addressParam for requests that carry the address in the JSON body, with the
// same two refusals.
int64_t addressField(Database& db, const Request& request, const Json& body) {
    const std::optional<int64_t> id = intField(body, "address_id");
    if (!id) throw ApiFailure(422, "address_id is required.", "VALIDATION_ERROR");
    if (!ownsAddress(db, request.userId, *id)) throw ApiFailure(404, "Receiving address not found.", "NOT_FOUND");
    return *id;
}

// --- API keys ---

Json apiKeyJson(Statement& row) {
    // Columns are read by position, so both SELECTs in addApiKeyRoutes must keep this order. The
    // hash is not among them and cannot slip into an answer.
    return Json{{"id", row.getInt(0)},
                {"name", row.getText(1)},
                {"key_prefix", row.getText(2)},
                {"created_at", isoTime(row.getInt(3))},
                {"expires_at", timeOrNull(row.getOptionalInt(4))},
                {"last_used_at", timeOrNull(row.getOptionalInt(5))},
                {"revoked_at", timeOrNull(row.getOptionalInt(6))}};
}

// Registers listing, creation and revocation. Revoking marks the row instead of deleting it, so a
// revoked key stays in the list with its time.
void addApiKeyRoutes(Router& router, Database& db) {
    router.add("GET", "/api/apikeys", Access::SignedIn, [&db](Request& request) {
        auto query = db.prepare(
            "SELECT id, name, key_prefix, created_at, expires_at, last_used_at, revoked_at FROM api_keys "
            "WHERE user_id = ?1 ORDER BY id DESC");
        query.bindAll(request.userId);
        Json list = Json::array();
        while (query.step()) list.push_back(apiKeyJson(query));
        return success(std::move(list));
    });

    router.add("POST", "/api/apikeys", Access::SignedIn, [&db](Request& request) {
        const Json body = bodyObject(request);
        const std::string name = trim(stringField(body, "name").value_or(""));
        if (name.empty()) throw ApiFailure(422, "Give the key a name.", "VALIDATION_ERROR");
        if (name.size() > kMaxNameLength)
            throw ApiFailure(422, "Key names are at most 100 characters.", "VALIDATION_ERROR");
        // Stays empty when the body has no expires_at, and the key then never expires.
        std::optional<int64_t> expiresAt;
        if (auto text = stringField(body, "expires_at")) {
            expiresAt = parseIsoTime(*text);
            if (!expiresAt) throw ApiFailure(422, "expires_at is not an ISO 8601 time.", "VALIDATION_ERROR");
            // The current second already counts as past, which matches authenticateApiKey: a key
            // expiring at second 1000 works at 999 and is refused at 1000.
            if (*expiresAt <= nowSeconds())
                throw ApiFailure(422, "expires_at must lie in the future.", "VALIDATION_ERROR");
        }
        // Only the prefix and a hash are kept: the whole key is in this answer and nowhere else.
        const std::string key = std::string(kApiKeyStart) + randomHex(24);
        // Eight characters of fixed start plus six random hex digits, 14 in all: enough for the
        // owner to recognise the key in the list, out of 48 random digits in the whole key.
        const std::string prefix = key.substr(0, std::string(kApiKeyStart).size() + 6);
        db.prepare(
              "INSERT INTO api_keys (user_id, name, key_prefix, key_hash, created_at, expires_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
            .bindAll(request.userId, name, prefix, sha256Hex(key), nowSeconds(), expiresAt)
            .run();
        // Must be read before another insert on this connection replaces it.
        const int64_t id = db.lastInsertId();
        auto query = db.prepare(
            "SELECT id, name, key_prefix, created_at, expires_at, last_used_at, revoked_at FROM api_keys WHERE id = "
            "?1");
        query.bindAll(id);
        query.step();
        Json data = apiKeyJson(query);
        // Added by hand after the row is converted, because the row holds no copy of the key.
        data["key"] = key;
        return success(std::move(data), "API key created. Copy it now: it is not shown again.", 201);
    });

    router.add("DELETE", "/api/apikeys/{id}", Access::SignedIn, [&db](Request& request) {
        // The three conditions make one statement do the lookup, the ownership check and the
        // change. A second revoke matches nothing, so the first revocation time is kept.
        db.prepare("UPDATE api_keys SET revoked_at = ?1 WHERE id = ?2 AND user_id = ?3 AND revoked_at IS NULL")
            .bindAll(nowSeconds(), request.ids[0], request.userId)
            .run();
        // changes() reports on the latest statement, so it has to follow the UPDATE directly. Zero
        // covers an unknown id, another user's key and one already revoked, and the caller is not
        // told which.
        if (db.changes() == 0) throw ApiFailure(404, "API key not found or already revoked.", "NOT_FOUND");
        return successMessage("API key revoked.");
    });
}

// --- Sandbox ---

Json smtpJson(Database& db, const DeveloperSite& site, int64_t userId) {
    // Creates the login on first use: if the user has no row, one is inserted and the function
    // calls itself to read it back. The second call finds the row, so the recursion ends there. A
    // GET of the credentials can therefore write to the database.
    auto existing = db.prepare("SELECT username, password_hash FROM sandbox_smtp WHERE user_id = ?1");
    existing.bindAll(userId);
    if (!existing.step()) {
        // No password is set here. The login has a name, such as "sandbox-7-" and eight hex digits
        // for user 7, but checkSandboxLogin refuses it until a password has been generated.
        db.prepare("INSERT INTO sandbox_smtp (user_id, username, updated_at) VALUES (?1, ?2, ?3)")
            .bindAll(userId, "sandbox-" + std::to_string(userId) + "-" + randomHex(4), nowSeconds())
            .run();
        return smtpJson(db, site, userId);
    }
    return Json{{"host", site.smtpHost},
                {"port", site.smtpPort},
                {"username", existing.getText(0)},
                {"password_set", !existing.isNull(1)}};
}

// Reads columns by position, so the list and the creation route must select them in the same
// order. Column 4 is the revocation time and is reduced to a yes or no.
Json sandboxCredentialJson(Statement& row) {
    // The secret is kept as a hash; the list shows only its last characters.
    return Json{
        {"id", row.getInt(0)},      {"client_id", row.getText(1)}, {"client_secret", "••••••••" + row.getText(2)},
        {"scopes", row.getText(3)}, {"revoked", !row.isNull(4)},   {"created_at", isoTime(row.getInt(5))}};
}

Json sandboxMessages(Database& db, int64_t userId) {
    // Returns the newest 100 messages. Times are whole seconds, so the id decides the order of
    // messages that arrived within the same one.
    auto query = db.prepare(
        "SELECT id, from_addr, to_addr, subject, text_body, html_body, size, received_at FROM sandbox_messages "
        "WHERE user_id = ?1 ORDER BY received_at DESC, id DESC LIMIT 100");
    query.bindAll(userId);
    Json list = Json::array();
    while (query.step()) {
        const int64_t id = query.getInt(0);
        Json attachments = Json::array();
        // A separate statement, because the outer query is still being stepped. It runs once per
        // message, at most 100 times per request.
        auto parts = db.prepare(
            "SELECT filename, content_type, size FROM sandbox_attachments WHERE message_id = ?1 ORDER BY id");
        parts.bindAll(id);
        while (parts.step())
            attachments.push_back(
                {{"filename", parts.getText(0)}, {"content_type", parts.getText(1)}, {"size", parts.getInt(2)}});
        list.push_back({{"id", id},
                        {"from_addr", query.getText(1)},
                        {"to_addr", query.getText(2)},
                        {"subject", query.getText(3)},
                        {"text_body", query.getText(4)},
                        {"has_html", !query.isNull(5)},
                        {"size", query.getInt(6)},
                        {"received_at", isoTime(query.getInt(7))},
                        {"attachments", std::move(attachments)}});
    }
    return list;
}

void addSandboxRoutes(Router& router, Database& db, const DeveloperSite& site) {
    // site is captured by reference and read when a request comes in, so a port filled in after
    // the routes were registered still appears in the answer.
    router.add("GET", "/api/sandbox/credentials/smtp", Access::SignedIn,
               [&db, &site](Request& request) { return success(smtpJson(db, site, request.userId)); });

    router.add("POST", "/api/sandbox/credentials/smtp/regenerate", Access::SignedIn, [&db, &site](Request& request) {
        smtpJson(db, site, request.userId);  // makes sure the login exists
        // The old password stops working with this update: only the new hash is kept.
        const std::string password = randomHex(12);
        db.prepare("UPDATE sandbox_smtp SET password_hash = ?1, updated_at = ?2 WHERE user_id = ?3")
            .bindAll(hashPassword(password), nowSeconds(), request.userId)
            .run();
        // Read again after the update so that password_set is true in the answer; the object
        // returned by the first call would show the earlier state.
        Json data = smtpJson(db, site, request.userId);
        data["password"] = password;
        return success(std::move(data), "Sandbox SMTP credentials regenerated.");
    });

    router.add("GET", "/api/sandbox/credentials", Access::SignedIn, [&db](Request& request) {
        auto query = db.prepare(
            "SELECT id, client_id, secret_hint, scopes, revoked_at, created_at FROM sandbox_credentials "
            "WHERE user_id = ?1 ORDER BY id DESC");
        query.bindAll(request.userId);
        Json list = Json::array();
        while (query.step()) list.push_back(sandboxCredentialJson(query));
        return success(std::move(list));
    });

    router.add("POST", "/api/sandbox/credentials", Access::SignedIn, [&db](Request& request) {
        const Json body = bodyObject(request);
        const std::string scopes = trim(stringField(body, "scopes").value_or(""));
        if (scopes.size() > 200) throw ApiFailure(422, "Scopes are at most 200 characters.", "VALIDATION_ERROR");
        const std::string clientId = "sbx_" + randomHex(8);
        // Of the 40 random hex digits the table keeps a SHA-256 hash and the last four characters,
        // which the list later shows behind the dots.
        const std::string secret = "sbx_secret_" + randomHex(20);
        db.prepare(
              "INSERT INTO sandbox_credentials (user_id, client_id, secret_hash, secret_hint, scopes, created_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
            .bindAll(request.userId, clientId, sha256Hex(secret), secret.substr(secret.size() - 4), scopes,
                     nowSeconds())
            .run();
        auto query = db.prepare(
            "SELECT id, client_id, secret_hint, scopes, revoked_at, created_at FROM sandbox_credentials WHERE id = ?1");
        query.bindAll(db.lastInsertId());
        query.step();
        Json data = sandboxCredentialJson(query);
        data["client_secret"] = secret;  // this once
        return success(std::move(data), "Sandbox credential created.", 201);
    });

    router.add("POST", "/api/sandbox/credentials/{id}/revoke", Access::SignedIn, [&db](Request& request) {
        // Same pattern as revoking an API key: owner and state are conditions of the UPDATE, and
        // zero changed rows become the 404.
        db.prepare(
              "UPDATE sandbox_credentials SET revoked_at = ?1 WHERE id = ?2 AND user_id = ?3 AND revoked_at IS NULL")
            .bindAll(nowSeconds(), request.ids[0], request.userId)
            .run();
        if (db.changes() == 0) throw ApiFailure(404, "Sandbox credential not found or already revoked.", "NOT_FOUND");
        return successMessage("Sandbox credential revoked.");
    });

    router.add("GET", "/api/sandbox/messages", Access::SignedIn,
               [&db](Request& request) { return success(sandboxMessages(db, request.userId)); });

    router.add("DELETE", "/api/sandbox/messages", Access::SignedIn, [&db](Request& request) {
        db.prepare("DELETE FROM sandbox_messages WHERE user_id = ?1").bindAll(request.userId).run();
        return successMessage("Sandbox inbox cleared.");
    });
}

// --- Webhooks ---

bool isLoopbackHost(std::string host) {
    host = lowerAscii(host);
    // Removes the brackets of an IPv6 literal, so "[::1]" is compared as "::1".
    if (!host.empty() && host.front() == '[') host = host.substr(1, host.size() - 2);
    // Looks only at the text of the host and resolves no names. The length test demands something
    // before ".localhost", so "app.localhost" matches and a bare ".localhost" does not.
    return host == "localhost" || host == "::1" || host == "0.0.0.0" || host == "::" || host.rfind("127.", 0) == 0 ||
           (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0);
}

// An http(s) endpoint that is not this service itself; the refusal otherwise.
void checkWebhookUrl(const std::string& url, const DeveloperSite& site) {
    if (url.empty()) throw ApiFailure(422, "Enter the endpoint URL.", "VALIDATION_ERROR");
    if (url.size() > kMaxUrlLength) throw ApiFailure(422, "The endpoint URL is too long.", "VALIDATION_ERROR");
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) throw ApiFailure(422, "The endpoint URL is not a valid address.", "VALIDATION_ERROR");
    // The getters return pointers into the GUri, so what is needed later is copied or reduced to a
    // flag before the unref. The checks that can throw come after it, so a refusal does not leak
    // the object.
    const std::string scheme = lowerAscii(g_uri_get_scheme(uri));
    const char* hostText = g_uri_get_host(uri);
    const std::string host = hostText ? hostText : "";
    const bool userinfo = g_uri_get_userinfo(uri) != nullptr;
    int port = g_uri_get_port(uri);
    g_uri_unref(uri);
    if (scheme != "http" && scheme != "https")
        throw ApiFailure(422, "Webhook endpoints must be http:// or https:// addresses.", "VALIDATION_ERROR");
    if (host.empty()) throw ApiFailure(422, "The endpoint URL has no host.", "VALIDATION_ERROR");
    if (userinfo)
        throw ApiFailure(422, "Leave credentials out of the endpoint URL; the signing secret authenticates events.",
                         "VALIDATION_ERROR");
    if (port < 0) port = scheme == "https" ? 443 : 80;
    if (isLoopbackHost(host) &&
        (static_cast<unsigned>(port) == site.httpPort || static_cast<unsigned>(port) == site.smtpPort))
        throw ApiFailure(422, "A webhook cannot point at the Quillhaven service itself.", "VALIDATION_ERROR");
}

// Expects the ten columns in the order selected by the deliveries route. The message id, status
// code and last error may be null in a row and stay null in the JSON.
Json webhookDeliveryJson(Statement& row) {
    Json code = nullptr;
    if (auto c = row.getOptionalInt(5)) code = *c;
    return Json{{"id", row.getInt(0)},
                {"event", row.getText(1)},
                {"message_id", row.isNull(2) ? Json(nullptr) : Json(row.getInt(2))},
                {"attempt", row.getInt(3)},
                {"status", row.getText(4)},
                {"status_code", code},
                {"last_error", textOrNull(row.getOptionalText(6))},
                {"attempted_at", isoTime(row.getInt(7))},
                {"signature", row.getText(8)},
                {"signature_header", kSignatureHeader},
                {"payload", row.getText(9)}};
}

// Returns the id from the path once it is known to belong to the user, and throws a 404 otherwise.
// The webhook routes below pass its result straight into statements that have no user condition of
// their own.
int64_t ownedWebhook(Database& db, const Request& request) {
    auto query = db.prepare("SELECT id FROM webhooks WHERE id = ?1 AND user_id = ?2");
    query.bindAll(request.ids[0], request.userId);
    if (!query.step()) throw ApiFailure(404, "Webhook not found.", "NOT_FOUND");
    return query.getInt(0);
}

void addWebhookRoutes(Router& router, Database& db, const DeveloperSite& site, WebhookDispatcher& webhooks) {
    router.add("GET", "/api/webhook/webhooks", Access::SignedIn, [&db](Request& request) {
        const int64_t addressId = addressParam(db, request);
        auto query = db.prepare(
            "SELECT id, address_id, url, created_at FROM webhooks WHERE user_id = ?1 AND address_id = ?2 ORDER BY id");
        query.bindAll(request.userId, addressId);
        Json list = Json::array();
        while (query.step())
            list.push_back({{"id", query.getInt(0)},
                            {"address_id", query.getInt(1)},
                            {"url", query.getText(2)},
                            {"created_at", isoTime(query.getInt(3))}});
        return success(std::move(list));
    });

    router.add("POST", "/api/webhook/webhooks", Access::SignedIn, [&db, &site](Request& request) {
        const Json body = bodyObject(request);
        const int64_t addressId = addressField(db, request, body);
        const std::string url = trim(stringField(body, "url").value_or(""));
        // Runs before the insert and throws on refusal, so a stored URL has passed these checks
        // for the site's ports at that time.
        checkWebhookUrl(url, site);
        // The secret is taken as typed (spaces and any script included): it is the user's.
        const std::string secret = stringField(body, "secret").value_or("");
        if (secret.empty()) throw ApiFailure(422, "Enter a signing secret.", "VALIDATION_ERROR");
        if (secret.size() > kMaxSecretLength)
            throw ApiFailure(422, "The signing secret is too long.", "VALIDATION_ERROR");
        db.prepare("INSERT INTO webhooks (user_id, address_id, url, secret, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
            .bindAll(request.userId, addressId, url, secret, nowSeconds())
            .run();
        return success(Json{{"id", db.lastInsertId()}, {"address_id", addressId}, {"url", url}}, "Webhook added.", 201);
    });

    router.add("DELETE", "/api/webhook/webhooks/{id}", Access::SignedIn, [&db](Request& request) {
        // The DELETE filters by id alone. Ownership rests on ownedWebhook, which is evaluated as
        // the argument and throws before the statement runs.
        db.prepare("DELETE FROM webhooks WHERE id = ?1").bindAll(ownedWebhook(db, request)).run();
        return successMessage("Webhook removed.");
    });

    router.add("POST", "/api/webhook/webhooks/{id}/test", Access::SignedIn, [&db, &webhooks](Request& request) {
        // sendTest returns no result, so the answer is 202 and not 200: the outcome has to be
        // looked up in the deliveries list.
        webhooks.sendTest(ownedWebhook(db, request));
        return success(Json::object(), "Webhook test sent.", 202);
    });

    router.add("GET", "/api/webhook/webhooks/{id}/deliveries", Access::SignedIn, [&db](Request& request) {
        auto query = db.prepare(
            "SELECT id, event, message_id, attempt, status, status_code, last_error, attempted_at, signature, payload "
            "FROM webhook_deliveries WHERE webhook_id = ?1 ORDER BY id DESC LIMIT 50");
        query.bindAll(ownedWebhook(db, request));
        Json list = Json::array();
        while (query.step()) list.push_back(webhookDeliveryJson(query));
        return success(std::move(list));
    });

    router.add("POST", "/api/webhook/webhooks/trigger/{id}", Access::SignedIn, [&db, &webhooks](Request& request) {
        // Messages are tied to a user through their address, hence the join; a message of another
        // account gives the same 404 as an unknown one.
        auto query = db.prepare(
            "SELECT m.address_id FROM inbound_messages m JOIN inbound_addresses a ON a.id = m.address_id "
            "WHERE m.id = ?1 AND a.user_id = ?2");
        query.bindAll(request.ids[0], request.userId);
        if (!query.step()) throw ApiFailure(404, "Message not found.", "NOT_FOUND");
        const int64_t addressId = query.getInt(0);
        // messageArrived returns nothing, so an address without webhooks is caught here; otherwise
        // the caller would be told that a delivery was queued when there was none to make.
        auto hooks = db.prepare("SELECT 1 FROM webhooks WHERE address_id = ?1");
        hooks.bindAll(addressId);
        if (!hooks.step()) throw ApiFailure(422, "This receiving address has no webhooks.", "VALIDATION_ERROR");
        webhooks.messageArrived(request.ids[0], addressId);
        return success(Json::object(), "Webhook delivery queued.", 202);
    });
}

// --- SMS alerts ---

bool looksLikePhone(const std::string& text) {
    // Spaces and hyphens are skipped for the check only. "+255 712-345-678" is judged as
    // "+255712345678", but the caller stores the number as typed, apart from trimmed ends.
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '-') continue;
        digits += c;
    }
    // The length includes the plus sign, so 8 to 15 digits are allowed. Testing it first also
    // ensures that positions 0 and 1 exist. Country codes do not begin with 0, and a national
    // number such as "0712345678" fails for want of the plus.
    if (digits.size() < 9 || digits.size() > 16 || digits[0] != '+' || digits[1] == '0') return false;
    for (size_t i = 1; i < digits.size(); ++i)
        if (digits[i] < '0' || digits[i] > '9') return false;
    return true;
}

// The alert counterpart of ownedWebhook. It also finds revoked alerts, so their past deliveries
// can still be listed.
int64_t ownedAlert(Database& db, const Request& request) {
    auto query = db.prepare("SELECT id FROM sms_notifications WHERE id = ?1 AND user_id = ?2");
    query.bindAll(request.ids[0], request.userId);
    if (!query.step()) throw ApiFailure(404, "SMS alert not found.", "NOT_FOUND");
    return query.getInt(0);
}

void addSmsRoutes(Router& router, Database& db) {
    router.add("GET", "/api/sms/notifications", Access::SignedIn, [&db](Request& request) {
        const int64_t addressId = addressParam(db, request);
        auto query = db.prepare(
            "SELECT id, address_id, phone_number, is_active, created_at FROM sms_notifications "
            "WHERE user_id = ?1 AND address_id = ?2 AND revoked_at IS NULL ORDER BY id");
        query.bindAll(request.userId, addressId);
        Json list = Json::array();
        while (query.step())
            list.push_back({{"id", query.getInt(0)},
                            {"address_id", query.getInt(1)},
                            {"phone_number", query.getText(2)},
                            {"is_active", query.getInt(3) != 0},
                            {"created_at", isoTime(query.getInt(4))}});
        return success(std::move(list));
    });

    router.add("POST", "/api/sms/notifications", Access::SignedIn, [&db](Request& request) {
        const Json body = bodyObject(request);
        const int64_t addressId = addressField(db, request, body);
        const std::string phone = trim(stringField(body, "phone_number").value_or(""));
        if (!looksLikePhone(phone))
            throw ApiFailure(422, "Enter the phone number in international form, such as +255712345678.",
                             "VALIDATION_ERROR");
        const std::string gatewayKey = stringField(body, "api_key").value_or("");
        // Trimming serves only to refuse a key made of blanks; the fingerprint is taken from the
        // key as it was sent.
        if (trim(gatewayKey).empty()) throw ApiFailure(422, "Enter your Larkline API key.", "VALIDATION_ERROR");
        // No gateway here: of the Larkline key only a fingerprint is kept, and of the
        // notification key only its hash.
        const std::string notificationKey = "qh_sms_" + randomHex(16);
        db.prepare(
              "INSERT INTO sms_notifications (user_id, address_id, phone_number, gateway_key_hint, "
              "notification_key_hash, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
            .bindAll(request.userId, addressId, phone, sha256Hex(gatewayKey), sha256Hex(notificationKey), nowSeconds())
            .run();
        // The only answer that contains the notification key; the list route does not select its
        // hash or the gateway fingerprint.
        return success(Json{{"id", db.lastInsertId()},
                            {"address_id", addressId},
                            {"phone_number", phone},
                            {"is_active", true},
                            {"api_key", notificationKey}},
                       "SMS alert enabled.", 201);
    });

    router.add("GET", "/api/sms/notifications/{id}/deliveries", Access::SignedIn, [&db](Request& request) {
        auto query = db.prepare(
            "SELECT id, status, attempt, last_error, text, created_at, message_id FROM sms_deliveries "
            "WHERE notification_id = ?1 ORDER BY id DESC LIMIT 50");
        query.bindAll(ownedAlert(db, request));
        Json list = Json::array();
        while (query.step())
            list.push_back({{"id", query.getInt(0)},
                            {"status", query.getText(1)},
                            {"attempt", query.getInt(2)},
                            {"last_error", textOrNull(query.getOptionalText(3))},
                            {"text", query.getText(4)},
                            {"created_at", isoTime(query.getInt(5))},
                            {"message_id", query.isNull(6) ? Json(nullptr) : Json(query.getInt(6))}});
        return success(std::move(list));
    });

    router.add("POST", "/api/sms/notifications/{id}/revoke", Access::SignedIn, [&db](Request& request) {
        // ownedAlert has already answered 404 for an alert that is unknown or not the user's, so
        // zero changes here mean it was revoked before. Both columns change in one statement, so a
        // revoked alert is never left active.
        db.prepare("UPDATE sms_notifications SET revoked_at = ?1, is_active = 0 WHERE id = ?2 AND revoked_at IS NULL")
            .bindAll(nowSeconds(), ownedAlert(db, request))
            .run();
        if (db.changes() == 0) throw ApiFailure(404, "SMS alert not found or already revoked.", "NOT_FOUND");
        return successMessage("SMS alert revoked.");
    });
}

// The first `limit` bytes of `text`, not cutting a UTF-8 sequence.
std::string cutUtf8(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte to be dropped. If it is a UTF-8 continuation byte, the cut would
    // split a character, so it moves back to that character's first byte. With a limit of 300 and
    // a two-byte letter at 299 and 300, the cut falls at 299 and the letter goes entirely. The
    // ellipsis is added on top of the limit and takes three more bytes.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "…";
}

}  // namespace

// The fixed start is checked first, so other tokens are turned away without a query. The key is
// then found by its SHA-256, which works as a lookup value because it has no salt and the same key
// always gives the same hash.
std::optional<int64_t> authenticateApiKey(Database& db, const std::string& key) {
    if (key.rfind(kApiKeyStart, 0) != 0) return std::nullopt;
    auto query = db.prepare("SELECT id, user_id, expires_at, revoked_at FROM api_keys WHERE key_hash = ?1");
    query.bindAll(sha256Hex(key));
    // A revoked key is refused here and an expired one below, both with the same empty result as
    // an unknown key.
    if (!query.step() || !query.isNull(3)) return std::nullopt;
    const int64_t now = nowSeconds();
    if (auto expires = query.getOptionalInt(2); expires && *expires <= now) return std::nullopt;
    const int64_t id = query.getInt(0), userId = query.getInt(1);
    // Reached only by a key that passed all checks, so a refused attempt does not count as use.
    db.prepare("UPDATE api_keys SET last_used_at = ?1 WHERE id = ?2").bindAll(now, id).run();
    return userId;
}

// Writes one delivery row and one log line for each active alert of the address. A message id that
// is not in the table ends the call without doing anything.
void sendSmsAlerts(Database& db, const Options& options, int64_t messageId, int64_t addressId) {
    auto message = db.prepare("SELECT from_addr, subject FROM inbound_messages WHERE id = ?1");
    message.bindAll(messageId);
    if (!message.step()) return;
    const std::string from = message.getText(0), subject = message.getText(1);
    const std::string to = inboundAddressText(db, options, addressId).value_or("");
    // Built once, since it is the same for all alerts of the address. An empty subject gets a
    // placeholder, and the whole text is cut at 300 bytes, so a long subject loses its end and not
    // the addresses before it.
    const std::string text = cutUtf8("Quillhaven: new email to " + to + " from " + from + ": " +
                                         (subject.empty() ? std::string("(No subject)") : subject),
                                     300);
    auto alerts = db.prepare(
        "SELECT id, phone_number FROM sms_notifications WHERE address_id = ?1 AND is_active = 1 AND revoked_at IS "
        "NULL");
    alerts.bindAll(addressId);
    while (alerts.step()) {
        // The row is recorded as sent on the first attempt straight away, since nothing here can
        // fail to deliver or be retried.
        db.prepare(
              "INSERT INTO sms_deliveries (notification_id, message_id, text, status, attempt, created_at) "
              "VALUES (?1, ?2, ?3, 'sent', 1, ?4)")
            .bindAll(alerts.getInt(0), messageId, text, nowSeconds())
            .run();
        // No real gateway: the log is where a person running the demo sees the text arrive.
        std::fprintf(stderr, "quillhaven-standin: SMS alert to %s: %s\n", alerts.getText(1).c_str(), text.c_str());
    }
}

// The row is found by name and the password checked afterwards, because the salted hash cannot be
// searched for. A login without a password yet is refused before verifyPassword is called.
std::optional<int64_t> checkSandboxLogin(Database& db, const std::string& username, const std::string& password) {
    auto query = db.prepare("SELECT user_id, password_hash FROM sandbox_smtp WHERE username = ?1");
    query.bindAll(username);
    if (!query.step() || query.isNull(1)) return std::nullopt;
    if (!verifyPassword(password, query.getText(1))) return std::nullopt;
    return query.getInt(0);
}

int64_t storeSandboxMail(Database& db, int64_t userId, const SandboxMail& mail) {
    // Addresses from the message headers take precedence. The SMTP envelope fills in only what
    // they leave empty, with several recipients joined as "a, b".
    ParsedMail parsed = parseMail(mail.data);
    if (parsed.from.empty()) parsed.from = mail.envelopeFrom;
    if (parsed.to.empty())
        for (const auto& rcpt : mail.recipients) parsed.to += (parsed.to.empty() ? "" : ", ") + rcpt;
    // Opened after parsing, so it covers only the inserts. The commit comes after the last
    // attachment, so the message and its attachments are stored together.
    Transaction transaction(db);
    db.prepare(
          "INSERT INTO sandbox_messages (user_id, from_addr, to_addr, subject, text_body, html_body, size, "
          "received_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bindAll(userId, parsed.from, parsed.to, parsed.subject, parsed.text, parsed.html,
                 static_cast<int64_t>(mail.data.size()), nowSeconds())
        .run();
    // Taken before the loop, because each attachment insert changes lastInsertId. The rows below
    // and the caller need the message's id.
    const int64_t id = db.lastInsertId();
    for (const auto& attachment : parsed.attachments)
        db.prepare("INSERT INTO sandbox_attachments (message_id, filename, content_type, size) VALUES (?1, ?2, ?3, ?4)")
            .bindAll(id, attachment.filename, attachment.contentType, attachment.size)
            .run();
    transaction.commit();
    return id;
}

// Registers the four groups of routes. Only the webhook group gets the dispatcher; site goes to
// the sandbox group for the SMTP host and port, and to the webhook group for the check on endpoint
// URLs.
void addDeveloperRoutes(Router& router, ServiceContext& context, const DeveloperSite& site,
                        WebhookDispatcher& webhooks) {
    addApiKeyRoutes(router, context.db);
    addSandboxRoutes(router, context.db, site);
    addWebhookRoutes(router, context.db, site, webhooks);
    addSmsRoutes(router, context.db);
}

}  // namespace quillhaven::standin
