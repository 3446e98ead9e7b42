/*
 * Starts a gnome-keyring-daemon in folders of its own and gives the test direct access to what it
 * holds. The constructor refuses a bus that already has a Secret Service, passes the password
 * through a pipe and returns once the service's name is on the bus. lookup() and store() go
 * through libsecret, while lock() calls the service over D-Bus. The destructor ends the daemon and
 * waits for the name to disappear, so that another KeyringDaemon can follow in the same process.
 */
#include "keyring_daemon.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "run_loop.hpp"

namespace quillhaven::testing {

namespace {

constexpr const char* kPassword = "keyring-test-password";

// Set in the child before exec, so the daemon is told to end even if the test dies without running
// the destructor.
void dieWithParent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }

// The caller owns one reference to the shared connection and must release it.
GDBusConnection* sessionBus() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("no session bus: " + message);
    }
    return bus;
}

// Asks the bus itself who owns the name. A call to the Secret Service could make the bus start
// one, and the question would then change its own answer. A failed call counts as not owned.
bool secretServiceOnBus() {
    GDBusConnection* bus = sessionBus();
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    g_object_unref(bus);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned;
}

SecretSchema* schemaNamed(const std::string& name) {
    return secret_schema_new(name.c_str(), SECRET_SCHEMA_NONE, "key", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
}

}  // namespace

KeyringDaemon::KeyringDaemon() {
    if (secretServiceOnBus()) throw std::runtime_error("another Secret Service is already on this bus");
    // Its own folders: each daemon starts with a new, empty login keyring.
    home_ = test::temporaryFolder("quillhaven-keyring");
    const std::string& home = home_;
    // A copy of the environment, so the changed folders reach the daemon alone and the test
    // process keeps its own variables.
    gchar** env = g_get_environ();
    for (const char* variable : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const std::string folder = home + "/" + variable;
        g_mkdir_with_parents(folder.c_str(), 0700);
        // The call takes over the old array and may move it, so its result has to replace env.
        env = g_environ_setenv(env, variable, folder.c_str(), TRUE);
    }
    const char* argv[] = {"/usr/bin/gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets", nullptr};
    GPid pid = 0;
    gint input = -1;
    GError* error = nullptr;
    const gboolean started = g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), env, G_SPAWN_DO_NOT_REAP_CHILD,
                                                      dieWithParent, nullptr, &pid, &input, nullptr, nullptr, &error);
    g_strfreev(env);
    if (!started) {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot start gnome-keyring-daemon: " + message);
    }
    pid_ = pid;
    // The password that creates and unlocks the login keyring, then end of input.
    const ssize_t written = write(input, kPassword, std::strlen(kPassword));
    // The daemon reads the password up to end of input, so it would go on waiting if this end of
    // the pipe stayed open.
    close(input);
    if (written < 0) throw std::runtime_error("cannot hand gnome-keyring-daemon its password");
    // Up to 1000 rounds of 10 ms, about ten seconds. An exit in that time is noticed at once
    // instead of being waited out.
    for (int i = 0; i < 1000 && !secretServiceOnBus(); ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid() has reaped the child, so its number no longer belongs to this object.
            pid_ = 0;
            throw std::runtime_error("gnome-keyring-daemon stopped at start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!secretServiceOnBus()) throw std::runtime_error("gnome-keyring-daemon did not come onto the bus");
}

KeyringDaemon::~KeyringDaemon() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    // libsecret keeps one service object per process; the next test must meet its own daemon.
    secret_service_disconnect();
    // The constructor throws while the name is still owned, so a daemon built right after this one
    // depends on the wait.
    test::runUntil([] { return !secretServiceOnBus(); }, 5000);
    // With an error code, remove_all() reports a failed removal there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

void KeyringDaemon::lock() {
    GDBusConnection* bus = sessionBus();
    GError* error = nullptr;
    // The "^ao" format takes a null-terminated array of object paths; here it holds the login
    // keyring alone.
    const char* collections[] = {"/org/freedesktop/secrets/collection/login", nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
        g_variant_new("(^ao)", collections), G_VARIANT_TYPE("(aoo)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot lock the keyring: " + message);
    }
    g_variant_unref(reply);
}

// An item that doesn't exist gives nullopt, while a failed call throws, so a test can tell the two
// apart.
std::optional<std::string> KeyringDaemon::lookup(const std::string& schema, const std::string& key) const {
    SecretSchema* s = schemaNamed(schema);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(s, nullptr, &error, "key", key.c_str(), nullptr);
    secret_schema_unref(s);
    if (error) {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("keyring lookup failed: " + message);
    }
    if (!secret) return std::nullopt;
    std::string out(secret);
    // Memory from libsecret needs its own free function, which also wipes it; the returned string
    // is an ordinary copy.
    secret_password_free(secret);
    return out;
}

// The key serves both as the item's label and as the attribute that lookup() matches. Storing
// again under the same schema and key updates the item instead of adding a second one.
void KeyringDaemon::store(const std::string& schema, const std::string& key, const std::string& secret) {
    SecretSchema* s = schemaNamed(schema);
    GError* error = nullptr;
    secret_password_store_sync(s, SECRET_COLLECTION_DEFAULT, key.c_str(), secret.c_str(), nullptr, &error, "key",
                               key.c_str(), nullptr);
    secret_schema_unref(s);
    if (error) {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("keyring store failed: " + message);
    }
}

}  // namespace quillhaven::testing
