#pragma once

#include "http.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillhaven::standin {

class Router;
class Accounts;
class Database;
struct Options;

// How the next matching /api/ requests are answered instead of normally.
struct Fault {
    enum class Mode { Status, Html, InvalidJson, Delay, Drop };
    int64_t id = 0;
    std::string pathPrefix = "/api/";
    std::string method;  // empty: any
    int64_t remaining = 1;  // negative: until reset
    Mode mode = Mode::Status;
    unsigned status = 500;
    unsigned delayMs = 1000;
    std::string message = "The service is temporarily unavailable.";
    std::string code = "SERVICE_UNAVAILABLE";

    Json toJson() const;
};

class FaultBook {
public:
    int64_t add(Fault fault);
    void clear() { faults_.clear(); }
    bool empty() const { return faults_.empty(); }
    // The first fault that matches, counted down; nullopt when the request is answered normally.
    std::optional<Fault> take(const std::string& method, const std::string& path);
    Json toJson() const;

private:
    std::vector<Fault> faults_;
    int64_t nextId_ = 1;
};

// Recent requests, for tests that count calls and check how many ran at once. The value of an
// Authorization header is never kept, only whether there was one.
class RequestLog {
public:
    int64_t start(const std::string& method, const std::string& path, const std::string& query,
                  bool hasAuthorization);
    void finish(int64_t id, unsigned status);
    void clear();
    Json toJson(const std::string& pathPrefix) const;

private:
    struct Entry {
        int64_t id;
        std::string method, path, query;
        bool hasAuthorization;
        unsigned status = 0;
        int64_t startedMs, finishedMs = -1;
        // Positions in one event sequence; overlap is decided by order, not by clock readings.
        int64_t startedSeq, finishedSeq = -1;
    };
    std::deque<Entry> entries_;
    int64_t nextId_ = 1;
    int64_t nextSeq_ = 1;
    int64_t epochUs_ = 0;
};

struct ControlState {
    FaultBook faults;
    RequestLog requests;
    // Called once a fault is armed: the server closes its idle kept-alive connections then, so
    // the next request arrives on a new connection and a client cannot quietly resend it.
    std::function<void()> faultArmed;
};

// The /__standin/ routes. The server answers them only to loopback peers.
void addControlRoutes(Router& router, ControlState& controls, Database& db, Accounts& accounts,
                      const Options& options);

}  // namespace quillhaven::standin
