/*
 * Bridges c-ares callbacks to a coroutine that awaits one DNS answer. A lookup creates a shared
 * query and hands it to the resolver, whose wish to read or write a socket becomes a GLib watch
 * and whose nearest time-out becomes the single timer. When either fires, c-ares runs and may
 * complete queries; the completion callback parses the reply, stores the answer and schedules an
 * idle source that resumes the coroutine. The query is reference-counted because the callback, the
 * idle source and the awaiter can each outlive the others.
 */
#include "ui/core/dns_lookup.hpp"

#include <ares.h>
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <glib-unix.h>
#include <resolv.h>

#include <cctype>
#include <coroutine>

namespace quillhaven {

namespace {

// Brings a host name to one comparable form: "Example.COM." becomes "example.com", and the root
// name "." becomes empty.
std::string hostKey(std::string name) {
    while (!name.empty() && name.back() == '.') name.pop_back();
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char can hold.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

int typeCode(const std::string& type) {
    if (type == "TXT") return ns_t_txt;
    if (type == "MX") return ns_t_mx;
    if (type == "A") return ns_t_a;
    if (type == "CNAME") return ns_t_cname;
    return -1;
}

// Collects the records of the asked type from a raw reply. An unparsable message gives an empty
// list, and a malformed record ends the loop but keeps the values already read.
std::vector<std::string> answerValues(const unsigned char* message, int length, int type) {
    std::vector<std::string> out;
    ns_msg parsed;
    if (ns_initparse(message, length, &parsed) < 0) return out;
    const int count = ns_msg_count(parsed, ns_s_an);
    for (int i = 0; i < count; ++i) {
        ns_rr rr;
        if (ns_parserr(&parsed, ns_s_an, i, &rr) < 0) break;
        // An answer section can mix types, such as the CNAME that leads to an A record; only the
        // asked type counts.
        if (ns_rr_type(rr) != type) continue;
        const unsigned char* data = ns_rr_rdata(rr);
        const int size = ns_rr_rdlen(rr);
        char name[NS_MAXDNAME];
        if (type == ns_t_txt) {
            // TXT data is a run of strings, each preceded by a length byte. For 3 "abc" 2 "de" the
            // size is 7: `at` goes 0, 4, 7 and the result is "abcde". A length reaching past the
            // record stops the joining.
            std::string joined;
            for (int at = 0; at < size;) {
                const int n = data[at];
                if (at + 1 + n > size) break;
                joined.append(reinterpret_cast<const char*>(data + at + 1), static_cast<size_t>(n));
                at += 1 + n;
            }
            out.push_back(std::move(joined));
        } else if (type == ns_t_mx && size > 2) {
            // The target follows a 16-bit preference, hence `data + 2`. Names may be compressed
            // into pointers to earlier parts of the message, so expanding one needs the bounds of
            // the whole message.
            if (ns_name_uncompress(ns_msg_base(parsed), ns_msg_end(parsed), data + 2, name, sizeof name) < 0) continue;
            out.push_back(std::to_string(ns_get16(data)) + " " + hostKey(name));
        } else if (type == ns_t_cname) {
            if (ns_name_uncompress(ns_msg_base(parsed), ns_msg_end(parsed), data, name, sizeof name) < 0) continue;
            out.push_back(hostKey(name));
        } else if (type == ns_t_a && size == 4) {
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, data, text, sizeof text);
            out.push_back(text);
        }
    }
    return out;
}

struct LibraryInit {
    LibraryInit() { ares_library_init(ARES_LIB_INIT_ALL); }
};

}  // namespace

struct DnsLookup::Channel {
    ares_channel channel = nullptr;
    ~Channel() {
        if (channel) ares_destroy(channel);
    }
};

// One query in flight. Shared between the resolver's callback and the awaiting coroutine: when
// the coroutine goes first (its owner was destroyed), the answer arrives to nobody.
struct DnsLookup::Query {
    std::string type;
    std::string name;
    DnsAnswer answer;
    std::coroutine_handle<> waiting;
    // Id of the pending resume source, 0 when none is scheduled.
    guint idle = 0;
    bool done = false;

    static gboolean resume(gpointer data) {
        // The id is cleared before resuming because the resumed coroutine destroys its awaiter,
        // whose destructor would otherwise remove the source that is now running.
        auto* self = static_cast<std::shared_ptr<Query>*>(data);
        (*self)->idle = 0;
        if (auto h = std::exchange((*self)->waiting, {})) h.resume();
        return G_SOURCE_REMOVE;
    }
};

DnsLookup::DnsLookup(std::string server, std::chrono::milliseconds timeout) : channel_(std::make_unique<Channel>()) {
    static LibraryInit init;
    ares_options options{};
    options.sock_state_cb = &DnsLookup::onSocketState;
    options.sock_state_cb_data = this;
    options.timeout = static_cast<int>(timeout.count());
    options.tries = 1;
    options.flags = ARES_FLAG_NOSEARCH;
    const int mask = ARES_OPT_SOCK_STATE_CB | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_FLAGS;
    if (ares_init_options(&channel_->channel, &options, mask) != ARES_SUCCESS) {
        // With a null channel there is nothing to destroy, and `ready_` stays false, so each
        // lookup ends at once as Failed.
        channel_->channel = nullptr;
        return;
    }
    ready_ = server.empty() || ares_set_servers_ports_csv(channel_->channel, server.c_str()) == ARES_SUCCESS;
}

DnsLookup::~DnsLookup() {
    // Destroying the channel answers every open query with ARES_EDESTRUCTION; nobody waits for them.
    channel_.reset();
    for (auto& [fd, source] : watches_) g_source_remove(source);
    if (timer_) g_source_remove(timer_);
}

void DnsLookup::onSocketState(void* data, int fd, int readable, int writable) {
    auto* self = static_cast<DnsLookup*>(data);
    // A GLib watch is replaced rather than altered: the old one goes first, and a new one is added
    // only if the resolver still wants the socket.
    if (auto it = self->watches_.find(fd); it != self->watches_.end()) {
        g_source_remove(it->second);
        self->watches_.erase(it);
    }
    if (!readable && !writable) return;
    const GIOCondition condition =
        static_cast<GIOCondition>((readable ? G_IO_IN : 0) | (writable ? G_IO_OUT : 0) | G_IO_ERR | G_IO_HUP);
    self->watches_[fd] = g_unix_fd_add(fd, condition, &DnsLookup::onSocketReady, self);
}

gboolean DnsLookup::onSocketReady(gint fd, GIOCondition condition, gpointer data) {
    auto* self = static_cast<DnsLookup*>(data);
    // Errors and hang-ups count as readable, so that c-ares reads the socket and discovers the
    // failure itself.
    const bool read = condition & (G_IO_IN | G_IO_ERR | G_IO_HUP);
    const bool write = condition & G_IO_OUT;
    // The source stays ours unless the resolver says otherwise through onSocketState.
    ares_process_fd(self->channel_->channel, read ? fd : ARES_SOCKET_BAD, write ? fd : ARES_SOCKET_BAD);
    self->rearmTimer();
    return self->watches_.count(fd) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean DnsLookup::onTimer(gpointer data) {
    auto* self = static_cast<DnsLookup*>(data);
    // This source is ending, so its id is forgotten before rearmTimer could try to remove it.
    self->timer_ = 0;
    // With no socket named, c-ares handles only the queries whose time has run out.
    ares_process_fd(self->channel_->channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    self->rearmTimer();
    return G_SOURCE_REMOVE;
}

void DnsLookup::rearmTimer() {
    if (timer_) {
        g_source_remove(timer_);
        timer_ = 0;
    }
    if (!channel_ || !channel_->channel) return;
    timeval wait{};
    if (!ares_timeout(channel_->channel, nullptr, &wait)) return;  // no query open: no timer
    // Rounded up, so the timer does not fire just before the time-out is due: 1500 microseconds
    // give 2 ms. A zero wait becomes 1 ms.
    const guint ms = static_cast<guint>(wait.tv_sec * 1000 + (wait.tv_usec + 999) / 1000);
    timer_ = g_timeout_add(ms == 0 ? 1 : ms, &DnsLookup::onTimer, this);
}

void DnsLookup::start(const std::shared_ptr<Query>& query) {
    const int type = typeCode(query->type);
    if (!ready_ || !channel_->channel || type < 0) {
        // The answer keeps its default status, Failed, and `done` lets the awaiter continue
        // without suspending.
        query->done = true;
        return;
    }
    // c-ares carries only a raw pointer, so a heap-allocated shared_ptr keeps the query alive
    // until the callback takes it over and frees it.
    auto* held = new std::shared_ptr<Query>(query);
    ares_query(
        channel_->channel, query->name.c_str(), ns_c_in, type,
        [](void* arg, int status, int, unsigned char* message, int length) {
            std::unique_ptr<std::shared_ptr<Query>> self(static_cast<std::shared_ptr<Query>*>(arg));
            Query& q = **self;
            q.done = true;
            if (status == ARES_SUCCESS) {
                q.answer.values = answerValues(message, length, typeCode(q.type));
                // A successful reply without a usable record of the asked type counts as NotFound.
                q.answer.status = q.answer.values.empty() ? DnsAnswer::Status::NotFound : DnsAnswer::Status::Ok;
            } else if (status == ARES_ENOTFOUND || status == ARES_ENODATA) {
                q.answer.status = DnsAnswer::Status::NotFound;
            } else {
                q.answer.status = DnsAnswer::Status::Failed;
            }
            // Resumed from the main loop, not from inside the resolver.
            if (q.waiting && !q.idle) q.idle = g_idle_add_full(G_PRIORITY_DEFAULT, &Query::resume,
                                                             new std::shared_ptr<Query>(*self),
                                                             [](gpointer p) { delete static_cast<std::shared_ptr<Query>*>(p); });
        },
        held);
    rearmTimer();
}

namespace {

class QueryAwaiter {
public:
    explicit QueryAwaiter(std::shared_ptr<DnsLookup::Query> q) : q_(std::move(q)) {}
    QueryAwaiter(const QueryAwaiter&) = delete;
    QueryAwaiter& operator=(const QueryAwaiter&) = delete;
    ~QueryAwaiter() {
        // A coroutine destroyed while waiting: the answer, when it comes, wakes nobody.
        q_->waiting = {};
        // Removing the source also runs its destroy notifier, which releases the reference the
        // source held on the query.
        if (q_->idle) {
            g_source_remove(q_->idle);
            q_->idle = 0;
        }
    }
    // True when the query ended inside `start`; no handle was stored by then, so no wake-up was
    // scheduled either.
    bool await_ready() const noexcept { return q_->done; }
    void await_suspend(std::coroutine_handle<> h) { q_->waiting = h; }
    DnsAnswer await_resume() const { return q_->answer; }

private:
    std::shared_ptr<DnsLookup::Query> q_;
};

}  // namespace

Task<DnsAnswer> DnsLookup::lookup(std::string type, std::string name) {
    auto query = std::make_shared<Query>();
    query->type = std::move(type);
    query->name = std::move(name);
    start(query);
    co_return co_await QueryAwaiter(query);
}

}  // namespace quillhaven
