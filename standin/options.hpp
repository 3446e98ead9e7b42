#pragma once

#include <cstdint>
#include <string>

namespace quillhaven::standin {

struct Options {
    unsigned port = 8787;
    std::string dbPath;  // empty: $XDG_DATA_HOME/quillhaven-standin/standin.db
    int64_t accessTokenTtl = 900;
    int64_t refreshTokenTtl = 30 * 24 * 3600;
    // How long a rotated refresh token may still be exchanged (for clients whose concurrent
    // calls all refresh at once). 0: a used refresh token is refused at once.
    int64_t refreshReuseGrace = 0;
    int64_t verificationTokenTtl = 24 * 3600;
    std::string demoEmail = "demo@quillhaven.co.tz";
    // The well-known sign-in of the demo account; QUILLHAVEN_STANDIN_DEMO_PASSWORD overrides it.
    std::string demoPassword = "quillhaven-demo";
    std::string defaultMailDomain;
    // The OAuth client id the stand-in's Google provider serves and /api/auth/google accepts.
    std::string googleClientId = "quillhaven-demo.apps.googleusercontent.com";
    // Where DNS checks of domains look records up: "address[:port]"; empty is the system resolver.
    std::string dnsServer;
    // How long a temporary inbox lives, in seconds (tests shorten it).
    int64_t tempoTtl = 300;
    // The sandbox SMTP catcher's loopback port (0: any free port; the service reports it).
    unsigned smtpPort = 0;
    // Webhook deliveries: how many attempts in all, and the wait before the first retry (doubled
    // for each later one).
    int webhookAttempts = 4;
    int64_t webhookRetryMs = 30000;
};

// Parses the server's options. On --help or a bad option prints to stdout/stderr and returns
// false with `exitCode` set.
bool parseServerOptions(int argc, char** argv, Options& options, int& exitCode);

std::string defaultDatabasePath();

}  // namespace quillhaven::standin
