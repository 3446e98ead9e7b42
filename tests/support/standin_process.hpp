#pragma once

// StandinProcess: runs the real quillhaven-standin for a test, on a free loopback port with a
// fresh database (seeded with the demo account), and talks to it synchronously.
//
//   quillhaven::testing::StandinProcess standin;            // starts it; throws if it cannot
//   auto session = standin.signInDemo();                    // {token, refreshToken}
//   standin.addFault({{"path_prefix", "/api/inbound/messages"}, {"count", 2}, {"status", 500}});
//   auto answer = standin.get("/api/inbound/addresses", session.token);
//   EXPECT_EQ(answer.status, 200);
//   standin.requests("/api/inbound/")["max_in_flight"];    // how many ran at once
//
// The requests of this class use a private GMainContext: they never run the default main
// context, so they are safe to call from a test that drives client code on its own loop.
// The process is stopped (SIGTERM) by the destructor; a non-zero exit status of the stand-in
// (for example a sanitizer report) is reported as a test failure.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillhaven::testing {

struct HttpResponse {
    unsigned status = 0;       // 0: no answer at all (connection closed, refused, ...)
    std::string error;         // transport error text when status is 0
    std::string body;
    nlohmann::json json;       // the parsed body, or null when it is not JSON
    std::string contentType;
    std::string location;      // the Location header, if any (redirects are not followed)

    bool ok() const { return status >= 200 && status < 300 && json.value("success", false); }
};

struct DemoSession {
    std::string token;
    std::string refreshToken;
};

class StandinProcess {
public:
    // `extraArgs` are added to the command line, e.g. {"--access-token-ttl", "1"}.
    explicit StandinProcess(std::vector<std::string> extraArgs = {});
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    // "http://127.0.0.1:<port>" (no trailing "/"); the value for the client's API base address.
    const std::string& baseUrl() const;
    unsigned port() const;
    const std::string& databasePath() const;

    // The seeded demo account (Amina Mwakyusa of Kilima Coffee Traders).
    static std::string demoEmail();
    static std::string demoPassword();

    // One request; `path` starts with "/" and may carry a query. A non-empty `bearer` is sent
    // as "Authorization: Bearer <bearer>". Never throws for HTTP failures.
    HttpResponse request(const std::string& method, const std::string& path,
                         const std::string& body = {}, const std::string& contentType = {},
                         const std::string& bearer = {}) const;
    HttpResponse get(const std::string& path, const std::string& bearer = {}) const;
    HttpResponse post(const std::string& path, const nlohmann::json& body = nlohmann::json::object(),
                      const std::string& bearer = {}) const;
    // Sends all GETs at once and waits for every answer (answers in the order of `paths`).
    std::vector<HttpResponse> getAll(const std::vector<std::string>& paths,
                                     const std::string& bearer = {}) const;

    // Sends all POSTs of JSON bodies to `path` at once and waits for every answer (in order).
    std::vector<HttpResponse> postAll(const std::string& path, const std::vector<nlohmann::json>& bodies,
                                      const std::string& bearer = {}) const;
    // Writes `bytes` as they are on a new connection and returns everything the stand-in writes
    // back until it closes the connection (for requests a well-behaved client cannot make).
    std::string exchangeRaw(const std::string& bytes) const;

    // POST /api/auth/login with the demo account; throws when it fails.
    DemoSession signInDemo() const;

    // Test controls (/__standin/...); each throws std::runtime_error when refused.
    // A fault: {"path_prefix": "/api/...", "method": "GET", "count": N (negative: until reset),
    //           "mode": "status"|"html"|"invalid_json"|"delay"|"drop", "status": 500,
    //           "delay_ms": 1000, "message": "...", "code": "..."}; all keys optional.
    void addFault(const nlohmann::json& fault) const;
    void resetFaults() const;
    // {"address_id" or "address", "from_addr", "subject", "text_body", "html_body",
    //  "attachments": [{"filename", "content_type", "data_base64"}]}; returns the message id.
    int64_t deliver(const nlohmann::json& message) const;
    // Every access token issued so far stops working (refresh tokens keep working).
    void expireTokens() const;
    // {"requests": [{"id","method","path","query","authorization","status","started_ms",
    //   "finished_ms","finished"}], "count", "in_flight", "max_in_flight"} for paths starting
    // with `pathPrefix`. Requests to /__standin/ are not logged.
    nlohmann::json requests(const std::string& pathPrefix = "/api/") const;
    void resetRequests() const;
    // Mail the service sent itself (verification links): [{"to","subject","text_body","token"}].
    nlohmann::json outbox(const std::string& to = {}) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillhaven::testing
