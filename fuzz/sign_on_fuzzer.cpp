// The sign-on listener as a browser (or anything else on this computer) reaches it: any bytes on
// its loopback port. "@STATE@" in the input stands for the listener's secret state, so the fuzzer
// also reaches the accepted path. Whatever arrives, the listener answers or closes, and a route it
// hands over parses.
#include <gio/gio.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/auth/sso_listener.hpp"
#include "ui/core/router.hpp"

using namespace quillhaven;

namespace {

struct Fixture {
    Router router{"/pages/auth/login"};
    std::string returnAddress;
    HeronSignOn signOn{"http://127.0.0.1:9", router, [this](const std::string& address) { returnAddress = address; }};
};

std::string currentState(const std::string& signOnAddress) {
    const std::string decoded = percentDecode(signOnAddress);
    const auto at = decoded.find("state=");
    return at == std::string::npos ? std::string() : decoded.substr(at + 6, 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* fixture = new Fixture;
    if (!fixture->signOn.listening()) fixture->signOn.begin();
    const std::string state = currentState(fixture->returnAddress);

    std::string request(reinterpret_cast<const char*>(data), size);
    for (auto at = request.find("@STATE@"); at != std::string::npos; at = request.find("@STATE@", at + state.size()))
        request.replace(at, 7, state);

    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(fixture->signOn.port()));
    const bool connected = g_socket_connect(socket, address, nullptr, nullptr);
    g_object_unref(address);
    g_object_unref(loopback);
    if (connected) {
        g_socket_set_blocking(socket, FALSE);
        g_socket_send(socket, request.data(), request.size(), nullptr, nullptr);
        g_socket_shutdown(socket, FALSE, TRUE, nullptr);
        // The listener runs on this thread's main context: turn it until the listener has closed
        // the connection or has nothing left to do (it waits for more of a request, or for the
        // next one on a kept-alive connection).
        char buffer[4096];
        const gint64 until = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
        while (g_get_monotonic_time() < until) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            GError* error = nullptr;
            const gssize got = g_socket_receive(socket, buffer, sizeof buffer, nullptr, &error);
            const bool wouldBlock = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            g_clear_error(&error);
            if (got == 0 || (got < 0 && !wouldBlock)) break;
            if (got < 0 && !g_main_context_pending(nullptr)) break;
        }
    }
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
    // Deliver an accepted route, as the window would.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    (void)Route::parse(fixture->router.current().str());
    return 0;
}
