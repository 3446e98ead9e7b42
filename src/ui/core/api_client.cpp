/*
 * Sends requests to the service and turns each answer into an envelope or an exception. request()
 * sends through attempt(), parses the answer and, if the access token was refused, asks renew()
 * for another and repeats the request once. Calls refused at the same time wait on one shared
 * refresh, held in refreshing_ while runRefresh() works. A refusal that survives this ends the
 * session, whereas a refresh that could not be completed is rethrown with the tokens kept. The
 * tokens live in sessions_, so a renewed one is visible to later calls.
 */
#include "ui/core/api_client.hpp"

#include <algorithm>
#include <cctype>
#include <functional>

#include "ui/core/i18n.hpp"
#include "ui/core/json_read.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/router.hpp"
#include "ui/core/session_store.hpp"
#include "ui/core/worker.hpp"

namespace quillhaven {

namespace {

constexpr std::string_view kRefreshPath = "/api/auth/refresh";

// The size check comes first because std::equal reads as many characters from b as a has. The
// casts matter too: std::tolower is undefined for negative char values.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Answers larger than this are parsed on a worker thread: a message with 20 MB of attachments
// takes a few hundred milliseconds to parse, which the window must not spend frozen.
constexpr std::size_t kParseOnWorkerAbove = 256 * 1024;

// An empty body or one that is not JSON (an HTML error page, say) counts as no body at all.
nlohmann::json parseBody(std::string_view text) {
    if (text.empty()) return nullptr;
    // The false turns off parse exceptions; a syntax error gives a discarded value instead, which
    // becomes null below.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    return doc.is_discarded() ? nlohmann::json(nullptr) : doc;
}

// Parses the answer and lets go of its bytes, so that the text and the document of a large
// answer are not both kept for longer than the parse.
Task<nlohmann::json> parseAnswer(HttpResponse& answer) {
    // A body of exactly 262144 bytes is still parsed here; one byte more goes to the worker.
    if (answer.body.size() <= kParseOnWorkerAbove) {
        nlohmann::json doc = parseBody(answer.body.text());
        answer.body.reset();
        co_return doc;
    }
    // The bytes move into the closure, so the worker owns them and nothing there refers to the
    // caller's answer. The status stays behind in answer, where request() still needs it.
    std::function<nlohmann::json()> work = [body = std::exchange(answer.body, {})] { return parseBody(body.text()); };
    co_return co_await onWorker(std::move(work));
}

// Both the status and the envelope must agree. A 204 with an empty body fails, since its body
// parses to null, and so does a 200 whose "success" is the string "true".
bool succeeded(guint status, const nlohmann::json& body) {
    return status >= 200 && status < 300 && body.is_object() && body.contains("success") &&
           body["success"].is_boolean() && body["success"].get<bool>();
}

GObjectPtr<SoupMessage> newMessage(const std::string& method, const std::string& url) {
    GObjectPtr<SoupMessage> msg(soup_message_new(method.c_str(), url.c_str()));
    // libsoup returns null for an address it cannot parse. Throwing TransportError lets callers
    // handle it like an exchange that never took place.
    if (!msg) throw TransportError("Invalid request address", G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT);
    return msg;
}

void setBody(SoupMessage* msg, const std::string& body) {
    // g_bytes_new copies the data, so body may go away before the message is sent. The message
    // holds its own reference, hence the unref. The null content type leaves a Content-Type header
    // set earlier as it is.
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(msg, nullptr, bytes);
    g_bytes_unref(bytes);
}

}  // namespace

ApiError ApiError::fromAnswer(int status, const nlohmann::json& body) {
    std::vector<ErrorItem> errors;
    for (const auto& item : json::list(body, "errors"))
        errors.push_back({json::str(item, "message"), json::str(item, "code")});
    std::string message;
    // Only the first error is consulted: if its message is empty, the envelope's own message is
    // next, then the generic text. An HTML page with status 502 ends up as the generic text with
    // 502 in it.
    if (!errors.empty()) message = errors.front().message;
    if (message.empty()) message = json::str(body, "message");
    // TRANSLATORS: %1 is the HTTP status code of the answer.
    if (message.empty()) message = fill(_("Quillhaven API request failed (%1)."), {std::to_string(status)});
    std::string code = errors.empty() ? std::string{} : errors.front().code;
    return ApiError(std::move(message), std::move(code), status, std::move(errors));
}

std::string normaliseBaseUrl(std::string url) {
    // Paths begin with "/", so a slash kept here would be doubled. Just one goes: "host/api//"
    // becomes "host/api/".
    if (url.ends_with('/')) url.pop_back();
    return url;
}

namespace {
Pagination paginationOf(const nlohmann::json& envelope, long long count) {
    if (const auto* p = json::field(envelope, "pagination"); p && p->is_object()) {
        Pagination out;
        out.page = json::integer(*p, "page", 1);
        out.per_page = json::integer(*p, "per_page", count);
        out.total = json::integer(*p, "total", count);
        out.total_pages = json::integer(*p, "total_pages", 1);
        return out;
    }
    // Without pagination the items count as the only page: 3 items give page 1, 3 per page, 3 in
    // total, 1 page.
    return Pagination{1, count, count, 1};
}
}  // namespace

PagedResult paginatedData(const nlohmann::json& envelope) {
    PagedResult out;
    out.items = json::list(envelope, "data");
    out.pagination = paginationOf(envelope, static_cast<long long>(out.items.size()));
    return out;
}

PagedResult paginatedData(nlohmann::json&& envelope) {
    PagedResult out;
    if (envelope.is_object())
        if (auto data = envelope.find("data"); data != envelope.end() && data->is_array()) out.items = std::move(*data);
    out.pagination = paginationOf(envelope, static_cast<long long>(out.items.size()));
    return out;
}

// Refused is the default, so runRefresh() has to prove any other outcome. token is filled in for
// Renewed only, error for Unreachable only.
struct ApiClient::Renewal {
    enum class Kind { Renewed, Refused, Unreachable };
    Renewal() {}
    Renewal(Kind k, std::string t) : kind(k), token(std::move(t)) {}
    Kind kind = Kind::Refused;
    std::string token;
    std::exception_ptr error;
};

ApiClient::ApiClient(std::string baseUrl, SessionStore& sessions, Router* router)
    : baseUrl_(normaliseBaseUrl(std::move(baseUrl))),
      sessions_(sessions),
      router_(router),
      session_(makeClientSession()) {
    // The keyring stayed locked when the desktop asked: the session is gone, back to sign in.
    refusedConnection_ = sessions_.signalRefused().connect([this] {
        if (router_ && router_->current().info().screen != Screen::Login) router_->replace(routes::kLogin);
    });
}

ApiClient::ApiClient(std::string baseUrl, KeyValueStore& store, Router* router)
    : baseUrl_(normaliseBaseUrl(std::move(baseUrl))),
      ownSessions_(std::make_unique<SessionStore>(store)),
      sessions_(*ownSessions_),
      router_(router),
      session_(makeClientSession()) {}

ApiClient::~ApiClient() { refusedConnection_.disconnect(); }

SessionTokens SessionTokens::fromJson(const nlohmann::json& j) {
    SessionTokens t;
    t.token = json::str(j, "token");
    std::string refresh = json::str(j, "refresh_token");
    if (!refresh.empty()) t.refresh_token = std::move(refresh);
    return t;
}

// Replaces the whole session: when the new one has no refresh token the stored one is removed, so
// a token from an earlier session cannot be paired with this access token.
void ApiClient::storeSession(const SessionTokens& session) {
    sessions_.set(kTokenKey, session.token);
    if (session.refresh_token && !session.refresh_token->empty())
        sessions_.set(kRefreshTokenKey, *session.refresh_token);
    else
        sessions_.remove(kRefreshTokenKey);
}

void ApiClient::clearSession() {
    sessions_.remove(kTokenKey);
    sessions_.remove(kRefreshTokenKey);
}

std::optional<std::string> ApiClient::getToken() const { return sessions_.get(kTokenKey); }

Task<HttpResponse> ApiClient::attempt(std::string path, RequestOptions options, std::optional<std::string> token) {
    auto msg = newMessage(options.method, baseUrl_ + path);
    SoupMessageHeaders* headers = soup_message_get_request_headers(msg.get());
    bool hasContentType = false;
    for (const auto& [name, value] : options.headers) {
        if (equalsIgnoreCase(name, "Authorization")) continue;  // only ever from the token below
        if (equalsIgnoreCase(name, "Content-Type")) hasContentType = true;
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    if (options.body) {
        if (!options.multipart && !hasContentType)
            soup_message_headers_append(headers, "Content-Type", "application/json");
        setBody(msg.get(), *options.body);
    }
    // A null token sends the request without any Authorization header.
    if (token) soup_message_headers_replace(headers, "Authorization", ("Bearer " + *token).c_str());
    co_return co_await send(session_.get(), std::move(msg), deadline_);
}

Task<nlohmann::json> ApiClient::request(std::string path, RequestOptions options, std::optional<std::string> token) {
    HttpResponse answer = co_await attempt(path, options, token);
    nlohmann::json body = co_await parseAnswer(answer);
    ApiError error = ApiError::fromAnswer(static_cast<int>(answer.status), body);

    // The refresh request itself is excluded, since renewing on its refusal would lead back to the
    // same request. Without a token there is nothing to renew, and the error goes straight to the
    // caller.
    const bool mayRenew = token.has_value() && path != kRefreshPath;
    // Captures by reference, so the call after the repeat judges the second answer, not the first.
    auto refused = [&] { return answer.status == 401 || error.code() == "UNAUTHORIZED"; };

    if (refused() && mayRenew) {
        Renewal renewal = co_await renew(*token);
        // Leaves before endSession(): an outage must not sign the user out.
        if (renewal.kind == Renewal::Kind::Unreachable) std::rethrow_exception(renewal.error);
        if (renewal.kind == Renewal::Kind::Renewed) {
            answer = co_await attempt(path, options, renewal.token);
            body = co_await parseAnswer(answer);
            error = ApiError::fromAnswer(static_cast<int>(answer.status), body);
        }
    }

    if (!succeeded(answer.status, body)) {
        if (refused() && mayRenew) endSession();
        throw error;
    }
    co_return body;
}

Task<ApiClient::Renewal> ApiClient::renew(std::string refusedToken) {
    // Another call renewed the session after this one was sent: use its token.
    if (auto current = getToken(); current && !current->empty() && *current != refusedToken)
        co_return Renewal(Renewal::Kind::Renewed, *current);
    auto outcome = refreshing_;
    if (!outcome) {
        outcome = std::make_shared<SharedOutcome<Renewal>>();
        // Set before the task is spawned, because runRefresh() clears it at the end and can get
        // there without suspending when there is no refresh token.
        refreshing_ = outcome;
        scope_.spawn(runRefresh(outcome));
    }
    co_return co_await outcome->wait();
}

Task<void> ApiClient::runRefresh(std::shared_ptr<SharedOutcome<Renewal>> outcome) {
    Renewal result;
    const auto refreshToken = sessions_.get(kRefreshTokenKey);
    // With no refresh token the result stays Refused, and request() then ends the session.
    if (refreshToken && !refreshToken->empty()) {
        try {
            auto msg = newMessage("POST", baseUrl_ + std::string(kRefreshPath));
            soup_message_headers_append(soup_message_get_request_headers(msg.get()), "Content-Type",
                                        "application/json");
            setBody(msg.get(), nlohmann::json{{"refresh_token", *refreshToken}}.dump());
            const HttpResponse answer = co_await send(session_.get(), std::move(msg), deadline_);
            const nlohmann::json body = parseBody(answer.body.text());
            const std::string newToken =
                json::str(json::field(body, "data") ? body["data"] : nlohmann::json{}, "token");
            if (answer.status >= 500) {
                // The service is in trouble, not the session: keep the tokens and report it.
                result.kind = Renewal::Kind::Unreachable;
                result.error = std::make_exception_ptr(ApiError::fromAnswer(static_cast<int>(answer.status), body));
            } else if (succeeded(answer.status, body) && !newToken.empty()) {
                // Stored before the waiting calls are released, so getToken() gives the new token
                // by the time they repeat.
                storeSession(body["data"]);
                result.kind = Renewal::Kind::Renewed;
                result.token = newToken;
            }
        } catch (const TransportError&) {
            result.kind = Renewal::Kind::Unreachable;
            result.error = std::current_exception();
        } catch (const StoreError&) {
            result.kind = Renewal::Kind::Unreachable;
            result.error = std::current_exception();
        }
    }
    // Cleared before the outcome is set, so a call refused after this starts a fresh refresh
    // instead of receiving this finished one.
    if (refreshing_ == outcome) refreshing_.reset();
    outcome->set(std::move(result));
}

void ApiClient::endSession() {
    clearSession();
    // On the sign-in screen the route is left alone, so a failed request there does not navigate.
    if (router_ && router_->current().info().screen != Screen::Login) router_->replace(routes::kLoginExpired);
}

}  // namespace quillhaven
