// quillhaven-standin: the Quillhaven service on loopback, for running and testing the client.
#include "account_billing.hpp"
#include "deliver_command.hpp"
#include "options.hpp"
#include "schema.hpp"
#include "seed.hpp"
#include "server.hpp"
#include "smtp_catcher.hpp"
#include "standin_service.hpp"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

using namespace quillhaven::standin;

namespace {

// GLib runs this from the main loop, not inside the signal handler itself, so it may call GLib
// freely. Returning G_SOURCE_CONTINUE keeps the source attached, which is why runServer can still
// remove it by id after the loop ends.
gboolean quitLoop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_CONTINUE;
}

int runServer(const Options& options) {
    // A bare file name such as "standin.db" gives ".", so the call below gets a real folder either
    // way; 0700 keeps newly made folders to their owner.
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

    StandinService service(db, options);
    Server server(service.router(), service.controls());
    // The requested port may be 0, so everything after this uses the port that listen returned.
    const unsigned port = server.listen(options.port);
    service.setListening(port);
    SmtpCatcher smtp(db);
    service.setSmtpPort(smtp.listen(options.smtpPort));
    std::fprintf(stderr, "quillhaven-standin: sandbox SMTP on %s:%u\n", service.developerSite().smtpHost.c_str(),
                 service.developerSite().smtpPort);
    // Handlers first: whoever reads the line below may stop us right away.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const guint interrupt = g_unix_signal_add(SIGINT, quitLoop, loop);
    const guint terminate = g_unix_signal_add(SIGTERM, quitLoop, loop);
    std::printf("listening on http://127.0.0.1:%u\n", port);
    // Stdout into a pipe is block-buffered; without the flush a parent process waiting for this
    // line would not get it while the loop runs.
    std::fflush(stdout);
    g_main_loop_run(loop);
    // Both signal sources hold the bare loop pointer, so they go before the loop is released.
    g_source_remove(interrupt);
    g_source_remove(terminate);
    g_main_loop_unref(loop);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Subcommands are picked out before option parsing, which refuses positional arguments.
        // The shifted argv makes the subcommand's name its argv[0].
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
