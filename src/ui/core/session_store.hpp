#pragma once
// Where the two session tokens live.
//
// On a desktop with a Secret Service (GNOME Keyring, KWallet, KeePassXC …) they are kept in the
// user's keyring, as two items of a schema named after the application id; the state file then
// never holds them. Without one they stay in the state file (mode 0600) and the account menu says
// so once per start.
//
// The tokens are read often (before every request) and must never make the window wait, so the
// store keeps them in memory: `open()` loads them once at start, and every change is written to
// the keyring in the background, one write at a time, the newest state last. Tokens found in the
// state file at start move into the keyring and leave the file.
//
// A locked keyring makes the desktop ask the user to unlock it. When the user refuses, the store
// holds no session, `takeRefusal()` hands the sign-in screen its message once, and
// `signalRefused()` tells the API client to show the sign-in screen.

#include <sigc++/signal.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ui/core/i18n.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

class KeyValueStore;

class SessionStore {
public:
    static constexpr const char* kUnencryptedNotice = N_("Sign-in is stored unencrypted on this computer");
    static constexpr const char* kRefusedText =
        N_("Your keyring stayed locked, so Quillhaven cannot keep you signed in. Sign in again and unlock the keyring "
           "when the desktop asks.");

    enum class Backend {
        Opening,       // the keyring is being asked; no tokens yet
        Keyring,       // the desktop's Secret Service
        FileFallback,  // no Secret Service answered: the state file, with the notice
        File,          // the state file by choice (tests, tools); no notice
    };

    // Tokens in the state file only.
    explicit SessionStore(KeyValueStore& file);
    // Tokens in the keyring under the schema `schemaName` (the application id) once open() has
    // found a Secret Service; in the state file otherwise.
    SessionStore(KeyValueStore& file, std::string schemaName);
    ~SessionStore();
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    // Asks for the Secret Service and loads the tokens; never throws. A store made for the state
    // file only is open from the start.
    void open();
    bool isOpen() const noexcept { return backend_ != Backend::Opening; }
    // Resumes once the store is open (at once when it already is).
    Task<void> opened();
    Backend backend() const noexcept { return backend_; }

    std::optional<std::string> get(const std::string& key) const;
    // In the state file these throw StoreError when it cannot be written (memory then stays as it
    // was); in the keyring they take effect at once and are written behind.
    void set(const std::string& key, const std::string& value);
    void remove(const std::string& key);

    // Keyring writes still on their way (tests wait for them).
    bool writing() const noexcept { return writing_; }

    // The account menu's notice, due once per start while the tokens live unencrypted.
    bool unencryptedNoticeDue() const noexcept { return backend_ == Backend::FileFallback && !noticeSeen_; }
    void unencryptedNoticeSeen() { noticeSeen_ = true; }

    // The refused unlock's message, handed out once.
    std::optional<std::string> takeRefusal() { return std::exchange(refusal_, std::nullopt); }
    sigc::signal<void()>& signalRefused() { return refused_; }

private:
    struct Schema;
    Task<void> load();
    Task<void> flush();
    void writeNow();  // blocking; only when the program ends
    void scheduleFlush();
    void fallBackToFile();
    void refuse();
    void finishOpening(Backend backend);

    KeyValueStore& file_;
    std::unique_ptr<Schema> schema_;
    Backend backend_;
    std::map<std::string, std::string> values_;  // the session while the keyring holds it
    bool started_ = false;
    bool dirty_ = false;  // values_ differ from what the keyring was last given
    bool migrateFromFile_ = false;
    bool writing_ = false;
    bool noticeSeen_ = false;
    std::optional<std::string> refusal_;
    sigc::signal<void()> refused_;
    std::shared_ptr<SharedOutcome<bool>> opening_;
    TaskScope scope_;
};

}  // namespace quillhaven
