/*
 * Checks ApiClient against in-process HTTP servers: headers, error messages, large and slow
 * bodies, and above all how a refused access token is renewed or ends the session. FakeService
 * decides the answers and numbers its token pairs, so a test makes a stored token stale by raising
 * the number. The fixture's run() spawns one request as a coroutine, turns the main loop until it
 * finishes and returns what happened as an Outcome. Tests then compare that Outcome with the
 * requests the server recorded, the tokens left in the store and the router's location.
 */
#include "ui/core/api_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "fake_server.hpp"
#include "run_loop.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/router.hpp"

using namespace quillhaven;
using nlohmann::json;
using test::Reply;
using test::RecordedRequest;
using test::runUntil;

namespace {

// A new folder for each call, so no test starts with the tokens another one stored.
std::string freshStorePath() {
    return test::temporaryFolder("qh-api") + "/state.json";
}

// A service with rotating refresh tokens, as the real one has.
struct FakeService {
    // Both tokens are derived from this number: 1 accepts "access-1" and "refresh-1" and nothing
    // else. Raising it makes every token handed out before stale at once.
    int generation = 1;
    bool refreshOmitsRefreshToken = false;
    // When set, it answers each refresh request as it is, without looking at the token sent or
    // moving the generation on.
    std::optional<Reply> refreshOverride;
    guint protectedDelayMs = 0;

    std::string token() const { return "access-" + std::to_string(generation); }
    std::string refresh() const { return "refresh-" + std::to_string(generation); }

    // The refresh path is judged by the refresh token in its body, every other path by its
    // Authorization header. A body that is not a JSON object gets the same 401 as a wrong token.
    Reply handle(const RecordedRequest& r) {
        if (r.path == "/api/auth/refresh") {
            if (refreshOverride) return *refreshOverride;
            const auto body = json::parse(r.body, nullptr, false);
            if (!body.is_object() || body.value("refresh_token", "") != refresh())
                return {401, R"({"success":false,"errors":[{"message":"Refresh token is invalid.","code":"UNAUTHORIZED"}]})"};
            // Raised before the answer is built, so the answer carries the new pair. The refresh
            // token just used is refused from here on: after a renewal with "refresh-2", only
            // "refresh-3" works.
            ++generation;
            json data = {{"token", token()}};
            if (!refreshOmitsRefreshToken) data["refresh_token"] = refresh();
            return {200, json{{"success", true}, {"data", data}}.dump()};
        }
        if (r.header("authorization") != "Bearer " + token())
            return {401, R"({"success":false,"errors":[{"message":"Session expired.","code":"UNAUTHORIZED"}]})"};
        // The delay applies to accepted requests; the 401 above is sent without it.
        return {200, json{{"success", true}, {"data", {{"path", r.path}, {"generation", generation}}}}.dump(), "application/json",
                protectedDelayMs};
    }
};

// What one request came to: an envelope, an ApiError or a TransportError. `done` is set last, so
// the other fields are final once it is true.
struct Outcome {
    bool done = false;
    std::optional<json> envelope;
    std::optional<ApiError> apiError;
    bool transportError = false;
    int transportCode = 0;
};

// The order of the members matters. The server's handler uses `service`, and `api` refers to
// `store` and `router`, so those come first. `scope` is last and therefore destroyed first, before
// the client its tasks refer to.
class ApiClientTest : public ::testing::Test {
protected:
    FakeService service;
    test::FakeServer server{[this](const RecordedRequest& r) { return service.handle(r); }};
    KeyValueStore store{freshStorePath()};
    Router router{"/apps/mail"};
    // The added "/" is deliberate: HeaderRules checks that it does not turn into "//api/b".
    ApiClient api{server.baseUrl() + "/", store, &router};
    TaskScope scope;

    // Strings and options are taken by value because the coroutine's frame outlives the expression
    // that starts it. `api` and `out` are references, so both must live until `done` is set.
    static Task<void> call(ApiClient& api, std::string path, RequestOptions options, std::optional<std::string> token,
                           Outcome& out) {
        try {
            out.envelope = co_await api.request(std::move(path), std::move(options), std::move(token));
        } catch (const ApiError& e) {
            out.apiError = e;
        } catch (const TransportError& e) {
            out.transportError = true;
            out.transportCode = e.code();
        }
        out.done = true;
    }

    // The token is passed in rather than looked up: leaving it out makes an anonymous request,
    // even while a session is stored.
    Outcome run(std::string path, RequestOptions options = {}, std::optional<std::string> token = {}) {
        Outcome out;
        scope.spawn(call(api, std::move(path), std::move(options), std::move(token), out));
        EXPECT_TRUE(runUntil([&] { return out.done; }));
        return out;
    }

    void signIn() { api.storeSession({{"token", service.token()}, {"refresh_token", service.refresh()}}); }
};

}  // namespace

TEST_F(ApiClientTest, HeaderRules) {
    signIn();
    RequestOptions get;
    // Lower case on purpose: the token passed to the call has to replace the caller's header
    // whatever its spelling, leaving one Authorization value.
    get.headers = {{"authorization", "Bearer stale"}, {"X-Trace", "1"}};
    run("/api/a", get, api.getToken());

    RequestOptions withOwnType = RequestOptions::json("POST", {{"a", 1}});
    withOwnType.headers = {{"content-TYPE", "text/plain"}};
    run("/api/b", withOwnType, api.getToken());

    RequestOptions multipart;
    multipart.method = "POST";
    multipart.body = "--b\r\n\r\nx\r\n--b--\r\n";
    multipart.multipart = true;
    multipart.headers = {{"Content-Type", "multipart/form-data; boundary=b"}};
    run("/api/c", multipart, api.getToken());

    RequestOptions callerAuthNoToken;
    callerAuthNoToken.headers = {{"Authorization", "Bearer from-caller"}};
    // A session is stored at this point, yet no token is passed, so neither this request nor the
    // next may carry an Authorization header, not even the caller's own.
    run("/api/d", RequestOptions::json("POST", {{"x", 1}}), std::nullopt);
    run("/api/e", callerAuthNoToken, std::nullopt);

    const auto& reqs = server.requests();
    // The last two requests are answered with 401. Five in all also shows that neither was retried
    // or led to a renewal.
    ASSERT_EQ(reqs.size(), 5u);
    EXPECT_FALSE(reqs[0].hasHeader("content-type"));
    EXPECT_EQ(reqs[0].header("authorization"), "Bearer " + service.token());
    EXPECT_EQ(reqs[0].header("x-trace"), "1");
    EXPECT_EQ(reqs[1].header("content-type"), "text/plain");
    EXPECT_EQ(reqs[2].header("content-type"), "multipart/form-data; boundary=b");
    EXPECT_EQ(reqs[3].header("content-type"), "application/json");
    EXPECT_FALSE(reqs[3].hasHeader("authorization"));
    EXPECT_FALSE(reqs[4].hasHeader("authorization"));
    EXPECT_EQ(reqs[1].path, "/api/b");  // the base's trailing "/" is not doubled
}

TEST(NormaliseBaseUrl, RemovesOneTrailingSlashOnly) {
    EXPECT_EQ(normaliseBaseUrl("https://api.example/"), "https://api.example");
    EXPECT_EQ(normaliseBaseUrl("https://api.example//"), "https://api.example/");
    EXPECT_EQ(normaliseBaseUrl("https://api.example"), "https://api.example");
}

// The rows walk down the order of preference: the first error's message, then the top-level
// message, then a text made from the status. The code comes from the first error even when that
// error has no message, as the second row shows.
TEST(ApiErrorFromAnswer, MessageChoice) {
    const struct {
        int status;
        const char* body;
        const char* message;
        const char* code;
    } cases[] = {
        {400, R"({"success":false,"errors":[{"message":"First","code":"BAD"},{"message":"Second"}],"message":"Top"})",
         "First", "BAD"},
        {400, R"({"success":false,"errors":[{"code":"BAD"}],"message":"Top"})", "Top", "BAD"},
        {409, R"({"success":false,"message":"Top"})", "Top", ""},
        {502, R"({"success":false})", "Quillhaven API request failed (502).", ""},
        {500, "null", "Quillhaven API request failed (500).", ""},
        {200, R"({"success":false,"errors":"not a list"})", "Quillhaven API request failed (200).", ""},
    };
    for (const auto& c : cases) {
        const ApiError e = ApiError::fromAnswer(c.status, json::parse(c.body));
        EXPECT_EQ(std::string(e.what()), c.message) << c.body;
        EXPECT_EQ(e.code(), c.code) << c.body;
        EXPECT_EQ(e.status(), c.status);
    }
}

// Success needs a JSON body with "success" true; a 2xx status is not enough, as the 204 and the
// refused 200 show. A success without "data" is still one and reads as an empty list.
TEST_F(ApiClientTest, AnswersThatAreNotSuccesses) {
    server.setHandler([](const RecordedRequest& r) -> Reply {
        if (r.path == "/api/html") return {502, "<html><body>Bad gateway</body></html>", "text/html"};
        if (r.path == "/api/empty") return {204, ""};
        if (r.path == "/api/no-data") return {200, R"({"success":true})"};
        return {200, R"({"success":false,"message":"Nope"})"};
    });
    const Outcome html = run("/api/html");
    ASSERT_TRUE(html.apiError);
    EXPECT_STREQ(html.apiError->what(), "Quillhaven API request failed (502).");
    const Outcome empty = run("/api/empty");
    ASSERT_TRUE(empty.apiError);
    EXPECT_EQ(empty.apiError->status(), 204);
    const Outcome refusedOk = run("/api/false");
    ASSERT_TRUE(refusedOk.apiError);
    EXPECT_EQ(refusedOk.apiError->status(), 200);
    EXPECT_STREQ(refusedOk.apiError->what(), "Nope");
    const Outcome noData = run("/api/no-data");
    ASSERT_TRUE(noData.envelope);
    EXPECT_TRUE(paginatedData(*noData.envelope).items.empty());
}

// Answers of several MB are read in pieces and parsed off the main loop; with or without a
// Content-Length, every byte must arrive.
TEST_F(ApiClientTest, LargeAnswersArriveWhole) {
    std::string big(3 * 1024 * 1024 + 17, 'A');
    // Scatters markers through the run of 'A's, so a lost, repeated or swapped piece changes the
    // text and not just its length. Position 4099 gets 'r' (4099 % 26 = 17) and 8198 gets 'i'. The
    // step is not a multiple of 4096, so the markers drift against power-of-two buffer sizes.
    for (std::size_t i = 0; i < big.size(); i += 4099) big[i] = static_cast<char>('a' + i % 26);
    const std::string body = json{{"success", true}, {"data", {{"blob", big}}}}.dump();
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with Content-Length");
        server.setHandler([&](const RecordedRequest&) {
            Reply reply{200, body};
            reply.chunked = chunked;
            return reply;
        });
        const Outcome out = run("/api/big");
        ASSERT_TRUE(out.envelope);
        EXPECT_EQ((*out.envelope)["data"]["blob"].get<std::string>(), big);
    }
}

// The session's time-out is per read, which a server sending a little now and then never
// reaches. The exchange as a whole has a deadline, which only a body that keeps moving extends.
TEST_F(ApiClientTest, DeadlineEndsATrickleButNotASteadyLargeBody) {
    // One byte per 100 ms brings about 10 bytes within the 1000 ms, far below 4096; 3000 bytes per
    // 100 ms bring about 30000. The second body needs some 20 pieces, or two seconds, so it can
    // arrive only if the deadline is extended on the way.
    api.setDeadline(Deadline(std::chrono::milliseconds(1000), 4096));
    const std::string body = json{{"success", true}, {"data", {{"blob", std::string(60000, 'x')}}}}.dump();
    struct Case {
        const char* name;
        std::size_t piece;  // bytes every 100 ms
        bool arrives;
    };
    const Case cases[] = {
        {"a byte now and then", 1, false},
        {"60 KB over two seconds", 3000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setHandler([&](const RecordedRequest&) {
            Reply reply{200, body};
            reply.trickleMs = 100;
            reply.trickleBytes = c.piece;
            return reply;
        });
        const Outcome out = run("/api/slow");
        if (c.arrives) {
            ASSERT_TRUE(out.envelope);
            EXPECT_EQ((*out.envelope)["data"]["blob"].get<std::string>().size(), 60000u);
        } else {
            // At one byte per 100 ms the whole body would take over an hour and a half, so the
            // client has to give up by itself, well inside the 20 seconds runUntil() allows.
            EXPECT_FALSE(out.envelope);
            EXPECT_TRUE(out.transportError);
            EXPECT_EQ(out.transportCode, G_IO_ERROR_TIMED_OUT);
        }
    }
}

TEST(ApiClientTransport, UnreachableServiceIsATransportError) {
    KeyValueStore store(freshStorePath());
    Router router("/apps/mail");
    int port = 0;
    {
        // Borrows a port the system has just given out. The server is gone at the end of the
        // block, so the connection below should be refused.
        test::FakeServer gone([](const RecordedRequest&) { return Reply{}; });
        port = std::stoi(gone.baseUrl().substr(gone.baseUrl().rfind(':') + 1));
    }
    ApiClient api("http://127.0.0.1:" + std::to_string(port), store, &router);
    store.set(kTokenKey, "t");
    store.set(kRefreshTokenKey, "r");
    TaskScope scope;
    bool transport = false, done = false;
    // The lambda captures nothing and takes its variables as parameters. Captures would live in
    // the closure, a temporary destroyed at the end of this statement, while the coroutine runs
    // on.
    scope.spawn([](ApiClient& api, bool& transport, bool& done) -> Task<void> {
        try {
            co_await api.request("/api/x", {}, std::string("t"));
        } catch (const TransportError&) {
            transport = true;
        } catch (...) {
        }
        done = true;
    }(api, transport, done));
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_TRUE(transport);
    // Being offline says nothing about the session: the token stays and the user is not sent to
    // the sign-in page.
    EXPECT_EQ(store.get(kTokenKey), "t");
    EXPECT_EQ(router.current().path, "/apps/mail");
}

TEST_F(ApiClientTest, RefusedTokenIsRenewedOnceAndRetried) {
    signIn();
    service.generation = 2;  // the stored access token has expired; the old refresh token is no longer current
    // An old access token beside a current refresh token. "access-1" is refused, "refresh-2" is
    // accepted and moves the generation to 3, and the retry with "access-3" succeeds.
    api.storeSession({{"token", "access-1"}, {"refresh_token", "refresh-2"}});
    const Outcome out = run("/api/thing", {}, api.getToken());
    ASSERT_TRUE(out.envelope) << (out.apiError ? out.apiError->what() : "");
    EXPECT_EQ((*out.envelope)["data"]["generation"], 3);
    EXPECT_EQ(server.count("/api/auth/refresh"), 1u);
    EXPECT_EQ(server.count("/api/thing"), 2u);
    EXPECT_EQ(store.get(kTokenKey), "access-3");
    EXPECT_EQ(store.get(kRefreshTokenKey), "refresh-3");
    // The requests are the refused call, the refresh and the retry, so index 1 is the refresh.
    const auto& refresh = server.requests()[1];
    EXPECT_EQ(refresh.header("content-type"), "application/json");
    EXPECT_FALSE(refresh.hasHeader("authorization"));
    EXPECT_EQ(json::parse(refresh.body), (json{{"refresh_token", "refresh-2"}}));
}

TEST_F(ApiClientTest, RenewalWithoutRefreshTokenLeadsToSignInNextTime) {
    service.refreshOmitsRefreshToken = true;
    api.storeSession({{"token", "old"}, {"refresh_token", service.refresh()}});
    ASSERT_TRUE(run("/api/thing", {}, api.getToken()).envelope);
    // The old refresh token was spent by the renewal and no new one came, so keeping it would only
    // lead to a refused refresh later.
    EXPECT_FALSE(store.get(kRefreshTokenKey));

    // The generation goes from 2 to 3, so the stored "access-2" is refused. With no refresh token
    // left, the client must end the session without asking: the refresh count stays at 1.
    ++service.generation;  // the access token expires again
    const Outcome out = run("/api/thing", {}, api.getToken());
    ASSERT_TRUE(out.apiError);
    EXPECT_STREQ(out.apiError->what(), "Session expired.");
    EXPECT_EQ(server.count("/api/auth/refresh"), 1u);
    EXPECT_FALSE(store.get(kTokenKey));
    EXPECT_EQ(router.current().str(), "/pages/auth/login?session=expired");
    EXPECT_EQ(router.history().size(), 1u);  // replaced, not added
}

TEST_F(ApiClientTest, NoRenewalForTheRefreshPathOrWithoutToken) {
    signIn();
    const Outcome refresh = run("/api/auth/refresh", RequestOptions::json("POST", {{"refresh_token", "bad"}}),
                                api.getToken());
    ASSERT_TRUE(refresh.apiError);
    // The one request counted is the call itself. If a 401 from the refresh path started a
    // renewal, refreshing could call itself again.
    EXPECT_EQ(server.count("/api/auth/refresh"), 1u);
    const Outcome anonymous = run("/api/thing");
    ASSERT_TRUE(anonymous.apiError);
    EXPECT_EQ(anonymous.apiError->status(), 401);
    EXPECT_EQ(server.count("/api/auth/refresh"), 1u);
    // A 401 to an anonymous request says nothing about the stored session, which must survive it.
    EXPECT_TRUE(store.get(kTokenKey));
    EXPECT_EQ(router.current().path, "/apps/mail");
}

TEST_F(ApiClientTest, ExpiryOnTheSignInScreenClearsWithoutReload) {
    store.set(kTokenKey, "stale");
    router.replace("/pages/auth/login?registered=1");
    int changes = 0;
    // Connected after replace(), so that navigation is not counted. Going to the sign-in page
    // again would also lose the "registered=1" of the current address.
    router.signalChanged().connect([&] { ++changes; });
    const Outcome out = run("/api/thing", {}, api.getToken());
    ASSERT_TRUE(out.apiError);
    EXPECT_FALSE(store.get(kTokenKey));
    EXPECT_EQ(changes, 0);
}

// Six polls meet an expired token at once; with rotating refresh tokens, separate refreshes
// would all but one fail and sign the user out.
TEST_F(ApiClientTest, ConcurrentRefusalsShareOneRefresh) {
    signIn();
    // Leaves "access-1" stale and stores the current "refresh-2". The first refresh spends it and
    // moves on to generation 3; a second one sent with "refresh-2" would get a 401.
    ++service.generation;
    api.storeSession({{"token", "access-1"}, {"refresh_token", service.refresh()}});
    service.protectedDelayMs = 30;
    // Sized before the tasks start, because each one keeps a reference to its element.
    std::vector<Outcome> outs(6);
    for (auto& out : outs) scope.spawn(call(api, "/api/inbound/messages", {}, api.getToken(), out));
    ASSERT_TRUE(runUntil([&] { return std::all_of(outs.begin(), outs.end(), [](auto& o) { return o.done; }); }));
    for (const auto& out : outs) EXPECT_TRUE(out.envelope) << (out.apiError ? out.apiError->what() : "");
    EXPECT_EQ(server.count("/api/auth/refresh"), 1u);
    EXPECT_EQ(store.get(kTokenKey), service.token());
    EXPECT_EQ(router.current().path, "/apps/mail");
}

// A 5xx answer to the refresh leaves open whether the token is still good, so the session stays
// and the caller gets that status. A 400, a 200 without success or an empty new token means the
// renewal was refused: the tokens are cleared and the user goes to sign in.
TEST_F(ApiClientTest, RefreshThatCannotReachTheServiceKeepsTheSession) {
    const struct {
        Reply refresh;
        bool signedOut;
    } cases[] = {
        {{503, "<html>Service unavailable</html>", "text/html"}, false},
        {{500, R"({"success":false,"message":"Database down"})"}, false},
        {{400, R"({"success":false,"message":"Refresh token is invalid."})"}, true},
        {{200, R"({"success":false})"}, true},
        {{200, R"({"success":true,"data":{"token":""}})"}, true},
    };
    for (const auto& c : cases) {
        // Each row starts signed in on the mail page, since an earlier row may have cleared the
        // store and moved the router.
        router.replace("/apps/mail");
        store.set(kTokenKey, "expired");
        store.set(kRefreshTokenKey, "r");
        service.refreshOverride = c.refresh;
        const Outcome out = run("/api/thing", {}, api.getToken());
        ASSERT_TRUE(out.apiError) << c.refresh.body;
        EXPECT_EQ(!store.get(kTokenKey).has_value(), c.signedOut) << c.refresh.body;
        EXPECT_EQ(router.current().path == "/pages/auth/login", c.signedOut) << c.refresh.body;
        if (!c.signedOut) {
            EXPECT_EQ(out.apiError->status(), static_cast<int>(c.refresh.status));
            EXPECT_EQ(store.get(kRefreshTokenKey), "r");
        } else {
            EXPECT_STREQ(out.apiError->what(), "Session expired.");
        }
    }
}

// Without a "pagination" member the items count as one complete page, so seven items give per_page
// 7 and total 7. Null data gives no items, and numbers the service does send are kept even where
// they differ from the item count.
TEST(PaginatedData, FillsInMissingPagination) {
    const json seven = {{"success", true}, {"data", json::array({1, 2, 3, 4, 5, 6, 7})}};
    const PagedResult r = paginatedData(seven);
    EXPECT_EQ(r.items.size(), 7u);
    EXPECT_EQ(r.pagination.page, 1);
    EXPECT_EQ(r.pagination.per_page, 7);
    EXPECT_EQ(r.pagination.total, 7);
    EXPECT_EQ(r.pagination.total_pages, 1);

    const PagedResult none = paginatedData({{"success", true}, {"data", nullptr}});
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(none.pagination.total, 0);

    const PagedResult paged = paginatedData(
        {{"data", json::array({1})}, {"pagination", {{"page", 3}, {"per_page", 1}, {"total", 9}, {"total_pages", 9}}}});
    EXPECT_EQ(paged.pagination.page, 3);
    EXPECT_EQ(paged.pagination.total_pages, 9);
}

namespace {
// A server that promises more body than it sends, then hangs up.
struct TruncatingServer {
    GSocketService* service = g_threaded_socket_service_new(2);  // blocking reads off the main loop
    guint16 port = 0;

    TruncatingServer() {
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        GSocketAddress* bound = nullptr;
        // Port 0 asks for any free port; `bound` receives the address really used, from which the
        // port is read.
        g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
        port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
        g_object_unref(address);
        g_object_unref(loopback);
        g_signal_connect(service, "run", G_CALLBACK(&TruncatingServer::incoming), nullptr);
        g_socket_service_start(service);
    }
    ~TruncatingServer() {
        g_socket_service_stop(service);
        g_socket_listener_close(G_SOCKET_LISTENER(service));
        g_object_unref(service);
    }
    // Runs on a worker thread of the service, once per connection. It reads up to the blank line
    // that ends the request header before answering, since closing a socket with unread input can
    // reset the connection and lose the answer.
    static gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer) {
        GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const gssize n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // Announces 200 bytes and sends 28, cut in the middle of a key, so the part that arrives
        // is not valid JSON either.
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 200\r\nConnection: close\r\n\r\n"
            R"({"success":true,"data":{"tok)";
        g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), answer.data(), answer.size(),
                                  nullptr, nullptr, nullptr);
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        return TRUE;
    }
};
}  // namespace

// libsoup may hand back the short body with the 200; it must never count as a success.
TEST(ApiClientTransport, TruncatedBodyIsNeverASuccess) {
    TruncatingServer server;
    KeyValueStore store(freshStorePath());
    Router router("/apps/mail");
    ApiClient api("http://127.0.0.1:" + std::to_string(server.port), store, &router);
    TaskScope scope;
    Outcome out;
    scope.spawn([](ApiClient& api, Outcome& out) -> Task<void> {
        try {
            out.envelope = co_await api.request("/api/x");
        } catch (const ApiError& e) {
            out.apiError = e;
        } catch (const TransportError&) {
            out.transportError = true;
        }
        out.done = true;
    }(api, out));
    ASSERT_TRUE(runUntil([&] { return out.done; }));
    EXPECT_FALSE(out.envelope);
    // Either report is right: a transport error if libsoup notices the missing bytes, or an
    // ApiError with status 200 if the short body is handed over and does not parse.
    EXPECT_TRUE(out.transportError || (out.apiError && out.apiError->status() == 200));
}
