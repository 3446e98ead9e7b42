#pragma once

#include "account_billing.hpp"
#include "controls.hpp"
#include "router.hpp"
#include "service.hpp"

namespace quillhaven::standin {

// Everything that answers requests, wired over one open, migrated database: the program runs it
// behind the HTTP server, the fuzzer calls its router directly.
class StandinService {
public:
    StandinService(Database& db, const Options& options);
    StandinService(const StandinService&) = delete;
    StandinService& operator=(const StandinService&) = delete;

    Router& router() { return router_; }
    ControlState& controls() { return controls_; }
    Accounts& accounts() { return accounts_; }
    // Where a browser reaches the service ("http://127.0.0.1:<port>"), once it listens.
    void setPublicBase(std::string base) { site_.base = std::move(base); }

private:
    Accounts accounts_;
    ServiceContext context_;
    ControlState controls_;
    Router router_;
    PublicSite site_;
    AccountOutbox accountOutbox_;
};

}  // namespace quillhaven::standin
