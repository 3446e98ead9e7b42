/*
 * Signs a user in through the browser with OAuth's authorization code flow and PKCE, using a
 * loopback HTTP server that serves one attempt. begin() starts the server and sends the browser to
 * the provider; the redirect back reaches Listener::handle, which checks the state and passes the
 * code, or nothing, to finish(). An idle callback then emits the result, and exchange() trades the
 * code for an ID token with the verifier kept since begin(). Main loop sources and libsoup
 * handlers hold raw pointers to these objects, so teardown must remove them first.
 */
#include "ui/auth/google_sign_in.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

#include "quillhaven/settings.hpp"
#include "ui/auth/sso_listener.hpp"
#include "ui/core/http.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"

namespace quillhaven {

namespace {

constexpr const char* kNotFoundPage = N_("Not found.");

// Base64 with the two characters that have a meaning in URLs replaced and the padding cut off. 32
// bytes encode to 44 characters ending in one '=', so 43 remain.
std::string base64Url(const unsigned char* data, std::size_t size) {
    gchar* encoded = g_base64_encode(data, size);
    std::string out(encoded);
    g_free(encoded);
    std::replace(out.begin(), out.end(), '+', '-');
    std::replace(out.begin(), out.end(), '/', '_');
    out.erase(std::find(out.begin(), out.end(), '='), out.end());
    return out;
}

// Compares without stopping at the first difference, so the answer time says nothing about how
// much of the state a caller guessed right.
bool sameSecret(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) return false;
    unsigned char diff = 0;
    // XOR leaves bits set where two bytes differ and OR keeps them, so one mismatch at any
    // position makes diff nonzero to the end.
    for (std::size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return diff == 0;
}

// The table is null when the request has no query string. The result points into the table, so it
// must be copied to outlive the request handler.
const char* queryValue(GHashTable* query, const char* key) {
    return query ? static_cast<const char*>(g_hash_table_lookup(query, key)) : nullptr;
}

// `text` is one of this file's page texts, shown in the language of the interface.
void answer(SoupServerMessage* msg, guint status, const char* text) {
    const std::string page = "<!DOCTYPE html>\n<html lang=\"" + activeLanguage() +
                             "\"><head><meta charset=\"utf-8\"><title>Quillhaven</title></head><body><p>" + _(text) +
                             "</p></body></html>\n";
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    // The address bar of this tab holds the authorization code.
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_message_headers_replace(headers, "Referrer-Policy", "no-referrer");
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    soup_server_message_set_status(msg, status, nullptr);
    // The page is a local string, so libsoup has to take its own copy.
    soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_COPY, page.data(), page.size());
}

// Joins the pairs in the order given, for both the address query and the token request's body.
// Only the values are encoded, so names must already be fit for a URL.
std::string formEncode(std::initializer_list<std::pair<const char*, std::string>> fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += name;
        out += '=';
        out += percentEncodeComponent(value);
    }
    return out;
}

}  // namespace

GoogleProvider GoogleProvider::fromSettings() {
    return GoogleProvider(settings::kGoogleClientId, settings::kGoogleAuthorizationUrl, settings::kGoogleTokenUrl);
}

// The server of one attempt together with the state it expects. libsoup and the timer keep its raw
// address, so it is held by unique_ptr and cannot be copied.
struct GoogleSignIn::Listener {
    Listener(GoogleSignIn& o, std::string s) : owner(o), state(std::move(s)) {}
    ~Listener() {
        if (expirySource) g_source_remove(expirySource);
        if (answered && finishedHandler) g_signal_handler_disconnect(answered.get(), finishedHandler);
        if (server) {
            soup_server_remove_handler(server.get(), nullptr);
            soup_server_disconnect(server.get());
        }
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Other paths and methods get a 404 without using up the attempt, so a browser's request for
    // an icon does no harm to it.
    static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer data) {
        auto* self = static_cast<Listener*>(data);
        if (self->accepted || g_strcmp0(soup_server_message_get_method(msg), SOUP_METHOD_GET) != 0 ||
            g_strcmp0(path, kCallbackPath) != 0)
            return answer(msg, SOUP_STATUS_NOT_FOUND, kNotFoundPage);

        // One return per attempt, whatever it brings: a second try starts from the app.
        self->accepted = true;
        const char* state = queryValue(query, "state");
        const char* code = queryValue(query, "code");
        std::optional<std::string> result;
        // The result stays empty when the state is absent or different, when the provider reports
        // an error, or when the code is absent or empty. It is still handed on, so the screen
        // learns of the failure.
        if (state && sameSecret(state, self->state) && !queryValue(query, "error") && code && *code) result = code;
        answer(msg, result ? SOUP_STATUS_OK : SOUP_STATUS_BAD_REQUEST, result ? kSignedInPage : kFailedPage);
        // Close only once the page has gone out; closing now would cut the browser off.
        self->answered = GObjectPtr<SoupServerMessage>::ref(msg);
        self->finishedHandler = g_signal_connect(msg, "finished", G_CALLBACK(&Listener::finished), self);
        self->owner.finish(std::move(result));
    }

    static void finished(SoupServerMessage*, gpointer data) {
        auto& owner = static_cast<Listener*>(data)->owner;
        // Closing goes through an idle callback because destroying the listener here would free
        // the server in the middle of its own signal. The check keeps at most one close pending.
        if (!owner.closeSource_) owner.closeSource_ = g_idle_add(&GoogleSignIn::closeNow, &owner);
    }

    // Nobody came back: the listener goes quietly (the screen never waited for it).
    static gboolean expire(gpointer data) {
        auto* self = static_cast<Listener*>(data);
        // Returning G_SOURCE_REMOVE ends this source, so the id is cleared to keep the destructor
        // from removing it again.
        self->expirySource = 0;
        if (!self->owner.closeSource_) self->owner.closeSource_ = g_idle_add(&GoogleSignIn::closeNow, &self->owner);
        return G_SOURCE_REMOVE;
    }

    GoogleSignIn& owner;
    std::string state;
    GObjectPtr<SoupServer> server;
    guint expirySource = 0;
    bool accepted = false;
    GObjectPtr<SoupServerMessage> answered;
    gulong finishedHandler = 0;
};

GoogleSignIn::GoogleSignIn(GoogleProvider provider, Launcher launcher, std::chrono::milliseconds lifetime)
    : provider_(std::move(provider)),
      launcher_(launcher ? std::move(launcher) : Launcher(&HeronSignOn::openInBrowser)),
      lifetime_(lifetime),
      session_(makeClientSession()) {}

// Both idle callbacks hold a raw pointer to this object and must be gone before its members are.
GoogleSignIn::~GoogleSignIn() {
    if (deliverSource_) g_source_remove(deliverSource_);
    if (closeSource_) g_source_remove(closeSource_);
    listener_.reset();
}

// Zero without a listener; otherwise the port the system chose, since begin() asks for port 0.
unsigned GoogleSignIn::port() const noexcept {
    if (!listener_) return 0;
    GSList* uris = soup_server_get_uris(listener_->server.get());
    const unsigned port = uris ? static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return port;
}

void GoogleSignIn::begin() {
    // A close left from the previous attempt would otherwise destroy the listener about to be
    // made.
    if (closeSource_) {
        g_source_remove(closeSource_);
        closeSource_ = 0;
    }
    if (deliverSource_) {  // an answer not yet delivered belongs to the attempt being replaced
        g_source_remove(deliverSource_);
        deliverSource_ = 0;
    }
    listener_.reset();
    auto listener = std::make_unique<Listener>(*this, HeronSignOn::newState());
    listener->server = GObjectPtr<SoupServer>(soup_server_new(nullptr, nullptr));
    soup_server_add_handler(listener->server.get(), nullptr, &Listener::handle, listener.get(), nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(listener->server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::string why = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("could not listen on a loopback port: " + why);
    }
    listener->expirySource = g_timeout_add(static_cast<guint>(lifetime_.count()), &Listener::expire, listener.get());
    const std::string state = listener->state;
    listener_ = std::move(listener);

    verifier_ = newVerifier();
    // port() reads listener_, so this has to follow the assignment above. The address is kept
    // because exchange() must send the same one again.
    redirectUri_ = "http://127.0.0.1:" + std::to_string(port()) + kCallbackPath;
    try {
        launcher_(authorizationAddress(redirectUri_, state, challengeOf(verifier_)));
    } catch (...) {
        // A failed launch leaves neither a server nor a verifier, so a later exchange() refuses to
        // run.
        listener_.reset();
        verifier_.clear();
        throw;
    }
}

void GoogleSignIn::finish(std::optional<std::string> code) {
    pendingCode_ = std::move(code);
    pending_ = true;
    // The screen hears of it outside the server's callback.
    if (!deliverSource_) deliverSource_ = g_idle_add(&GoogleSignIn::deliverNow, this);
}

gboolean GoogleSignIn::deliverNow(gpointer self) {
    auto* me = static_cast<GoogleSignIn*>(self);
    // The id and the pending code are cleared before the signal goes out, so a handler that calls
    // begin() again meets no leftovers of this delivery.
    me->deliverSource_ = 0;
    if (!me->pending_) return G_SOURCE_REMOVE;
    me->pending_ = false;
    std::optional<std::string> code = std::move(me->pendingCode_);
    me->pendingCode_.reset();
    me->returned_.emit(std::move(code));  // may destroy nothing of ours: the owner outlives the emission
    return G_SOURCE_REMOVE;
}

gboolean GoogleSignIn::closeNow(gpointer self) {
    auto* me = static_cast<GoogleSignIn*>(self);
    me->closeSource_ = 0;
    me->listener_.reset();
    return G_SOURCE_REMOVE;
}

Task<std::string> GoogleSignIn::exchange(std::string code) {
    // A verifier serves one exchange: the code it belongs to is spent either way.
    const std::string verifier = std::exchange(verifier_, std::string());
    // Empty before begin(), after a failed launch, and after an earlier exchange().
    if (verifier.empty()) throw std::runtime_error("no sign-in attempt is waiting for a code");
    const std::string body = formEncode({{"grant_type", "authorization_code"},
                                         {"code", code},
                                         {"redirect_uri", redirectUri_},
                                         {"client_id", provider_.clientId},
                                         {"code_verifier", verifier}});
    auto msg = GObjectPtr<SoupMessage>(soup_message_new("POST", provider_.tokenUrl.c_str()));
    if (!msg) throw std::runtime_error("the token endpoint's address is not valid");
    soup_message_headers_replace(soup_message_get_request_headers(msg.get()), "Accept", "application/json");
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(msg.get(), "application/x-www-form-urlencoded", bytes);
    // The message holds its own reference to the bytes, so ours can go at once.
    g_bytes_unref(bytes);
    const HttpResponse answer = co_await send(session_.get(), std::move(msg));
    // The false makes malformed JSON a discarded value instead of an exception; that is no object,
    // so it ends in the same error as a refusal.
    const auto doc = nlohmann::json::parse(answer.body.text(), nullptr, false);
    // The order matters: indexing a const document by a key it lacks is undefined, so contains()
    // comes before the lookups.
    if (answer.status < 200 || answer.status >= 300 || !doc.is_object() || !doc.contains("id_token") ||
        !doc["id_token"].is_string() || doc["id_token"].get<std::string>().empty())
        throw std::runtime_error("the provider gave no ID token");
    co_return doc["id_token"].get<std::string>();
}

std::string GoogleSignIn::authorizationAddress(const std::string& redirectUri, const std::string& state,
                                               const std::string& challenge) const {
    const std::string& base = provider_.authorizationUrl;
    // A configured address that already has a query is extended with '&' instead of a second '?'.
    return base + (base.find('?') == std::string::npos ? "?" : "&") +
           formEncode({{"response_type", "code"},
                       {"client_id", provider_.clientId},
                       {"redirect_uri", redirectUri},
                       {"scope", "openid email profile"},
                       {"state", state},
                       {"code_challenge", challenge},
                       {"code_challenge_method", "S256"}});
}

std::string GoogleSignIn::newVerifier() {
    unsigned char bytes[32];
    std::size_t filled = 0;
    // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop goes
    // on from what is already filled.
    while (filled < sizeof bytes) {
        const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("no random source for the code verifier");
        }
        filled += static_cast<std::size_t>(n);
    }
    return base64Url(bytes, sizeof bytes);
}

// Hashes the verifier's text, not the 32 bytes behind it, as S256 prescribes. The raw digest is
// encoded, not its hexadecimal form.
std::string GoogleSignIn::challengeOf(const std::string& verifier) {
    GChecksum* sha = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sha, reinterpret_cast<const guchar*>(verifier.data()), static_cast<gssize>(verifier.size()));
    guint8 digest[32];
    // Passed in as the buffer's size and set by GLib to the number of bytes written.
    gsize length = sizeof digest;
    g_checksum_get_digest(sha, digest, &length);
    g_checksum_free(sha);
    return base64Url(digest, length);
}

}  // namespace quillhaven
