#pragma once

#include <libsoup/soup.h>

#include <exception>
#include <list>
#include <map>
#include <memory>

#include "controls.hpp"
#include "router.hpp"

namespace quillhaven::standin {

// The HTTP side: turns libsoup messages into Requests, applies armed faults to /api/ paths,
// keeps the request log, and refuses /__standin/ controls to anything but loopback peers.
// Connections are kept alive (while no fault is armed); a request whose headers or body are
// too large is refused as soon as its headers arrive; deferred work (password hashing) runs on
// a small pool of worker threads while the main loop keeps answering.
class Server {
public:
    Server(Router& router, ControlState& controls);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on 127.0.0.1 and returns the port actually bound (useful with port 0).
    unsigned listen(unsigned port);

private:
    struct Delayed {
        Server* server;
        SoupServerMessage* message;
        Request request;
        guint source = 0;
    };
    // A paused message whose answer waits for deferred work on a worker thread.
    struct Job {
        Server* server;
        SoupServerMessage* message;
        Request request;  // method and path only, for the log line of a failure
        std::shared_ptr<Deferred> deferred;
        std::exception_ptr error;
    };
    // A refused request's connection: answered and shut for writing, then read to the end (for
    // a few seconds at most) so the client reads the answer instead of a reset.
    struct Lingering {
        Server* server;
        GIOStream* stream;
        GCancellable* cancellable;
        guint timer = 0;
        char buffer[16384];
    };

    static void onRequestStarted(SoupServer*, SoupServerMessage* message, gpointer self);
    static void onGotHeaders(SoupServerMessage* message, gpointer self);
    static void onGotChunk(SoupServerMessage* message, GBytes* chunk, gpointer self);
    static void onConnectionFinished(SoupServerMessage* message, gpointer self);
    static void onSocketGone(gpointer self, GObject* socket);
    static void onRequest(SoupServer*, SoupServerMessage* message, const char* path,
                          GHashTable* query, gpointer self);
    static void onFinished(SoupServerMessage* message, gpointer self);
    static gboolean onDelayElapsed(gpointer delayed);
    static void runJob(gpointer job, gpointer);
    static gboolean onJobDone(gpointer job);
    static void onLingerRead(GObject* stream, GAsyncResult* result, gpointer lingering);
    static gboolean onLingerTimeout(gpointer lingering);

    void handle(SoupServerMessage* message, const char* path, GHashTable* query);
    void applyFault(SoupServerMessage* message, const Fault& fault, Request request);
    // Answers now, or (for deferred work) pauses the message, unless `paused` already, until
    // the work is done.
    void respond(SoupServerMessage* message, Reply reply, const Request& request, bool paused = false);
    void answer(SoupServerMessage* message, const Reply& reply);
    void refuseEarly(SoupServerMessage* message, unsigned status, const std::string& text, const char* code);
    void endLingering(Lingering* lingering);
    void closeIdleConnections();

    Router& router_;
    ControlState& controls_;
    SoupServer* soup_ = nullptr;
    GThreadPool* workers_ = nullptr;
    std::list<Delayed> delayed_;
    std::list<Job> jobs_;
    std::list<Lingering> lingering_;
    // Open connections by socket, and whether a request is under way on each.
    std::map<GSocket*, bool> connections_;
};

}  // namespace quillhaven::standin
