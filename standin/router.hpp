#pragma once

#include "http.hpp"

#include <functional>
#include <string>
#include <vector>

namespace quillhaven::standin {

// Loopback: test controls, answered only to a peer on this computer.
enum class Access { Public, SignedIn, Loopback };

using Handler = std::function<Reply(Request&)>;
// Returns the account id of a valid, unexpired access token, or nullopt.
using Authenticator = std::function<std::optional<int64_t>(const std::string& token)>;

// Maps method and path pattern to a handler. A pattern segment "{id}" matches a decimal id,
// which the handler finds in Request::ids.
class Router {
public:
    explicit Router(Authenticator authenticate) : authenticate_(std::move(authenticate)) {}

    void add(const std::string& method, const std::string& pattern, Access access, Handler handler);

    // Never throws: failures become error envelopes.
    Reply dispatch(Request& request) const;

    // Runs `step` the way a handler runs: refusals and failures become error envelopes.
    static Reply guarded(const Request& request, const std::function<Reply()>& step);
    // An answer with its deferred work done here and now (for callers without a main loop).
    static Reply settle(Reply reply, const Request& request);

private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        Access access;
        Handler handler;
    };
    static std::vector<std::string> split(const std::string& path);
    static bool matches(const Route& route, const std::vector<std::string>& segments,
                        std::vector<int64_t>& ids);
    Reply run(const Route& route, Request& request) const;

    Authenticator authenticate_;
    std::vector<Route> routes_;
};

}  // namespace quillhaven::standin
