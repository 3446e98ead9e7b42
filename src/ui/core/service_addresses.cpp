/*
 * Keeps one process-wide set of addresses, built from the settings on first use; a replacement
 * assigns into that object, so references handed out earlier show the new values.
 */
#include "ui/core/service_addresses.hpp"

#include <quillhaven/settings.hpp>

namespace quillhaven {

namespace {

ServiceAddresses& current() {
    static ServiceAddresses addresses{settings::kApiBaseUrl, settings::kAgentEndpoint, settings::kDnsServer};
    return addresses;
}

}  // namespace

const ServiceAddresses& serviceAddresses() { return current(); }

void replaceServiceAddresses(ServiceAddresses addresses) { current() = std::move(addresses); }

}  // namespace quillhaven
