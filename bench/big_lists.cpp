// The workspace window (frame, notification centre and Inbox) against a service whose every list
// answer is about 100 MB: the address and domain lists padded with a field the client ignores,
// each message list five messages of 20 MB bodies. Prints the longest main-loop stall from the
// window's mapping over a stretch in which the first notification poll and the Inbox's first
// page finish, the memory held afterwards, and the peak.
//   tests/support/private-display -- build/bench/bench_big_lists [megabytes per answer [seconds]]
// The service runs in a child process, so its own work never counts as a stall of the window.

#include <glib.h>
#include <gtkmm/main.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "client_under_test.hpp"
#include "host/main_window.hpp"
#include "host/screens.hpp"
#include "inbox_common.hpp"
#include "test_environment.hpp"
#include "ui/common/theme_css.hpp"
#include "window_common.hpp"

namespace {

using nlohmann::json;

struct Answers {
    std::string addresses, domains, messages;
};

std::string envelope(const json& data, std::size_t total) {
    json body{{"success", true}, {"data", data}};
    body["pagination"] = {{"page", 1}, {"per_page", data.size()}, {"total", total}, {"total_pages", 1}};
    return body.dump();
}

Answers buildAnswers(std::size_t bytes) {
    Answers a;
    json addresses = json::array(), domains = json::array();
    const std::string padding(bytes / 3, 'p');
    for (int id = 1; id <= 3; ++id) {
        addresses.push_back(
            {{"id", id}, {"local_part", "box" + std::to_string(id)}, {"domain_id", 1}, {"notes", padding}});
        domains.push_back({{"id", id}, {"domain", "kilima" + std::to_string(id) + ".co.tz"}, {"notes", padding}});
    }
    a.addresses = envelope(addresses, 3);
    a.domains = envelope(domains, 3);
    json messages = json::array();
    for (int i = 0; i < 5; ++i) {
        std::string body;
        body.reserve(bytes / 5);
        const char* piece = i % 2 ? "<p>Habari, hii ni barua <b>ndefu</b> sana kuhusu kahawa ya Kilima.</p>\n"
                                  : "Habari, hii ni barua ndefu sana kuhusu kahawa ya Kilima.\n";
        while (body.size() < bytes / 5) body += piece;
        messages.push_back({{"id", 100 + i},
                            {"from_addr", "juma@arushahotels.co.tz"},
                            {"subject", "Order KC-" + std::to_string(2400 + i)},
                            {i % 2 ? "html_body" : "text_body", std::move(body)},
                            {"received_at", "2026-03-0" + std::to_string(1 + i) + "T08:00:00Z"},
                            {"is_read", false}});
    }
    a.messages = envelope(messages, 5);
    return a;
}

void serve(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
    const auto* answers = static_cast<const Answers*>(data);
    const std::string p = path;
    const std::string* body = nullptr;
    static const std::string empty = R"({"success":true,"data":[]})";
    if (p == "/api/inbound/addresses")
        body = &answers->addresses;
    else if (p == "/api/inbound/domains")
        body = &answers->domains;
    else if (p == "/api/inbound/messages")
        body = &answers->messages;
    else if (p == "/api/auth/me")
        body = nullptr;
    if (!body) body = &empty;
    soup_server_message_set_status(msg, 200, nullptr);
    soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_STATIC, body->data(), body->size());
}

// Starts the service in a child process; returns its pid and writes its port.
pid_t startService(std::size_t bytes, unsigned& port) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        static Answers answers = buildAnswers(bytes);
        SoupServer* server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(server, nullptr, &serve, &answers, nullptr);
        if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr)) _exit(1);
        GSList* uris = soup_server_get_uris(server);
        const unsigned p = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
        if (write(fds[1], &p, sizeof p) != sizeof p) _exit(1);
        close(fds[1]);
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(loop);
        _exit(0);
    }
    close(fds[1]);
    if (read(fds[0], &port, sizeof port) != sizeof port) std::abort();
    close(fds[0]);
    return child;
}

long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    unsigned port = 0;
    const pid_t service = startService(megabytes << 20, port);

    const quillhaven::testing::PinnedEnvironment environment("bench-big-lists");
    Gtk::Main kit(argc, argv);
    bench::installBaseStyles();

    quillhaven::testing::ClientUnderTest client("/apps/mail", "http://127.0.0.1:" + std::to_string(port));
    client.signIn("bench");
    quillhaven::ui::ThemeCss theme(client.preferences);
    {
        quillhaven::host::MainWindow window(client.context, &quillhaven::host::makeScreen);
        window.show();
        while (!window.get_mapped()) g_main_context_iteration(nullptr, TRUE);

        bench::StallMeter meter;
        // The first notification poll and the Inbox's first page both finish well within this on
        // loopback; the next poll is a minute away.
        const auto until = bench::Clock::now() + std::chrono::seconds(seconds);
        while (bench::Clock::now() < until) g_main_context_iteration(nullptr, TRUE);
        std::printf(
            "big lists (%zu MB per answer): longest main-loop stall %.0f ms over %d s; memory held %ld MB, "
            "peak %ld MB\n",
            megabytes, meter.worst, seconds, statusKb("VmRSS:") / 1024, statusKb("VmHWM:") / 1024);
    }
    kill(service, SIGTERM);
    waitpid(service, nullptr, 0);
    return 0;
}
