// quillhaven-e2e: the client as the end-to-end journeys run it. It is the product's host with one
// difference: the service addresses come from QUILLHAVEN_E2E_SERVICE ("http://127.0.0.1:<port>",
// the journey's own stand-in) and QUILLHAVEN_E2E_DNS ("127.0.0.1:<port>", its dnsmasq), so the
// journeys run beside a demo on the built-in address. Only loopback addresses are taken.
#include <glib.h>

#include <cstdio>
#include <regex>
#include <string>

#include "host/application.hpp"
#include "ui/core/service_addresses.hpp"

namespace {

bool isLoopback(const std::string& value, const std::regex& form) { return std::regex_match(value, form); }

}  // namespace

int main() {
    using namespace quillhaven;
    ServiceAddresses addresses = serviceAddresses();
    if (const char* service = g_getenv("QUILLHAVEN_E2E_SERVICE")) {
        if (!isLoopback(service, std::regex(R"(http://127\.0\.0\.1:[0-9]{1,5})"))) {
            std::fprintf(stderr, "quillhaven-e2e: QUILLHAVEN_E2E_SERVICE must be http://127.0.0.1:<port>\n");
            return 2;
        }
        addresses.apiBaseUrl = service;
        addresses.agentEndpoint = std::string(service) + "/chat";
    }
    if (const char* dns = g_getenv("QUILLHAVEN_E2E_DNS")) {
        if (!isLoopback(dns, std::regex(R"(127\.0\.0\.1:[0-9]{1,5})"))) {
            std::fprintf(stderr, "quillhaven-e2e: QUILLHAVEN_E2E_DNS must be 127.0.0.1:<port>\n");
            return 2;
        }
        addresses.dnsServer = dns;
    }
    replaceServiceAddresses(addresses);
    // The same program name as the product: the accessibility bus, the window class and the
    // desktop see "quillhaven".
    g_set_prgname("quillhaven");
    return host::runApplication();
}
