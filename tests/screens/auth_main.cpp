#include <giomm/init.h>
#include <glib.h>
#include <gtest/gtest.h>

#include "test_environment.hpp"
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "auth_fixture.hpp"
#include "run_loop.hpp"

namespace quillhaven::test {

namespace {

std::unique_ptr<quillhaven::testing::StandinProcess> theStandin;

// Started by the first test that needs it, stopped after the last test.
class StandinEnvironment : public ::testing::Environment {
public:
    void TearDown() override { theStandin.reset(); }
};

}  // namespace

quillhaven::testing::StandinProcess& standin() {
    if (!theStandin) theStandin = std::make_unique<quillhaven::testing::StandinProcess>();
    return *theStandin;
}

std::string closedBaseUrl() {
    // Bind a free port, then let it go: nothing listens there afterwards.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the system to pick a free one; getsockname then writes the chosen port
    // back into this structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

// Waits by running the main loop, which also lets a listener inside this same process answer. If
// the transfer fails, the finish call returns null and the result keeps its default values;
// callers see status 0.
Fetched fetch(const std::string& method, const std::string& url) {
    struct State {
        bool done = false;
        Fetched result;
        SoupMessage* message = nullptr;
    } state;
    SoupSession* session = soup_session_new();
    state.message = soup_message_new(method.c_str(), url.c_str());
    soup_session_send_and_read_async(
        session, state.message, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* s = static_cast<State*>(data);
            GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr);
            if (bytes) {
                s->result.status = soup_message_get_status(s->message);
                gsize size = 0;
                const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                // An empty body can come as a null pointer, which assign must not receive.
                s->result.body.assign(text ? text : "", size);
                g_bytes_unref(bytes);
            }
            s->done = true;
        },
        &state);
    runUntil([&] { return state.done; });
    g_object_unref(state.message);
    g_object_unref(session);
    return state.result;
}

std::string uniqueEmail() {
    // The process id separates runs and the counter separates calls within a run: process 4321
    // gets new.user.4321.1, then new.user.4321.2.
    static std::atomic<int> counter{0};
    return "new.user." + std::to_string(getpid()) + "." + std::to_string(++counter) + "@example.co.tz";
}

nlohmann::json requestsTo(const std::string& prefix) { return standin().requests(prefix)["requests"]; }

}  // namespace quillhaven::test

int main(int argc, char** argv) {
    // Built before Gio::init, so that what it sets is in place when the library starts, and named
    // so that it lives until main returns.
    const quillhaven::testing::PinnedEnvironment environment("auth-tests", "UTC");
    Gio::init();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new quillhaven::test::StandinEnvironment);
    return RUN_ALL_TESTS();
}
