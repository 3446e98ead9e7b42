/*
 * Holds a list of routes and answers a request with the first one that fits both its path and its
 * method. Paths and patterns go through the same splitting, so they are compared segment by
 * segment. The matching route then passes its access check and runs its handler inside a guard
 * that turns exceptions into error replies. Work that a handler defers is left in the reply, and a
 * caller without a main loop finishes it through the settling loop.
 */
#include "router.hpp"

#include <glib.h>

namespace quillhaven::standin {

// Registration order matters: dispatch takes the first fit, so a literal path that a "{id}"
// pattern could also match goes first.
void Router::add(const std::string& method, const std::string& pattern, Access access,
                 Handler handler) {
    routes_.push_back(Route{method, split(pattern), access, std::move(handler)});
}

// Empty segments are dropped, so "/a//b/" gives "a" and "b", the same as "a/b", and "/" gives an
// empty list.
std::vector<std::string> Router::split(const std::string& path) {
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) segments.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return segments;
}

// The ids are gathered in a local list and handed over on success, so a failed match leaves the
// caller's list as it was.
bool Router::matches(const Route& route, const std::vector<std::string>& segments,
                     std::vector<int64_t>& ids) {
    if (route.segments.size() != segments.size()) return false;
    std::vector<int64_t> found;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (route.segments[i] == "{id}") {
            auto id = parseId(segments[i]);
            if (!id) return false;
            found.push_back(*id);
        } else if (route.segments[i] != segments[i]) {
            return false;
        }
    }
    ids = std::move(found);
    return true;
}

Reply Router::dispatch(Request& request) const {
    const auto segments = split(request.path);
    // Remembers that some route had this path under another method, which decides between 405 and
    // 404 after the loop.
    bool pathKnown = false;
    for (const auto& route : routes_) {
        std::vector<int64_t> ids;
        if (!matches(route, segments, ids)) continue;
        pathKnown = true;
        if (route.method != request.method) continue;
        request.ids = std::move(ids);
        return run(route, request);
    }
    if (pathKnown) return failure(405, "This endpoint does not accept " + request.method + ".", "METHOD_NOT_ALLOWED");
    return failure(404, "No endpoint at " + request.path + ".", "NOT_FOUND");
}

Reply Router::run(const Route& route, Request& request) const {
    if (route.access == Access::Loopback && !request.fromLoopback)
        return failure(403, "Test controls answer only on loopback.", "FORBIDDEN");
    // Authentication runs inside the guard too, so an exception from the authenticator becomes an
    // error reply like one from the handler.
    return guarded(request, [&]() -> Reply {
        if (route.access == Access::SignedIn) {
            if (!request.bearer || request.bearer->empty())
                return failure(401, "Sign in to continue.", "UNAUTHORIZED");
            auto userId = authenticate_(*request.bearer);
            if (!userId)
                return failure(401, "Your session has expired. Please sign in again.",
                               "UNAUTHORIZED");
            request.userId = *userId;
        }
        return route.handler(request);
    });
}

// Catch clauses are tried in order, so the specific types must stand before std::exception. Its
// text goes to the log, while the client gets a general message.
Reply Router::guarded(const Request& request, const std::function<Reply()>& step) {
    try {
        return step();
    } catch (const ApiFailure& refused) {
        return failure(refused.status(), refused.what(), refused.code());
    } catch (const Json::exception&) {
        return failure(400, "The request body has a value of the wrong type.", "INVALID_REQUEST");
    } catch (const std::exception& error) {
        g_warning("%s %s failed: %s", request.method.c_str(), request.path.c_str(), error.what());
        return failure(500, "The service could not complete this request.", "INTERNAL_ERROR");
    }
}

Reply Router::settle(Reply reply, const Request& request) {
    // A loop rather than a single test, because finish() may return a reply that is itself
    // deferred.
    while (reply.deferred) {
        // Held in a local so that the work stays alive while reply is replaced.
        const auto deferred = std::move(reply.deferred);
        reply = guarded(request, [&deferred] {
            deferred->work();
            return deferred->finish();
        });
    }
    return reply;
}

}  // namespace quillhaven::standin
