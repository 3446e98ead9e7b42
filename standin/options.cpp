/*
 * Turns the server's command line and one environment variable into an Options value, and works
 * out the default database path. Values are layered: what the caller's Options already holds, then
 * the environment's demo password, then the flags. Flags are parsed into GLib-typed locals and
 * copied over only after the whole line has parsed and the ranges have been checked, so a refused
 * command line changes no more than the mail domain and the environment's password.
 */
#include "options.hpp"

#include <quillhaven/settings.hpp>

#include <glib.h>

#include <cstdio>

namespace quillhaven::standin {

std::string defaultDatabasePath() {
    // The null ends the variable argument list. The result belongs to the caller, so it is copied
    // into a std::string before being freed.
    gchar* path = g_build_filename(g_get_user_data_dir(), "quillhaven-standin", "standin.db", nullptr);
    std::string out(path);
    g_free(path);
    return out;
}

bool parseServerOptions(int argc, char** argv, Options& options, int& exitCode) {
    options.defaultMailDomain = settings::kDefaultMailDomain;
    // Read before the flags so that --demo-password wins over it. A variable that is set but empty
    // counts as unset.
    if (const char* password = g_getenv("QUILLHAVEN_STANDIN_DEMO_PASSWORD"); password && *password)
        options.demoPassword = password;

    // GOption writes through these pointers as gint or gint64, so the locals must have exactly
    // those types. Signed ports also let the range check see a -1, which would already be
    // 4294967295 in the unsigned field. Starting from the current option values means an absent
    // flag changes nothing.
    gint port = static_cast<gint>(options.port);
    gchar* dbPath = nullptr;
    gint64 accessTtl = options.accessTokenTtl;
    gint64 reuseGrace = options.refreshReuseGrace;
    gchar* demoPassword = nullptr;
    gchar* demoEmail = nullptr;
    gchar* dnsServer = nullptr;
    gint64 tempoTtl = options.tempoTtl;
    gint smtpPort = static_cast<gint>(options.smtpPort);
    gint webhookAttempts = options.webhookAttempts;
    gint64 webhookRetryMs = options.webhookRetryMs;
    gchar* googleClientId = nullptr;
    const GOptionEntry entries[] = {
        {"port", 0, 0, G_OPTION_ARG_INT, &port, "Loopback port to listen on (0: any free port)", "N"},
        {"db", 0, 0, G_OPTION_ARG_FILENAME, &dbPath, "SQLite database file (created and seeded when missing)", "PATH"},
        {"access-token-ttl", 0, 0, G_OPTION_ARG_INT64, &accessTtl, "Lifetime of access tokens in seconds (default 900)", "SECONDS"},
        {"refresh-reuse-grace", 0, 0, G_OPTION_ARG_INT64, &reuseGrace, "Seconds a rotated refresh token stays usable (default 0)", "SECONDS"},
        {"demo-password", 0, 0, G_OPTION_ARG_STRING, &demoPassword, "Password of the seeded demo account", "PASSWORD"},
        {"demo-email", 0, 0, G_OPTION_ARG_STRING, &demoEmail, "E-mail address of the seeded demo account", "EMAIL"},
        {"dns-server", 0, 0, G_OPTION_ARG_STRING, &dnsServer, "DNS server that domain checks ask (default: the system resolver)", "ADDRESS[:PORT]"},
        {"tempo-ttl", 0, 0, G_OPTION_ARG_INT64, &tempoTtl, "Lifetime of temporary inboxes in seconds (default 300)", "SECONDS"},
        {"smtp-port", 0, 0, G_OPTION_ARG_INT, &smtpPort, "Loopback port of the sandbox SMTP catcher (0: any free port)", "N"},
        {"webhook-attempts", 0, 0, G_OPTION_ARG_INT, &webhookAttempts, "Attempts per webhook delivery (default 4)", "N"},
        {"webhook-retry-ms", 0, 0, G_OPTION_ARG_INT64, &webhookRetryMs, "Wait before the first webhook retry, doubled for each later one (default 30000)", "MS"},
        {"google-client-id", 0, 0, G_OPTION_ARG_STRING, &googleClientId, "OAuth client id that Google sign-in accepts", "ID"},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
    };
    GOptionContext* context = g_option_context_new("[deliver ...] - stand-in for the Quillhaven service");
    g_option_context_add_main_entries(context, entries, nullptr);
    GError* error = nullptr;
    // Parsing removes the flags it recognises from the local argc and argv. Whatever remains
    // beyond argv[0] is a stray argument, which the argc test below refuses.
    const bool parsed = g_option_context_parse(context, &argc, &argv, &error);
    g_option_context_free(context);

    bool ok = parsed;
    if (!parsed) {
        std::fprintf(stderr, "quillhaven-standin: %s\n", error->message);
        g_error_free(error);
    } else if (argc > 1) {
        std::fprintf(stderr, "quillhaven-standin: unexpected argument '%s'\n", argv[1]);
        ok = false;
    } else if (port < 0 || port > 65535 || accessTtl < 1 || reuseGrace < 0 || tempoTtl < 1 || smtpPort < 0 ||
               smtpPort > 65535 || webhookAttempts < 1 || webhookAttempts > 10 || webhookRetryMs < 0) {
        std::fprintf(stderr, "quillhaven-standin: option value out of range\n");
        ok = false;
    } else {
        options.port = static_cast<unsigned>(port);
        options.dbPath = dbPath ? dbPath : defaultDatabasePath();
        options.accessTokenTtl = accessTtl;
        options.refreshReuseGrace = reuseGrace;
        options.tempoTtl = tempoTtl;
        if (demoPassword && *demoPassword) options.demoPassword = demoPassword;
        if (demoEmail && *demoEmail) options.demoEmail = demoEmail;
        // An empty address is accepted here, unlike the empty strings around it, because empty
        // selects the system resolver.
        if (dnsServer) options.dnsServer = dnsServer;
        options.smtpPort = static_cast<unsigned>(smtpPort);
        options.webhookAttempts = webhookAttempts;
        options.webhookRetryMs = webhookRetryMs;
        if (googleClientId && *googleClientId) options.googleClientId = googleClientId;
    }
    // Reached on success and failure alike. Flags that were not given are still null, which g_free
    // accepts, and the std::string fields hold their own copies.
    g_free(dbPath);
    g_free(demoPassword);
    g_free(demoEmail);
    g_free(dnsServer);
    g_free(googleClientId);
    // 2 marks a bad command line, apart from the 1 that main returns for an exception.
    exitCode = ok ? 0 : 2;
    return ok;
}

}  // namespace quillhaven::standin
