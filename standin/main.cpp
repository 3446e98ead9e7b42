// quillhaven-standin: the Quillhaven service on loopback, for running and testing the client.
#include "account_billing.hpp"
#include "controls.hpp"
#include "deliver_command.hpp"
#include "developer.hpp"
#include "options.hpp"
#include "router.hpp"
#include "schema.hpp"
#include "seed.hpp"
#include "server.hpp"
#include "service.hpp"
#include "smtp_catcher.hpp"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

using namespace quillhaven::standin;

namespace {

gboolean quitLoop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_CONTINUE;
}

int runServer(const Options& options) {
    gchar* folder = g_path_get_dirname(options.dbPath.c_str());
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);

    Database db(options.dbPath);
    if (migrate(db) == 0) {
        seedDemoData(db, options);
        // Printing the demo sign-in is the point here: it is how a person finds out how to sign in.
        std::fprintf(stderr, "quillhaven-standin: new demo database %s\n  sign in as %s with password %s\n",
                     options.dbPath.c_str(), options.demoEmail.c_str(), options.demoPassword.c_str());
    }

    Accounts accounts(db, options);
    ServiceContext context{db, options, accounts};
    ControlState controls;
    // A bearer is a session's access token or one of the account's API keys.
    Router router([&accounts, &db](const std::string& token) {
        if (auto user = accounts.authenticate(token)) return user;
        return authenticateApiKey(db, token);
    });
    addAuthRoutes(router, context);
    addGoogleRoutes(router, context);
    addReceivingRoutes(router, context);
    addSendingRoutes(router, context);
    addDomainRoutes(router, context);
    addTempoRoutes(router, context);
    addAutomationRoutes(router, context);
    PublicSite site;
    AccountOutbox accountOutbox;
    addBillingRoutes(router, context, site);
    addAccountRoutes(router, context, site, accountOutbox);
    addAgentRoutes(router);
    DeveloperSite developerSite;
    WebhookDispatcher webhooks(db, options);
    addDeveloperRoutes(router, context, developerSite, webhooks);
    setArrivalObserver([&db, &options, &webhooks](int64_t messageId, int64_t addressId) {
        webhooks.messageArrived(messageId, addressId);
        sendSmsAlerts(db, options, messageId, addressId);
    });
    router.add("GET", "/api/health", Access::Public,
               [](Request&) { return success(Json{{"status", "ok"}}); });
    addControlRoutes(router, controls, db, accounts, options);

    Server server(router, controls);
    const unsigned port = server.listen(options.port);
    site.base = "http://127.0.0.1:" + std::to_string(port);
    SmtpCatcher smtp(db);
    developerSite.httpPort = port;
    developerSite.smtpPort = smtp.listen(options.smtpPort);
    std::fprintf(stderr, "quillhaven-standin: sandbox SMTP on %s:%u\n", developerSite.smtpHost.c_str(),
                 developerSite.smtpPort);
    // Handlers first: whoever reads the line below may stop us right away.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const guint interrupt = g_unix_signal_add(SIGINT, quitLoop, loop);
    const guint terminate = g_unix_signal_add(SIGTERM, quitLoop, loop);
    std::printf("listening on http://127.0.0.1:%u\n", port);
    std::fflush(stdout);
    g_main_loop_run(loop);
    g_source_remove(interrupt);
    g_source_remove(terminate);
    g_main_loop_unref(loop);
    setArrivalObserver({});
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc > 1 && std::strcmp(argv[1], "deliver") == 0)
            return runDeliverCommand(argc - 1, argv + 1);
        if (argc > 1 && std::strcmp(argv[1], "confirm-payment") == 0)
            return runConfirmPaymentCommand(argc - 1, argv + 1);
        Options options;
        int exitCode = 0;
        if (!parseServerOptions(argc, argv, options, exitCode)) return exitCode;
        return runServer(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillhaven-standin: %s\n", error.what());
        return 1;
    }
}
