#include "standin_process.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sys/prctl.h>

#include <csignal>
#include <stdexcept>

namespace quillhaven::testing {

namespace {

// The stand-in dies with the test process, even when a test crashes.
void dieWithParent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }

// Makes `context` the thread default for the lifetime of the guard.
class ContextGuard {
public:
    // Push and pop must happen on the same thread and in nested order, which tying the guard to a
    // block gives. Copying is disabled because a second pop would have no push to match.
    explicit ContextGuard(GMainContext* context) : context_(context) {
        g_main_context_push_thread_default(context_);
    }
    ~ContextGuard() { g_main_context_pop_thread_default(context_); }
    ContextGuard(const ContextGuard&) = delete;
    ContextGuard& operator=(const ContextGuard&) = delete;

private:
    GMainContext* context_;
};

// Goes one level deep: g_remove() deletes files and empty folders, then the folder itself goes.
// Failures are ignored, and a folder that cannot be opened skips straight to g_rmdir().
void removeTree(const std::string& dir) {
    if (GDir* handle = g_dir_open(dir.c_str(), 0, nullptr)) {
        while (const char* name = g_dir_read_name(handle)) {
            gchar* path = g_build_filename(dir.c_str(), name, nullptr);
            g_remove(path);
            g_free(path);
        }
        g_dir_close(handle);
    }
    g_rmdir(dir.c_str());
}

// Borrows all three arguments; the callers release them afterwards. A null body means the exchange
// failed, so status stays 0 and the error text is filled in instead.
HttpResponse readAnswer(SoupMessage* message, GBytes* body, GError* error) {
    HttpResponse response;
    if (!body) {
        response.error = error ? error->message : "no answer";
        return response;
    }
    response.status = soup_message_get_status(message);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    // g_bytes_get_data() may return null for an empty body, and a std::string must not be assigned
    // from a null pointer.
    response.body.assign(data ? data : "", size);
    // The last argument turns parse exceptions off: a body that is not JSON, such as an HTML page,
    // comes back as a discarded value and is stored as null.
    response.json = nlohmann::json::parse(response.body, nullptr, false);
    if (response.json.is_discarded()) response.json = nullptr;
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    if (const char* type = soup_message_headers_get_content_type(headers, nullptr)) response.contentType = type;
    if (const char* location = soup_message_headers_get_one(headers, "Location")) response.location = location;
    return response;
}

}  // namespace

// Owns the GObject references, the context and the temporary folder. There is no destructor here,
// so they are released by stop() alone.
struct StandinProcess::Impl {
    GSubprocess* process = nullptr;
    GDataInputStream* output = nullptr;
    GMainContext* context = nullptr;
    SoupSession* session = nullptr;
    std::string tempDir;
    std::string dbPath;
    std::string baseUrl;
    unsigned port = 0;

    // Returns a message whose reference belongs to the caller. `path` is appended to baseUrl as it
    // stands, so it must already be escaped; a result that is no valid URI throws
    // std::invalid_argument.
    SoupMessage* newMessage(const std::string& method, const std::string& path, const std::string& body,
                            const std::string& contentType, const std::string& bearer) const {
        SoupMessage* message = soup_message_new(method.c_str(), (baseUrl + path).c_str());
        if (!message) throw std::invalid_argument("not a valid request path: " + path);
        // Without this flag libsoup would follow a 3xx answer, and the test would see the target's
        // status instead of the redirect and its Location.
        soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
        if (!bearer.empty())
            soup_message_headers_replace(soup_message_get_request_headers(message), "Authorization",
                                         ("Bearer " + bearer).c_str());
        // Either argument is enough to attach a body: a content type alone sends an empty body of
        // that type, and a body alone goes out as application/json.
        if (!body.empty() || !contentType.empty()) {
            GBytes* bytes = g_bytes_new(body.data(), body.size());
            soup_message_set_request_body_from_bytes(
                message, contentType.empty() ? "application/json" : contentType.c_str(), bytes);
            g_bytes_unref(bytes);
        }
        return message;
    }

    // Each step checks that its resource exists, so this also works on a half-built object. The
    // session goes before the process, which means requests are aborted while the server is still
    // there.
    void stop() {
        if (session) {
            ContextGuard guard(context);
            soup_session_abort(session);
            g_clear_object(&session);
        }
        if (process) {
            g_subprocess_send_signal(process, SIGTERM);
            GError* error = nullptr;
            if (g_subprocess_wait(process, nullptr, &error)) {
                if (!g_subprocess_get_if_exited(process) || g_subprocess_get_exit_status(process) != 0)
                    ADD_FAILURE() << "quillhaven-standin did not end cleanly (wait status "
                                  << g_subprocess_get_status(process) << "); see its output above";
            } else {
                g_clear_error(&error);
            }
            g_clear_object(&process);
        }
        // Released after the process has ended: dropping the stream closes the pipe, and a child
        // still writing to its standard output would then meet SIGPIPE.
        g_clear_object(&output);
        if (context) {
            g_main_context_unref(context);
            context = nullptr;
        }
        if (!tempDir.empty()) removeTree(tempDir);
    }
};

StandinProcess::StandinProcess(std::vector<std::string> extraArgs) : impl_(std::make_unique<Impl>()) {
    GError* error = nullptr;
    gchar* dir = g_dir_make_tmp("quillhaven-standin-XXXXXX", &error);
    if (!dir) {
        std::string why = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot make a temporary folder: " + why);
    }
    impl_->tempDir = dir;
    g_free(dir);
    impl_->dbPath = impl_->tempDir + "/standin.db";

    // Port 0 lets the system choose a free port, so parallel test runs do not collide. The number
    // chosen is read back from the child's first line below.
    std::vector<std::string> args = {QUILLHAVEN_STANDIN_PATH, "--port", "0", "--db", impl_->dbPath};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<const char*> argv;
    // argv borrows the characters of args, so args must not change between here and the spawn.
    for (const auto& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);

    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
    g_subprocess_launcher_unsetenv(launcher, "QUILLHAVEN_STANDIN_DEMO_PASSWORD");
    // The setup function runs in the child between fork and exec, and the setting survives the
    // exec. Linux ties the signal to the thread that forked, so an object made on a short-lived
    // thread loses its child when that thread ends.
    g_subprocess_launcher_set_child_setup(launcher, dieWithParent, nullptr, nullptr);
    impl_->process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    if (!impl_->process) {
        std::string why = error->message;
        g_error_free(error);
        // The destructor does not run for an object whose constructor throws, so the folder has to
        // be removed here.
        impl_->stop();
        throw std::runtime_error("cannot start quillhaven-standin: " + why);
    }

    impl_->output = g_data_input_stream_new(g_subprocess_get_stdout_pipe(impl_->process));
    // Blocks until the child prints a line or closes its output. This is the only wait for
    // start-up; end of file and read errors both give null and are reported as an empty first
    // line.
    gchar* line = g_data_input_stream_read_line_utf8(impl_->output, nullptr, nullptr, &error);
    const std::string prefix = "listening on http://127.0.0.1:";
    const std::string text = line ? line : "";
    g_free(line);
    g_clear_error(&error);
    if (text.rfind(prefix, 0) != 0) {
        impl_->stop();
        throw std::runtime_error("quillhaven-standin did not start (first line: '" + text + "')");
    }
    impl_->port = static_cast<unsigned>(std::stoul(text.substr(prefix.size())));
    impl_->baseUrl = "http://127.0.0.1:" + std::to_string(impl_->port);

    impl_->context = g_main_context_new();
    // The session must be created under the private context, the same one that later requests and
    // stop() push.
    ContextGuard guard(impl_->context);
    // libsoup allows two connections per host by default, which would queue most of what getAll()
    // and postAll() send; this lets 32 requests be in flight together. The time-out is in seconds.
    impl_->session = soup_session_new_with_options("max-conns", 64, "max-conns-per-host", 32,
                                                   "timeout", 60, nullptr);
}

StandinProcess::~StandinProcess() { impl_->stop(); }

const std::string& StandinProcess::baseUrl() const { return impl_->baseUrl; }
unsigned StandinProcess::port() const { return impl_->port; }
const std::string& StandinProcess::databasePath() const { return impl_->dbPath; }
std::string StandinProcess::demoEmail() { return "demo@quillhaven.co.tz"; }
std::string StandinProcess::demoPassword() { return "quillhaven-demo"; }

// An exchange that fails is returned with status 0 and its error text; an invalid path still
// throws, from newMessage().
HttpResponse StandinProcess::request(const std::string& method, const std::string& path,
                                     const std::string& body, const std::string& contentType,
                                     const std::string& bearer) const {
    ContextGuard guard(impl_->context);
    SoupMessage* message = impl_->newMessage(method, path, body, contentType, bearer);
    GError* error = nullptr;
    GBytes* answer = soup_session_send_and_read(impl_->session, message, nullptr, &error);
    HttpResponse response = readAnswer(message, answer, error);
    if (answer) g_bytes_unref(answer);
    g_clear_error(&error);
    g_object_unref(message);
    return response;
}

HttpResponse StandinProcess::get(const std::string& path, const std::string& bearer) const {
    return request("GET", path, {}, {}, bearer);
}

HttpResponse StandinProcess::post(const std::string& path, const nlohmann::json& body,
                                  const std::string& bearer) const {
    return request("POST", path, body.dump(), "application/json", bearer);
}

namespace {

// Takes over one reference to each message and releases it once every answer is in. The result
// follows the order of `messages`, whatever order the answers arrive in.
std::vector<HttpResponse> sendAll(SoupSession* session, GMainContext* context, std::vector<SoupMessage*> messages) {
    struct Pending {
        SoupMessage* message = nullptr;
        HttpResponse response;
        bool done = false;
    };
    ContextGuard guard(context);
    // Sized once and never grown, because each callback holds a pointer to its element.
    std::vector<Pending> pending(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        pending[i].message = messages[i];
        soup_session_send_and_read_async(
            session, pending[i].message, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* item = static_cast<Pending*>(data);
                GError* error = nullptr;
                GBytes* answer = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
                item->response = readAnswer(item->message, answer, error);
                if (answer) g_bytes_unref(answer);
                g_clear_error(&error);
                item->done = true;
            },
            &pending[i]);
    }
    // Waiting for one item also dispatches the callbacks of the others, so later items are often
    // done before their turn comes.
    for (auto& item : pending)
        while (!item.done) g_main_context_iteration(context, TRUE);
    std::vector<HttpResponse> responses;
    for (auto& item : pending) {
        responses.push_back(std::move(item.response));
        g_object_unref(item.message);
    }
    return responses;
}

}  // namespace

std::vector<HttpResponse> StandinProcess::getAll(const std::vector<std::string>& paths,
                                                 const std::string& bearer) const {
    std::vector<SoupMessage*> messages;
    for (const auto& path : paths) messages.push_back(impl_->newMessage("GET", path, {}, {}, bearer));
    return sendAll(impl_->session, impl_->context, std::move(messages));
}

std::vector<HttpResponse> StandinProcess::postAll(const std::string& path, const std::vector<nlohmann::json>& bodies,
                                                  const std::string& bearer) const {
    std::vector<SoupMessage*> messages;
    for (const auto& body : bodies)
        messages.push_back(impl_->newMessage("POST", path, body.dump(), "application/json", bearer));
    return sendAll(impl_->session, impl_->context, std::move(messages));
}

std::string StandinProcess::exchangeRaw(const std::string& bytes) const {
    ContextGuard guard(impl_->context);
    GSocketClient* client = g_socket_client_new();
    GError* error = nullptr;
    GSocketConnection* connection =
        g_socket_client_connect_to_host(client, "127.0.0.1", static_cast<guint16>(impl_->port), nullptr, &error);
    g_object_unref(client);
    if (!connection) {
        std::string why = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot connect to the stand-in: " + why);
    }
    // A write cut short by the stand-in closing its side is fine: its answer is read below.
    g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), bytes.data(), bytes.size(),
                              nullptr, nullptr, nullptr);
    std::string answer;
    GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    char buffer[16384];
    gssize read = 0;
    while ((read = g_input_stream_read(input, buffer, sizeof buffer, nullptr, nullptr)) > 0)
        answer.append(buffer, static_cast<size_t>(read));
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
    return answer;
}

DemoSession StandinProcess::signInDemo() const {
    const auto answer = post("/api/auth/login", {{"identifier", demoEmail()}, {"password", demoPassword()}});
    if (!answer.ok()) throw std::runtime_error("demo sign-in failed: " + answer.body);
    return DemoSession{answer.json["data"].value("token", ""), answer.json["data"].value("refresh_token", "")};
}

namespace {
// Unwraps the "data" member of an accepted control answer; an accepted answer without one gives
// null.
nlohmann::json controlData(const HttpResponse& answer, const char* what) {
    if (!answer.ok()) throw std::runtime_error(std::string(what) + " refused: " + answer.body);
    return answer.json.value("data", nlohmann::json());
}
}  // namespace

void StandinProcess::addFault(const nlohmann::json& fault) const {
    controlData(post("/__standin/faults", fault), "fault");
}

void StandinProcess::resetFaults() const { controlData(post("/__standin/reset-faults"), "reset-faults"); }

int64_t StandinProcess::deliver(const nlohmann::json& message) const {
    return controlData(post("/__standin/deliver", message), "deliver").value("id", int64_t{0});
}

void StandinProcess::expireTokens() const { controlData(post("/__standin/expire-tokens"), "expire-tokens"); }

nlohmann::json StandinProcess::requests(const std::string& pathPrefix) const {
    // "/" is kept and other reserved characters are escaped: "/api/a b" becomes "/api/a%20b".
    gchar* escaped = g_uri_escape_string(pathPrefix.c_str(), "/", FALSE);
    const std::string path = std::string("/__standin/requests?path_prefix=") + escaped;
    g_free(escaped);
    return controlData(get(path), "requests");
}

void StandinProcess::resetRequests() const { controlData(post("/__standin/reset-requests"), "reset-requests"); }

nlohmann::json StandinProcess::outbox(const std::string& to) const {
    std::string path = "/__standin/outbox";
    if (!to.empty()) {
        // Nothing reserved is kept here, so "a+b@x" becomes "a%2Bb%40x"; a bare "+" could be read
        // as a space.
        gchar* escaped = g_uri_escape_string(to.c_str(), nullptr, FALSE);
        path += std::string("?to=") + escaped;
        g_free(escaped);
    }
    return controlData(get(path), "outbox");
}

}  // namespace quillhaven::testing
