/*
 * Runs a browser sign-on through a one-shot HTTP server on 127.0.0.1. begin() starts the server
 * and opens the sign-on address, which carries a return address with a random state. The browser
 * comes back to Listener::handle(), which checks the state, turns the query into a route of the
 * program and answers with a small page. Two idle callbacks finish the attempt: deliverNow()
 * navigates, and closeNow() takes the server down once the answer is out. Source ids are kept in
 * members so that pending callbacks can be removed before their target goes away.
 */
#include "ui/auth/sso_listener.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>

#include "ui/core/gobject_ptr.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"

namespace quillhaven {

namespace {

// N_() only marks these texts for translation, since a constant cannot call the translator;
// answer() looks them up when it builds a page.
constexpr const char* kFailedPage = N_("Heron Accounts sign in could not be completed. Please try again.");
constexpr const char* kRefusedPage =
    N_("This sign-in link is not valid for Quillhaven on this computer. Start the sign-in again from the app.");
constexpr const char* kNotFoundPage = N_("Not found.");

// Compares without stopping at the first difference, so the answer time says nothing about how
// much of the state a caller guessed right.
bool sameSecret(std::string_view given, std::string_view expected) {
    // The loop reads both texts at the same index, so unequal lengths have to leave first. This
    // reveals little, as a state from newState() always has 64 characters.
    if (given.size() != expected.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return diff == 0;
}

// libsoup passes a null table when the address has no query. The returned text belongs to the
// table, so it must be copied if needed after the request callback.
const char* queryValue(GHashTable* query, const char* key) {
    return query ? static_cast<const char*>(g_hash_table_lookup(query, key)) : nullptr;
}

bool nonEmpty(const char* s) { return s && *s; }

// `text` is one of this file's page texts, shown in the language of the interface.
void answer(SoupServerMessage* msg, guint status, const char* text) {
    const std::string page = "<!DOCTYPE html>\n<html lang=\"" + activeLanguage() +
                             "\"><head><meta charset=\"utf-8\"><title>Quillhaven</title></head><body><p>" + _(text) +
                             "</p></body></html>\n";
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    // The address bar of this tab holds the tokens: keep them out of caches and referrers.
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_message_headers_replace(headers, "Referrer-Policy", "no-referrer");
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    soup_server_message_set_status(msg, status, nullptr);
    // The copy is needed because page is a local string, gone before the server writes the
    // response.
    soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_COPY, page.data(), page.size());
}

}  // namespace

// One attempt with its server, state and timer. The request handler, the timeout and the
// "finished" signal hold raw pointers to this object, so the destructor detaches all three.
struct HeronSignOn::Listener {
    Listener(HeronSignOn& o, std::string s) : owner(o), state(std::move(s)) {}
    ~Listener() {
        if (expirySource) g_source_remove(expirySource);
        // libsoup may keep the message longer than this object lives; a handler left connected
        // would then run on freed memory.
        if (answered && finishedHandler) g_signal_handler_disconnect(answered.get(), finishedHandler);
        if (server) {
            soup_server_remove_handler(server.get(), nullptr);
            soup_server_disconnect(server.get());
        }
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer data) {
        auto* self = static_cast<Listener*>(data);
        // Once a return has been accepted, a reload of the tab gets "Not found." and cannot
        // deliver a second route.
        if (self->accepted) return answer(msg, SOUP_STATUS_NOT_FOUND, kNotFoundPage);
        // The handler is registered for all paths, so side requests such as /favicon.ico end here
        // without using up the attempt.
        if (g_strcmp0(soup_server_message_get_method(msg), SOUP_METHOD_GET) != 0 || g_strcmp0(path, kCallbackPath) != 0)
            return answer(msg, SOUP_STATUS_NOT_FOUND, kNotFoundPage);
        const char* state = queryValue(query, "state");
        // accepted is still false at this point, so a request with a wrong state does not keep the
        // real return from getting in later.
        if (!state || !sameSecret(state, self->state)) return answer(msg, SOUP_STATUS_BAD_REQUEST, kRefusedPage);

        self->accepted = true;
        const char* token = queryValue(query, "token");
        const char* refreshToken = queryValue(query, "refresh_token");
        const char* error = queryValue(query, "error");
        // With token=abc and refresh_token=def the route becomes the callback path plus
        // "?token=abc&refresh_token=def"; with error=denied and no token it is the sign-in route
        // plus "?error=denied". With neither it stays the bare callback path. A token takes
        // precedence over an error. The values are encoded again because libsoup has already
        // decoded the query.
        std::string route = kCallbackPath;
        if (nonEmpty(token)) {
            route += "?token=" + percentEncodeComponent(token);
            if (nonEmpty(refreshToken)) route += "&refresh_token=" + percentEncodeComponent(refreshToken);
        } else if (error) {
            // The provider turned the sign-on down: the sign-in screen has a line for that.
            route = std::string(routes::kLogin) + "?error=" + percentEncodeComponent(error);
        }
        answer(msg, SOUP_STATUS_OK, nonEmpty(token) ? kBrowserPage : kFailedPage);
        // Close only once the page has gone out; closing now would cut the browser off.
        self->answered = GObjectPtr<SoupServerMessage>::ref(msg);
        // The reference taken above keeps the message valid until the destructor disconnects this
        // handler.
        self->finishedHandler = g_signal_connect(msg, "finished", G_CALLBACK(&Listener::finished), self);
        self->owner.accepted(std::move(route));
    }

    static void finished(SoupServerMessage*, gpointer data) {
        auto& owner = static_cast<Listener*>(data)->owner;
        // Closing right here would destroy the server and this listener while the signal is still
        // being emitted. The idle callback gets the owner, which outlives the listener.
        if (!owner.closeSource_) owner.closeSource_ = g_idle_add(&HeronSignOn::closeNow, &owner);
    }

    static gboolean expire(gpointer data) {
        auto* self = static_cast<Listener*>(data);
        // Cleared first because the destructor removes any id still set, and this source already
        // ends through its return value.
        self->expirySource = 0;
        self->owner.close();  // destroys *self
        return G_SOURCE_REMOVE;
    }

    HeronSignOn& owner;
    std::string state;
    GObjectPtr<SoupServer> server;
    guint expirySource = 0;
    bool accepted = false;
    GObjectPtr<SoupServerMessage> answered;
    gulong finishedHandler = 0;
};

// Calling an empty std::function throws, so the default is put in here and begin() can call
// launcher_ without a test.
HeronSignOn::HeronSignOn(std::string apiBaseUrl, Router& router, Launcher launcher, std::chrono::milliseconds lifetime)
    : apiBaseUrl_(std::move(apiBaseUrl)),
      router_(router),
      launcher_(launcher ? std::move(launcher) : Launcher(&HeronSignOn::openInBrowser)),
      lifetime_(lifetime) {}

HeronSignOn::~HeronSignOn() {
    // close() leaves this source alone, so that an accepted route still arrives after the server
    // has gone. Here it must be removed, because it holds a raw pointer to this object.
    if (deliverSource_) g_source_remove(deliverSource_);
    close();
}

// Asks the server, since the system picks the port. The list and its addresses belong to the
// caller and are both freed; 0 means nothing is listening.
unsigned HeronSignOn::port() const noexcept {
    if (!listener_) return 0;
    GSList* uris = soup_server_get_uris(listener_->server.get());
    const unsigned port = uris ? static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return port;
}

void HeronSignOn::begin() {
    close();
    // Held in a local until it listens: if that fails, the throw destroys it and listener_ stays
    // null.
    auto listener = std::make_unique<Listener>(*this, newState());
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

    // port() reads through listener_, so the move above has to come first.
    const std::string returnAddress = "http://127.0.0.1:" + std::to_string(port()) + kCallbackPath + "?state=" + state;
    try {
        launcher_(signOnAddress(apiBaseUrl_, returnAddress));
    } catch (...) {
        // No browser was opened, so nobody would come back; the server goes before the caller sees
        // the exception.
        close();
        throw;
    }
}

void HeronSignOn::accepted(std::string route) {
    pendingRoute_ = std::move(route);
    // The window changes screens outside the server's callback.
    if (!deliverSource_) deliverSource_ = g_idle_add(&HeronSignOn::deliverNow, this);
}

gboolean HeronSignOn::deliverNow(gpointer self) {
    auto* me = static_cast<HeronSignOn*>(self);
    // The id is cleared before anything else, so that a later accepted() can queue a new delivery.
    me->deliverSource_ = 0;
    std::string route = std::move(me->pendingRoute_);
    me->pendingRoute_.clear();
    me->router_.navigate(std::move(route));
    // Comes after navigate(), so handlers of the signal run once the route has been handed to the
    // router.
    me->returned_.emit();
    return G_SOURCE_REMOVE;
}

gboolean HeronSignOn::closeNow(gpointer self) {
    auto* me = static_cast<HeronSignOn*>(self);
    me->closeSource_ = 0;
    me->close();
    return G_SOURCE_REMOVE;
}

void HeronSignOn::close() {
    // An idle call left over from an earlier attempt would otherwise close the listener of the
    // next one.
    if (closeSource_) {
        g_source_remove(closeSource_);
        closeSource_ = 0;
    }
    listener_.reset();
}

// The return address has its own "?" and "="; encoding keeps it in one piece as the value of
// continue.
std::string HeronSignOn::signOnAddress(const std::string& apiBaseUrl, const std::string& returnAddress) {
    return apiBaseUrl + "/api/auth/heron-accounts?continue=" + percentEncodeComponent(returnAddress);
}

std::string HeronSignOn::newState() {
    unsigned char bytes[32];
    std::size_t filled = 0;
    // getrandom() may deliver fewer bytes than asked for or be interrupted by a signal, so the
    // loop goes on from where it stopped until all 32 are there.
    while (filled < sizeof bytes) {
        const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("no random source for the sign-on state");
        }
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * sizeof bytes);
    // Each byte gives two digits, high half first: 0xA7 becomes "a7". The 32 bytes make 64
    // characters that need no encoding in an address.
    for (unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

void HeronSignOn::openInBrowser(const std::string& address) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
        // The message is copied before g_clear_error() frees it. The exception then makes begin()
        // close its listener.
        std::string why = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("could not open the browser: " + why);
    }
}

}  // namespace quillhaven
