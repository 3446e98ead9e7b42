#pragma once
// Asks DNS what it holds for a name, asynchronously on the GLib main loop (c-ares). The resolver's
// sockets are watched by GLib sources and its time-outs by one GLib timer, both only while a
// query is under way: at rest nothing is watched and nothing wakes.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>

#include "ui/core/task.hpp"

namespace quillhaven {

struct DnsAnswer {
    DnsAnswer() {}
    enum class Status { Ok, NotFound, Failed };
    Status status = Status::Failed;
    // TXT: the strings of each record joined; MX: "<preference> <target>"; A: dotted quad;
    // CNAME: the target. Names without a closing dot, lower case.
    std::vector<std::string> values;
};

class DnsLookup {
public:
    // `server` is "address" or "address:port"; empty uses the system's resolver. Each query gives
    // up after `timeout` (one try).
    explicit DnsLookup(std::string server, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~DnsLookup();
    DnsLookup(const DnsLookup&) = delete;
    DnsLookup& operator=(const DnsLookup&) = delete;

    // One query of type "TXT", "MX", "A" or "CNAME". Never throws; a failure is in the answer.
    Task<DnsAnswer> lookup(std::string type, std::string name);

    // How many sockets and timers are being watched now (0 at rest).
    std::size_t watchedSources() const { return watches_.size() + (timer_ ? 1 : 0); }

    struct Query;

private:
    struct Channel;
    static void onSocketState(void* data, int fd, int readable, int writable);
    static gboolean onSocketReady(gint fd, GIOCondition condition, gpointer self);
    static gboolean onTimer(gpointer self);
    void start(const std::shared_ptr<Query>& query);
    void rearmTimer();

    std::unique_ptr<Channel> channel_;
    bool ready_ = false;
    std::map<int, guint> watches_;
    guint timer_ = 0;
};

}  // namespace quillhaven
