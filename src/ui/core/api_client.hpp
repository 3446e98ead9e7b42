#pragma once
// The one request path to the Quillhaven service: headers, the response envelope, errors, the
// renewal of a refused access token, and the two stored session tokens.

#include <libsoup/soup.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ui/core/gobject_ptr.hpp"
#include "ui/core/http.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

class KeyValueStore;
class Router;
class SessionStore;

inline constexpr const char* kTokenKey = "quillhaven_token";
inline constexpr const char* kRefreshTokenKey = "quillhaven_refresh_token";

struct ErrorItem {
    std::string message;
    std::string code;
};

struct Pagination {
    long long page = 1;
    long long per_page = 0;
    long long total = 0;
    long long total_pages = 1;
};

struct PagedResult {
    nlohmann::json items = nlohmann::json::array();
    Pagination pagination;
};

// The tokens of a session: the `data` of the sign-in, registration and refresh answers.
struct SessionTokens {
    SessionTokens() {}
    std::string token;
    std::optional<std::string> refresh_token;  // none when absent, null or empty

    static SessionTokens fromJson(const nlohmann::json& j);
};

// A failed answer of the service.
class ApiError : public std::runtime_error {
public:
    ApiError(std::string message, std::string code, int status, std::vector<ErrorItem> errors)
        : std::runtime_error(std::move(message)), code_(std::move(code)), status_(status), errors_(std::move(errors)) {}
    const std::string& code() const noexcept { return code_; }
    int status() const noexcept { return status_; }
    const std::vector<ErrorItem>& errors() const noexcept { return errors_; }

    // The error an answer with this status and (possibly null) body stands for.
    static ApiError fromAnswer(int status, const nlohmann::json& body);

private:
    std::string code_;
    int status_;
    std::vector<ErrorItem> errors_;
};

// Not an aggregate on purpose: GCC 12 miscompiles aggregate temporaries passed by value to a
// coroutine (the copy in the frame points into the caller's frame), and `request(path, {}, token)`
// is exactly that. Types handed to coroutines as temporaries get a constructor.
struct RequestOptions {
    RequestOptions() {}
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;  // already encoded
    bool multipart = false;           // body is multipart form data; the caller's headers carry its type

    static RequestOptions json(std::string method, const nlohmann::json& body) {
        RequestOptions o;
        o.method = std::move(method);
        o.body = body.dump();
        return o;
    }
};

// The base address with one trailing "/" removed.
std::string normaliseBaseUrl(std::string url);

// The envelope's data as a list and its pagination (filled in when the service sent none).
PagedResult paginatedData(const nlohmann::json& envelope);
// The same, taking the list out of an envelope that is given up instead of copying it (a page of
// messages can hold tens of MB of bodies).
PagedResult paginatedData(nlohmann::json&& envelope);

class ApiClient {
public:
    // `router` may be null (tests without navigation); then a failed renewal only clears the session.
    // The session lives in `sessions` (the keyring where there is one) ...
    ApiClient(std::string baseUrl, SessionStore& sessions, Router* router);
    // ... or in the state file `store`.
    ApiClient(std::string baseUrl, KeyValueStore& store, Router* router);
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    const std::string& baseUrl() const noexcept { return baseUrl_; }

    // The deadline of every exchange from now on (tests shorten it).
    void setDeadline(Deadline deadline) { deadline_ = deadline; }

    // Sends one request and returns the whole envelope; throws ApiError for a failed answer and
    // TransportError when the service could not be reached or did not answer by the deadline.
    Task<nlohmann::json> request(std::string path, RequestOptions options = {}, std::optional<std::string> token = {});

    void storeSession(const SessionTokens& session);
    void storeSession(const nlohmann::json& session) { storeSession(SessionTokens::fromJson(session)); }
    void clearSession();
    std::optional<std::string> getToken() const;
    SessionStore& sessions() noexcept { return sessions_; }

private:
    struct Renewal;  // outcome of one refresh, shared by every call refused meanwhile
    Task<HttpResponse> attempt(std::string path, RequestOptions options, std::optional<std::string> token);
    Task<Renewal> renew(std::string refusedToken);
    Task<void> runRefresh(std::shared_ptr<SharedOutcome<Renewal>> outcome);
    void endSession();

    std::string baseUrl_;
    std::unique_ptr<SessionStore> ownSessions_;
    SessionStore& sessions_;
    Router* router_;
    GObjectPtr<SoupSession> session_;
    sigc::connection refusedConnection_;
    Deadline deadline_;
    std::shared_ptr<SharedOutcome<Renewal>> refreshing_;
    TaskScope scope_;  // the refresh runs here, so a screen that leaves cannot cut it short for others
};

}  // namespace quillhaven
