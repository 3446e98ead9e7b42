/*
 * Serves scripted answers from the default main context, so requests are handled only while the
 * test runs its loop. onRequest() records the request, asks the handler for a Reply and takes one
 * of three paths: send at once, pause and send after a delay, or pause and feed the body out in
 * pieces. The last two leave a GLib timer that owns a reference to the message, and its destroy
 * function releases it. The timer ids are kept so that the destructor can end those still pending.
 */
#include "fake_server.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace quillhaven::test {

namespace {
// State of one delayed answer. inFlight points into the server object, so the timer must not fire
// after that object is gone.
struct Held {
    FakeServer* server;
    SoupServerMessage* msg;
    int* inFlight;
};

// A body on its way out a byte at a time; stops when the client goes away.
struct Trickle {
    SoupServerMessage* msg;
    std::string body;
    std::size_t piece = 1;
    std::size_t sent = 0;
    bool finished = false;
    gulong finishedHandler = 0;

    // One timer tick: appends the next piece and wakes the message to write it. A body of 5 bytes
    // with piece 2 goes out as 2, 2 and 1; the last tick also completes the body and ends the
    // timer.
    static gboolean next(gpointer data) {
        auto* t = static_cast<Trickle*>(data);
        // Set by the "finished" signal when the exchange ended early; nothing more may be appended
        // then.
        if (t->finished) return G_SOURCE_REMOVE;
        SoupMessageBody* out = soup_server_message_get_response_body(t->msg);
        const std::size_t n = std::min(t->piece, t->body.size() - t->sent);
        soup_message_body_append(out, SOUP_MEMORY_COPY, t->body.data() + t->sent, n);
        t->sent += n;
        const bool last = t->sent == t->body.size();
        if (last) soup_message_body_complete(out);
        soup_server_message_unpause(t->msg);
        return last ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }
    // Called by GLib when the timer goes, whether it ran out or the server destroyed it. The
    // handler is disconnected before the delete, since it would otherwise write to freed memory if
    // the message finished later.
    static void free(gpointer data) {
        auto* t = static_cast<Trickle*>(data);
        g_signal_handler_disconnect(t->msg, t->finishedHandler);
        g_object_unref(t->msg);
        delete t;
    }
};
}  // namespace

FakeServer::FakeServer(Handler handler) : server_(soup_server_new(nullptr, nullptr)), handler_(std::move(handler)) {
    soup_server_add_handler(server_, nullptr, &FakeServer::onRequest, this, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::string why = error->message;
        g_error_free(error);
        throw std::runtime_error("fake server: " + why);
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = static_cast<guint>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

FakeServer::~FakeServer() {
    // Timers that already ran are still listed, so each id is looked up first. Destroying a source
    // also runs its destroy function, which frees its Held or Trickle.
    for (guint t : timers_)
        if (GSource* src = g_main_context_find_source_by_id(nullptr, t)) g_source_destroy(src);
    soup_server_disconnect(server_);
    g_object_unref(server_);
}

std::string FakeServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::size_t FakeServer::count(const std::string& path) const {
    return static_cast<std::size_t>(
        std::count_if(requests_.begin(), requests_.end(), [&](const auto& r) { return r.path == path; }));
}

void FakeServer::onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
    auto* me = static_cast<FakeServer*>(self);
    RecordedRequest r;
    r.method = soup_server_message_get_method(msg);
    r.path = path;
    GUri* uri = soup_server_message_get_uri(msg);
    if (const char* q = g_uri_get_query(uri)) r.query = q;
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, soup_server_message_get_request_headers(msg));
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value)) {
        std::string lower(name);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        r.headers[lower] = value;
    }
    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    if (body && body->data) r.body.assign(body->data, static_cast<std::size_t>(body->length));
    // Recorded before the handler runs, so a handler that calls count() already sees the current
    // request.
    me->requests_.push_back(r);

    const Reply reply = me->handler_(r);
    soup_server_message_set_status(msg, reply.status, nullptr);
    // Trickling wins over chunked and delayMs, which are ignored on this path, and it doesn't
    // count as in flight. An empty body has nothing to trickle and takes the ordinary path.
    if (reply.trickleMs > 0 && !reply.body.empty()) {
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
        soup_message_headers_set_content_type(headers, reply.contentType.c_str(), nullptr);
        // Announced in full up front, so the client knows how much is still to come while the
        // pieces arrive.
        soup_message_headers_set_content_length(headers, static_cast<goffset>(reply.body.size()));
        soup_server_message_pause(msg);
        auto* trickle = new Trickle{static_cast<SoupServerMessage*>(g_object_ref(msg)), reply.body,
                                    std::max<std::size_t>(reply.trickleBytes, 1)};
        trickle->finishedHandler = g_signal_connect_swapped(
            msg, "finished", G_CALLBACK(+[](gpointer t) { static_cast<Trickle*>(t)->finished = true; }), trickle);
        me->timers_.push_back(
            g_timeout_add_full(G_PRIORITY_DEFAULT, reply.trickleMs, &Trickle::next, trickle, &Trickle::free));
        return;
    }
    if (reply.chunked) {
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        soup_message_headers_set_content_type(headers, reply.contentType.c_str(), nullptr);
        SoupMessageBody* out = soup_server_message_get_response_body(msg);
        constexpr std::size_t kPiece = 64 * 1024;
        // 150000 bytes go out as 65536, 65536 and 18928.
        for (std::size_t at = 0; at < reply.body.size(); at += kPiece)
            soup_message_body_append(out, SOUP_MEMORY_COPY, reply.body.data() + at, std::min(kPiece, reply.body.size() - at));
        soup_message_body_complete(out);
    } else {
        soup_server_message_set_response(msg, reply.contentType.c_str(), SOUP_MEMORY_COPY, reply.body.data(),
                                         reply.body.size());
    }
    // An answer without delay is sent once this callback returns and never enters the in-flight
    // counts.
    if (reply.delayMs == 0) return;
    // The peak is taken right after the increment: two answers held together make it 2, and it
    // stays 2 when they are released.
    me->maxInFlight_ = std::max(me->maxInFlight_, ++me->inFlight_);
    soup_server_message_pause(msg);
    auto* held = new Held{me, msg, &me->inFlight_};
    // The timer's own reference keeps the message alive until its destroy function runs, even if
    // the client leaves first.
    g_object_ref(msg);
    me->timers_.push_back(g_timeout_add_full(
        G_PRIORITY_DEFAULT, reply.delayMs,
        [](gpointer data) -> gboolean {
            auto* h = static_cast<Held*>(data);
            --*h->inFlight;
            soup_server_message_unpause(h->msg);
            return G_SOURCE_REMOVE;
        },
        held,
        [](gpointer data) {
            auto* h = static_cast<Held*>(data);
            g_object_unref(h->msg);
            delete h;
        }));
}

}  // namespace quillhaven::test
