#pragma once

// KeyringDaemon: a real gnome-keyring-daemon (the Secret Service only) on the test's private
// session bus, with a login keyring it creates and unlocks from a password on standard input,
// kept under the test's $XDG_DATA_HOME. Run the test binary under
// `dbus-run-session --config-file=tests/support/bare-session-bus.conf`, so that nothing else
// answers for the Secret Service and an unlock prompt has no prompter to show it (a refusal).
//
//   quillhaven::testing::KeyringDaemon keyring;
//   keyring.lookup("tz.co.quillhaven.Workspace", "quillhaven_token");

#include <optional>
#include <string>

namespace quillhaven::testing {

class KeyringDaemon {
public:
    KeyringDaemon();
    ~KeyringDaemon();  // stops the daemon; libsecret drops its connection to it
    KeyringDaemon(const KeyringDaemon&) = delete;
    KeyringDaemon& operator=(const KeyringDaemon&) = delete;

    // Locks every keyring, as a screen lock does: the next read asks the user to unlock.
    void lock();
    // The secret of the item of `schema` whose attribute "key" is `key` (blocking).
    std::optional<std::string> lookup(const std::string& schema, const std::string& key) const;
    // Writes an item as an earlier start of the client would have (blocking).
    void store(const std::string& schema, const std::string& key, const std::string& secret);

private:
    std::string home_;
    int pid_ = 0;
};

}  // namespace quillhaven::testing
