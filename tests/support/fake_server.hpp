#pragma once
// A scripted HTTP server in the test process, on a free loopback port. Every request is recorded;
// the handler decides each answer and may hold it back for a while.

#include <libsoup/soup.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quillhaven::test {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;

    bool hasHeader(const std::string& lowerName) const { return headers.contains(lowerName); }
    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string{} : it->second;
    }
};

struct Reply {
    guint status = 200;
    std::string body;
    std::string contentType = "application/json";
    guint delayMs = 0;     // hold the answer back this long
    bool chunked = false;  // sent in chunked transfer encoding, without a Content-Length
    guint trickleMs = 0;   // the body goes out `trickleBytes` every this many ms (after its Content-Length)
    std::size_t trickleBytes = 1;
};

class FakeServer {
public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    explicit FakeServer(Handler handler);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    std::string baseUrl() const;
    const std::vector<RecordedRequest>& requests() const { return requests_; }
    std::size_t count(const std::string& path) const;
    int inFlight() const { return inFlight_; }
    int maxInFlight() const { return maxInFlight_; }
    void setHandler(Handler h) { handler_ = std::move(h); }

private:
    static void onRequest(SoupServer*, SoupServerMessage*, const char* path, GHashTable*, gpointer self);
    SoupServer* server_;
    guint port_ = 0;
    Handler handler_;
    std::vector<RecordedRequest> requests_;
    int inFlight_ = 0;
    int maxInFlight_ = 0;
    std::vector<guint> timers_;
};

}  // namespace quillhaven::test
