#pragma once

#include "controls.hpp"
#include "router.hpp"

#include <libsoup/soup.h>

#include <list>

namespace quillhaven::standin {

// The HTTP side: turns libsoup messages into Requests, applies armed faults to /api/ paths,
// keeps the request log, and refuses /__standin/ controls to anything but loopback peers.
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

    static void onRequest(SoupServer*, SoupServerMessage* message, const char* path,
                          GHashTable* query, gpointer self);
    static void onFinished(SoupServerMessage* message, gpointer self);
    static gboolean onDelayElapsed(gpointer delayed);
    void handle(SoupServerMessage* message, const char* path, GHashTable* query);
    void applyFault(SoupServerMessage* message, const Fault& fault, Request request);
    static void answer(SoupServerMessage* message, const Reply& reply);

    Router& router_;
    ControlState& controls_;
    SoupServer* soup_ = nullptr;
    std::list<Delayed> delayed_;
};

}  // namespace quillhaven::standin
