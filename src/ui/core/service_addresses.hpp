#pragma once

#include <string>

namespace quillhaven {

// Where the client finds the service: the API, the help agent and the DNS server the Domains
// screen asks. These are the build's settings; the product's entry point offers no way to change
// them (no option, no environment variable). Only the end-to-end tests' own entry point, a
// separate program that is never installed, points them at a stand-in on a free port, before the
// application starts.
struct ServiceAddresses {
    std::string apiBaseUrl;
    std::string agentEndpoint;
    std::string dnsServer;
};

const ServiceAddresses& serviceAddresses();
void replaceServiceAddresses(ServiceAddresses addresses);

}  // namespace quillhaven
