#pragma once

#include "account_billing.hpp"
#include "controls.hpp"
#include "developer.hpp"
#include "router.hpp"
#include "service.hpp"

namespace quillhaven::standin {

// Everything that answers requests, wired over one open, migrated database: the program runs it
// behind the HTTP server, the fuzzer calls its router directly.
class StandinService {
public:
    StandinService(Database& db, const Options& options);
    ~StandinService();
    StandinService(const StandinService&) = delete;
    StandinService& operator=(const StandinService&) = delete;

    Router& router() { return router_; }
    ControlState& controls() { return controls_; }
    Accounts& accounts() { return accounts_; }
    // Where a browser reaches the service, once it listens; webhooks may not point back at it.
    void setListening(unsigned port) {
        site_.base = "http://127.0.0.1:" + std::to_string(port);
        developerSite_.httpPort = port;
    }
    // Where the sandbox SMTP catcher listens, once it does.
    void setSmtpPort(unsigned port) { developerSite_.smtpPort = port; }
    const DeveloperSite& developerSite() const { return developerSite_; }

private:
    Accounts accounts_;
    ServiceContext context_;
    ControlState controls_;
    Router router_;
    PublicSite site_;
    AccountOutbox accountOutbox_;
    DeveloperSite developerSite_;
    WebhookDispatcher webhooks_;
};

}  // namespace quillhaven::standin
