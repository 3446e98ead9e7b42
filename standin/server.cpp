#include "server.hpp"

#include <stdexcept>

namespace quillhaven::standin {

namespace {

constexpr const char* kLogEntryKey = "quillhaven-standin-log-entry";

bool isLoopbackPeer(SoupServerMessage* message) {
    GSocketAddress* address = soup_server_message_get_remote_address(message);
    if (!address || !G_IS_INET_SOCKET_ADDRESS(address)) return false;
    return g_inet_address_get_is_loopback(
        g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(address)));
}

std::string normalisePath(const char* path) {
    std::string out = path ? path : "/";
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

Request buildRequest(SoupServerMessage* message, const char* path, GHashTable* query) {
    Request request;
    request.method = soup_server_message_get_method(message);
    request.path = normalisePath(path);
    if (query) {
        GHashTableIter iter;
        gpointer key, value;
        g_hash_table_iter_init(&iter, query);
        while (g_hash_table_iter_next(&iter, &key, &value))
            request.query.emplace(static_cast<const char*>(key),
                                  value ? static_cast<const char*>(value) : "");
    }
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (body) {
        GBytes* bytes = soup_message_body_flatten(body);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        if (data) request.body.assign(data, size);
        g_bytes_unref(bytes);
    }
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    if (const char* authorization = soup_message_headers_get_one(headers, "Authorization")) {
        request.hasAuthorization = true;
        const std::string value = authorization;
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
    soup_ = soup_server_new("server-header", "quillhaven-standin ", nullptr);
    soup_server_add_handler(soup_, nullptr, &Server::onRequest, this, nullptr);
}

Server::~Server() {
    for (auto& delayed : delayed_) {
        g_source_remove(delayed.source);
        g_object_unref(delayed.message);
    }
    soup_server_disconnect(soup_);
    g_object_unref(soup_);
}

unsigned Server::listen(unsigned port) {
    GError* error = nullptr;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
    const bool ok = soup_server_listen(soup_, address, SoupServerListenOptions(0), &error);
    g_object_unref(address);
    g_object_unref(loopback);
    if (!ok) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + message);
    }
    GSList* uris = soup_server_get_uris(soup_);
    const unsigned bound = uris ? static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))) : port;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return bound;
}

void Server::onRequest(SoupServer*, SoupServerMessage* message, const char* path,
                       GHashTable* query, gpointer self) {
    static_cast<Server*>(self)->handle(message, path, query);
}

void Server::onFinished(SoupServerMessage* message, gpointer self) {
    const auto id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(message), kLogEntryKey));
    if (id != 0)
        static_cast<Server*>(self)->controls_.requests.finish(
            static_cast<int64_t>(id), soup_server_message_get_status(message));
}

void Server::handle(SoupServerMessage* message, const char* path, GHashTable* query) {
    Request request = buildRequest(message, path, query);
    const std::string rawPath = path ? path : "/";

    if (rawPath.rfind("/__standin/", 0) == 0) {
        if (!request.fromLoopback) {
            answer(message, failure(403, "Test controls answer only on loopback.", "FORBIDDEN"));
            return;
        }
        answer(message, router_.dispatch(request));
        return;
    }

    const int64_t entry = controls_.requests.start(request.method, rawPath, rawQuery(message),
                                                   request.hasAuthorization);
    g_object_set_data(G_OBJECT(message), kLogEntryKey, GSIZE_TO_POINTER(static_cast<gsize>(entry)));
    g_signal_connect(message, "finished", G_CALLBACK(&Server::onFinished), this);

    if (rawPath.rfind("/api/", 0) == 0) {
        if (auto fault = controls_.faults.take(request.method, rawPath)) {
            applyFault(message, *fault, std::move(request));
            return;
        }
    }
    answer(message, router_.dispatch(request));
}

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
            reply.body = "{\"success\": true, \"data\": [{\"id\": 1,";
            answer(message, reply);
            return;
        }
        case Fault::Mode::Delay: {
            soup_server_message_pause(message);
            auto& delayed = delayed_.emplace_back(Delayed{this, message, std::move(request)});
            g_object_ref(message);
            delayed.source = g_timeout_add(fault.delayMs, &Server::onDelayElapsed, &delayed);
            return;
        }
        case Fault::Mode::Drop: {
            const auto id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(message), kLogEntryKey));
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
    answer(message, server->router_.dispatch(delayed->request));
    soup_server_message_unpause(message);
    g_object_unref(message);
    server->delayed_.remove_if([delayed](const Delayed& item) { return &item == delayed; });
    return G_SOURCE_REMOVE;
}

void Server::answer(SoupServerMessage* message, const Reply& reply) {
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : reply.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    // One request per connection: a client then never retries a dropped request on a reused
    // connection behind the test's back, so injected drops always reach it.
    soup_message_headers_replace(headers, "Connection", "close");
    soup_server_message_set_status(message, reply.status, nullptr);
    soup_server_message_set_response(message, reply.contentType.c_str(), SOUP_MEMORY_COPY,
                                     reply.body.data(), reply.body.size());
}

}  // namespace quillhaven::standin
