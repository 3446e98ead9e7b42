/*
 * Receives each HTTP request through libsoup callbacks, turns it into a Request and sends back the
 * router's Reply, unless an armed fault or a size limit gets in first. Size checks run while
 * headers and body arrive; handle() runs after that, logs the request and picks between fault and
 * router. A reply with deferred work goes from respond() to runJob() on a worker thread and
 * returns through onJobDone(), with the message paused meanwhile. Apart from runJob(), the
 * callbacks run on the main loop, so the lists and the connection map have no lock. Their entries
 * are handed to GLib by address, which is why they live in std::list.
 */
#include "server.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace quillhaven::standin {

namespace {

// Names the log entry's id on the message object: handle() stores it, and onFinished() and the
// Drop fault read it back.
constexpr const char* kLogEntryKey = "quillhaven-standin-log-entry";

// A missing address or one that is not an internet socket address counts as not loopback, so the
// answer is true only for a peer positively known to be local.
bool isLoopbackPeer(SoupServerMessage* message) {
    GSocketAddress* address = soup_server_message_get_remote_address(message);
    if (!address || !G_IS_INET_SOCKET_ADDRESS(address)) return false;
    return g_inet_address_get_is_loopback(
        g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(address)));
}

// The closing slash keeps the match to whole path segments. Callers add "/" to the path before
// comparing, so "/__standin" matches while "/__standinx" does not.
constexpr const char* kControlPrefix = "/__standin/";
// Bounds how long refuseEarly() keeps reading from a client that goes on sending; each refused
// connection holds a 16 KB buffer until then.
constexpr unsigned kLingerMs = 5000;

// rfind() from position 0 can match only at the very start, so a long text is not searched
// through.
bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// The 4 covers the ": " and the line end around each header: "Host" with "a.b" adds 4 + 3 + 4 = 11
// bytes.
void addHeaderSize(const char* name, const char* value, gpointer total) {
    *static_cast<size_t*>(total) += std::strlen(name) + std::strlen(value) + 4;
}

// Copies everything out of the libsoup message, so the Request can outlive the callback, as
// delayed requests do. It also empties the message's body, so it can be called only once per
// message.
Request buildRequest(SoupServerMessage* message, const char* path, GHashTable* query) {
    Request request;
    request.method = soup_server_message_get_method(message);
    request.path = routePath(path ? path : "/");
    if (query) {
        GHashTableIter iter;
        gpointer key, value;
        g_hash_table_iter_init(&iter, query);
        // A key without a value arrives as null and is kept as an empty string, so the key still
        // shows as present.
        while (g_hash_table_iter_next(&iter, &key, &value))
            request.query.emplace(static_cast<const char*>(key),
                                  value ? static_cast<const char*>(value) : "");
    }
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (body) {
        GBytes* bytes = soup_message_body_flatten(body);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // An empty body may give a null data pointer, which assign() must not be handed.
        if (data) request.body.assign(data, size);
        g_bytes_unref(bytes);
        // The copy above is the one kept: a body of megabytes is not held twice.
        soup_message_body_truncate(body);
    }
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    if (const char* authorization = soup_message_headers_get_one(headers, "Authorization")) {
        request.hasAuthorization = true;
        const std::string value = authorization;
        // The scheme is matched in any letter case and takes 7 characters, so "bearer abc" yields
        // "abc". Another scheme, or "Bearer " with nothing after it, leaves the token unset while
        // hasAuthorization is still true.
        if (value.size() > 7 && g_ascii_strncasecmp(value.c_str(), "Bearer ", 7) == 0)
            request.bearer = trim(value.substr(7));
    }
    request.fromLoopback = isLoopbackPeer(message);
    return request;
}

std::string rawQuery(SoupServerMessage* message) {
    const char* query = g_uri_get_query(soup_server_message_get_uri(message));
    return query ? query : "";
}

}  // namespace

Server::Server(Router& router, ControlState& controls) : router_(router), controls_(controls) {
    // The space at the end of the name asks libsoup to append its own name and version.
    soup_ = soup_server_new("server-header", "quillhaven-standin ", nullptr);
    // A null path makes this the handler for all paths; routing is left to handle() and the
    // router.
    soup_server_add_handler(soup_, nullptr, &Server::onRequest, this, nullptr);
    g_signal_connect(soup_, "request-started", G_CALLBACK(&Server::onRequestStarted), this);
    workers_ = g_thread_pool_new(&Server::runJob, nullptr, std::max(1, static_cast<int>(g_get_num_processors())), FALSE,
                                 nullptr);
    // The callback captures this object, so the destructor clears it before anything else is torn
    // down.
    controls_.faultArmed = [this] { closeIdleConnections(); };
}

Server::~Server() {
    controls_.faultArmed = nullptr;
    // Let running work end, then drop what waits for the main loop that no longer runs.
    g_thread_pool_free(workers_, TRUE, TRUE);
    // With the pool gone, no worker can queue another onJobDone(), so removing the idle callbacks
    // here is final. A job dropped before it ran has none, and the loop ends at once. The unref
    // returns the reference respond() took.
    for (auto& job : jobs_) {
        while (g_idle_remove_by_data(&job)) {
        }
        g_object_unref(job.message);
    }
    for (auto& delayed : delayed_) {
        g_source_remove(delayed.source);
        g_object_unref(delayed.message);
    }
    for (auto& lingering : lingering_) {
        g_cancellable_cancel(lingering.cancellable);
        // Zero means the timer has already fired and its source no longer exists.
        if (lingering.timer) g_source_remove(lingering.timer);
        g_object_unref(lingering.cancellable);
        g_io_stream_close(lingering.stream, nullptr, nullptr);
        g_object_unref(lingering.stream);
    }
    // Comes after the lingering streams are released: a socket that dies with its stream still
    // erases itself from the map, so this loop meets only live ones. It comes before the server is
    // released, so sockets closed there do not call back into this object.
    for (const auto& [socket, busy] : connections_) g_object_weak_unref(G_OBJECT(socket), &Server::onSocketGone, this);
    soup_server_disconnect(soup_);
    g_object_unref(soup_);
}

unsigned Server::listen(unsigned port) {
    GError* error = nullptr;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
    // GLib's default backlog of 10 overflows as soon as a few dozen clients connect at once.
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
    bool ok = socket != nullptr;
    if (ok) {
        g_socket_set_listen_backlog(socket, SOMAXCONN);
        // The chain stops at the first failure, so error is set exactly when ok is false and the
        // throw below can read it.
        ok = g_socket_bind(socket, address, TRUE, &error) && g_socket_listen(socket, &error) &&
             soup_server_listen_socket(soup_, socket, SoupServerListenOptions(0), &error);
    }
    if (socket) g_object_unref(socket);
    g_object_unref(address);
    g_object_unref(loopback);
    if (!ok) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + message);
    }
    // The port is read back from the server, because with port 0 the system picks it during bind.
    GSList* uris = soup_server_get_uris(soup_);
    const unsigned bound = uris ? static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))) : port;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return bound;
}

// Runs before the headers are read, early enough to hook the size checks onto the message and mark
// its connection busy.
void Server::onRequestStarted(SoupServer*, SoupServerMessage* message, gpointer self) {
    auto* server = static_cast<Server*>(self);
    g_signal_connect(message, "got-headers", G_CALLBACK(&Server::onGotHeaders), self);
    g_signal_connect(message, "got-chunk", G_CALLBACK(&Server::onGotChunk), self);
    g_signal_connect(message, "finished", G_CALLBACK(&Server::onConnectionFinished), self);
    if (GSocket* socket = soup_server_message_get_socket(message)) {
        // On a reused connection the entry already exists as idle and is only switched back to
        // busy. The weak reference is added once per socket, matching the single one the
        // destructor removes.
        auto [entry, added] = server->connections_.try_emplace(socket, true);
        entry->second = true;
        if (added) g_object_weak_ref(G_OBJECT(socket), &Server::onSocketGone, self);
    }
}

void Server::onGotHeaders(SoupServerMessage* message, gpointer self) {
    auto* server = static_cast<Server*>(self);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    GUri* uri = soup_server_message_get_uri(message);
    // The 12 covers the rest of the request line, two spaces, "HTTP/1.1" and the line end: "GET
    // /api HTTP/1.1" counts 3 + 12 + 4 = 19 bytes.
    size_t size = std::strlen(soup_server_message_get_method(message)) + 12;
    if (uri) {
        size += std::strlen(g_uri_get_path(uri));
        if (const char* query = g_uri_get_query(uri)) size += std::strlen(query) + 1;
    }
    soup_message_headers_foreach(headers, addHeaderSize, &size);
    // Exactly the limit still passes. After a refusal the connection has been taken from the
    // message, so the body check must not run as well.
    if (size > kMaxRequestHeaderBytes) {
        server->refuseEarly(message, 431, "The request headers are larger than 16 KB.", "HEADERS_TOO_LARGE");
        return;
    }
    // Only an announced length can be judged here; a chunked body has none and is left to
    // onGotChunk().
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        soup_message_headers_get_content_length(headers) > static_cast<goffset>(kMaxRequestBodyBytes))
        server->refuseEarly(message, 413, "The request body is larger than 32 MB.", "BODY_TOO_LARGE");
}

void Server::onGotChunk(SoupServerMessage* message, GBytes*, gpointer self) {
    // A body of unannounced length is counted as it comes.
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    // The length is the total gathered so far, not the size of this chunk, so many small chunks
    // reach the limit too.
    if (body && body->length > static_cast<goffset>(kMaxRequestBodyBytes))
        static_cast<Server*>(self)->refuseEarly(message, 413, "The request body is larger than 32 MB.",
                                                "BODY_TOO_LARGE");
}

void Server::onConnectionFinished(SoupServerMessage* message, gpointer self) {
    auto* server = static_cast<Server*>(self);
    if (GSocket* socket = soup_server_message_get_socket(message))
        if (auto entry = server->connections_.find(socket); entry != server->connections_.end()) entry->second = false;
}

// The socket is already being destroyed, so its pointer serves only as a map key and must not be
// used as an object.
void Server::onSocketGone(gpointer self, GObject* socket) {
    static_cast<Server*>(self)->connections_.erase(reinterpret_cast<GSocket*>(socket));
}

// Busy connections are left alone so their answers get through; answer() marks those "Connection:
// close" while a fault is armed.
void Server::closeIdleConnections() {
    for (const auto& [socket, busy] : connections_)
        if (!busy) g_socket_shutdown(socket, TRUE, TRUE, nullptr);
}

// Answers without waiting for the rest of the request, by taking the connection from libsoup and
// writing the response by hand. From then on this class owns the stream, and the message can no
// longer be answered in the usual way.
void Server::refuseEarly(SoupServerMessage* message, unsigned status, const std::string& text, const char* code) {
    const Reply reply = failure(status, text, code);
    const std::string head =
        "HTTP/1.1 " + std::to_string(status) + " " + soup_status_get_phrase(status) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(reply.body.size()) +
        "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    GSocket* socket = soup_server_message_get_socket(message);
    // Our own reference keeps the socket usable after the connection is taken from the message.
    if (socket) g_object_ref(socket);
    GIOStream* stream = soup_server_message_steal_connection(message);
    if (!stream) {
        if (socket) g_object_unref(socket);
        return;
    }
    GOutputStream* output = g_io_stream_get_output_stream(stream);
    const bool written =
        g_output_stream_write_all(output, head.data(), head.size(), nullptr, nullptr, nullptr) &&
        g_output_stream_write_all(output, reply.body.data(), reply.body.size(), nullptr, nullptr, nullptr) &&
        g_output_stream_flush(output, nullptr, nullptr);
    if (socket) {
        // Closes the writing side only; the reading side has to stay open for the lingering read.
        if (written) g_socket_shutdown(socket, FALSE, TRUE, nullptr);
        g_object_unref(socket);
    }
    // If the answer could not be written there is nothing for the client to read, so the
    // connection is closed without lingering.
    if (!written) {
        g_io_stream_close(stream, nullptr, nullptr);
        g_object_unref(stream);
        return;
    }
    auto& lingering = lingering_.emplace_back();
    lingering.server = this;
    lingering.stream = stream;
    lingering.cancellable = g_cancellable_new();
    lingering.timer = g_timeout_add(kLingerMs, &Server::onLingerTimeout, &lingering);
    g_input_stream_read_async(g_io_stream_get_input_stream(stream), lingering.buffer, sizeof lingering.buffer,
                              G_PRIORITY_DEFAULT, lingering.cancellable, &Server::onLingerRead, &lingering);
}

// Discards what arrives and reads again. End of stream, an error and cancellation all lead to
// endLingering(), the one place that frees the entry while the server runs.
void Server::onLingerRead(GObject* stream, GAsyncResult* result, gpointer data) {
    auto* lingering = static_cast<Lingering*>(data);
    const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
    // The second test catches a read that succeeded just as the timer cancelled it.
    if (read > 0 && !g_cancellable_is_cancelled(lingering->cancellable)) {
        g_input_stream_read_async(G_INPUT_STREAM(stream), lingering->buffer, sizeof lingering->buffer,
                                  G_PRIORITY_DEFAULT, lingering->cancellable, &Server::onLingerRead, lingering);
        return;
    }
    lingering->server->endLingering(lingering);
}

gboolean Server::onLingerTimeout(gpointer data) {
    auto* lingering = static_cast<Lingering*>(data);
    // Returning G_SOURCE_REMOVE ends this source, so the id is cleared to keep endLingering() from
    // removing it a second time.
    lingering->timer = 0;
    // The pending read ends with "cancelled" and closes the connection.
    g_cancellable_cancel(lingering->cancellable);
    return G_SOURCE_REMOVE;
}

void Server::endLingering(Lingering* lingering) {
    if (lingering->timer) g_source_remove(lingering->timer);
    g_object_unref(lingering->cancellable);
    g_io_stream_close(lingering->stream, nullptr, nullptr);
    g_object_unref(lingering->stream);
    // Entries are matched by address. This destroys the entry, so it has to stay the last step.
    lingering_.remove_if([lingering](const Lingering& item) { return &item == lingering; });
}

void Server::onRequest(SoupServer*, SoupServerMessage* message, const char* path,
                       GHashTable* query, gpointer self) {
    static_cast<Server*>(self)->handle(message, path, query);
}

void Server::onFinished(SoupServerMessage* message, gpointer self) {
    // A message without a stored id reads as 0 and is skipped.
    const auto id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(message), kLogEntryKey));
    if (id != 0)
        static_cast<Server*>(self)->controls_.requests.finish(
            static_cast<int64_t>(id), soup_server_message_get_status(message));
}

void Server::handle(SoupServerMessage* message, const char* path, GHashTable* query) {
    Request request = buildRequest(message, path, query);
    const std::string rawPath = path ? path : "/";

    // Controls are neither logged nor faulted; the router answers them only to loopback peers.
    if (startsWith(request.path + "/", kControlPrefix)) {
        respond(message, router_.dispatch(request), request);
        return;
    }

    // The log gets the path as sent, while the router works with the result of routePath().
    const int64_t entry = controls_.requests.start(request.method, rawPath, rawQuery(message),
                                                   request.hasAuthorization);
    // Stored before any reply or fault, since both the Drop fault and onFinished() look it up.
    g_object_set_data(G_OBJECT(message), kLogEntryKey, GSIZE_TO_POINTER(static_cast<gsize>(entry)));
    g_signal_connect(message, "finished", G_CALLBACK(&Server::onFinished), this);

    // As with the controls, the added slash lets "/api" itself match but not "/apix".
    if (startsWith(request.path + "/", "/api/")) {
        if (auto fault = controls_.faults.take(request.method, rawPath)) {
            applyFault(message, *fault, std::move(request));
            return;
        }
    }
    respond(message, router_.dispatch(request), request);
}

// Delay is the only mode in which the request still reaches the router; the others answer or close
// without it, so the route's work never happens.
void Server::applyFault(SoupServerMessage* message, const Fault& fault, Request request) {
    switch (fault.mode) {
        case Fault::Mode::Status:
            answer(message, failure(fault.status, fault.message, fault.code));
            return;
        case Fault::Mode::Html: {
            Reply reply = Reply::html(fault.status,
                "<!DOCTYPE html><html><head><title>" + std::to_string(fault.status) +
                " Bad Gateway</title></head><body><h1>Bad Gateway</h1>"
                "<p>The upstream server did not answer.</p></body></html>\n");
            answer(message, reply);
            return;
        }
        case Fault::Mode::InvalidJson: {
            Reply reply;
            reply.status = fault.status;
            // The text stops inside an object, so a client sees a plausible start and then fails
            // to parse it.
            reply.body = "{\"success\": true, \"data\": [{\"id\": 1,";
            answer(message, reply);
            return;
        }
        case Fault::Mode::Delay: {
            soup_server_message_pause(message);
            // The list entry keeps its address until it is removed, so the timer can carry a
            // pointer to it. The extra reference keeps the message alive through the wait.
            auto& delayed = delayed_.emplace_back(Delayed{this, message, std::move(request)});
            g_object_ref(message);
            delayed.source = g_timeout_add(fault.delayMs, &Server::onDelayElapsed, &delayed);
            return;
        }
        case Fault::Mode::Drop: {
            const auto id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(message), kLogEntryKey));
            // Logged with 0 because no HTTP status is sent.
            controls_.requests.finish(static_cast<int64_t>(id), 0);
            GIOStream* stream = soup_server_message_steal_connection(message);
            if (stream) {
                g_io_stream_close(stream, nullptr, nullptr);
                g_object_unref(stream);
            }
            return;
        }
    }
}

gboolean Server::onDelayElapsed(gpointer data) {
    auto* delayed = static_cast<Delayed*>(data);
    Server* server = delayed->server;
    SoupServerMessage* message = delayed->message;
    // The router runs after the wait, so the reply reflects the state at that moment, not at
    // arrival.
    Reply reply = server->router_.dispatch(delayed->request);
    // Copied because the next step destroys the entry that holds it.
    const Request request = delayed->request;
    server->delayed_.remove_if([delayed](const Delayed& item) { return &item == delayed; });
    // The message is paused already; respond() keeps it so while deferred work runs.
    const bool deferred = reply.deferred != nullptr;
    server->respond(message, std::move(reply), request, true);
    // With deferred work the message must stay paused; onJobDone() resumes it. The unref below
    // gives back only the delay's reference, as respond() took its own for the job.
    if (!deferred) soup_server_message_unpause(message);
    g_object_unref(message);
    return G_SOURCE_REMOVE;
}

void Server::respond(SoupServerMessage* message, Reply reply, const Request& request, bool paused) {
    if (!reply.deferred) {
        answer(message, reply);
        return;
    }
    // Leaves out the body and token, so a waiting job does not hold a large upload in memory.
    Request shown;
    shown.method = request.method;
    shown.path = request.path;
    auto& job = jobs_.emplace_back(Job{this, message, std::move(shown), std::move(reply.deferred), nullptr});
    g_object_ref(message);
    if (!paused) soup_server_message_pause(message);
    // From here the job belongs to the worker until runJob() queues onJobDone(), so nothing may
    // touch it after the push.
    g_thread_pool_push(workers_, &job, nullptr);
}

// Runs on a worker thread and touches nothing but its job. An exception must not leave a thread
// function, so it is stored and rethrown on the main loop.
void Server::runJob(gpointer data, gpointer) {
    auto* job = static_cast<Job*>(data);
    try {
        job->deferred->work();
    } catch (...) {
        job->error = std::current_exception();
    }
    // Hands the job back to the main loop; g_idle_add() may be called from any thread. The worker
    // must not use the job afterwards.
    g_idle_add(&Server::onJobDone, job);
}

gboolean Server::onJobDone(gpointer data) {
    auto* job = static_cast<Job*>(data);
    Server* server = job->server;
    // The worker's exception is rethrown inside guarded(), so it is handled like one thrown by
    // finish(), which itself runs on the main loop.
    Reply reply = Router::guarded(job->request, [job] {
        if (job->error) std::rethrow_exception(job->error);
        return job->deferred->finish();
    });
    if (reply.deferred) {
        // More work (a new password's hash after the old one was checked): same message, again.
        job->deferred = std::move(reply.deferred);
        job->error = nullptr;
        // The entry, its message reference and the pause all carry over, so further rounds need no
        // new setup.
        g_thread_pool_push(server->workers_, job, nullptr);
        return G_SOURCE_REMOVE;
    }
    // Taken out first, because removing the job destroys the entry. The answer is then set before
    // the message resumes, and the job's reference is dropped last.
    SoupServerMessage* message = job->message;
    server->jobs_.remove_if([job](const Job& item) { return &item == job; });
    server->answer(message, reply);
    soup_server_message_unpause(message);
    g_object_unref(message);
    return G_SOURCE_REMOVE;
}

void Server::answer(SoupServerMessage* message, const Reply& reply) {
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : reply.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    // Set after the reply's own headers, so it overrides any Cache-Control a route supplied.
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    // While a fault is armed, one request per connection: a client then never resends a
    // dropped request on a reused connection behind the test's back.
    if (!controls_.faults.empty()) soup_message_headers_replace(headers, "Connection", "close");
    soup_server_message_set_status(message, reply.status, nullptr);
    // The body is copied because libsoup sends it later, when the Reply may be gone.
    soup_server_message_set_response(message, reply.contentType.c_str(), SOUP_MEMORY_COPY,
                                     reply.body.data(), reply.body.size());
}

}  // namespace quillhaven::standin
