// The session tokens in a real gnome-keyring-daemon on the test's private bus, and on a bus
// without any Secret Service.

#include "ui/core/session_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "keyring_daemon.hpp"
#include "run_loop.hpp"
#include "ui/auth/login_model.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/app_context.hpp"
#include "ui/core/events.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/preferences.hpp"
#include "ui/core/router.hpp"

namespace quillhaven::test {
namespace {

using testing::KeyringDaemon;
using Backend = SessionStore::Backend;

constexpr const char* kSchema = "tz.co.quillhaven.Workspace.Test";

// One start of the client: the state file, the session store on it, opened.
struct Start {
    explicit Start(const std::string& file) : state(file), sessions(state, kSchema) {
        sessions.open();
        EXPECT_TRUE(runUntil([this] { return sessions.isOpen(); }));
    }
    // Lets the keyring writes behind the last change finish.
    void settle() {
        EXPECT_TRUE(runUntil([this] { return !sessions.writing(); }));
    }

    KeyValueStore state;
    SessionStore sessions;
};

class SessionStoreTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = temporaryFolder("quillhaven-sessions"); }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string file() const { return folder_ + "/state.json"; }
    // What the state file holds, read afresh as the next start would.
    std::optional<std::string> inFile(const char* key) const { return KeyValueStore(file()).get(key); }

    std::string folder_;
};

TEST_F(SessionStoreTest, KeyringKeepsTheTokensAndTheFileNeverSeesThem) {
    KeyringDaemon keyring;
    {
        Start start(file());
        EXPECT_EQ(start.sessions.backend(), Backend::Keyring);
        EXPECT_FALSE(start.sessions.unencryptedNoticeDue());
        start.sessions.set(kTokenKey, "access-1");
        start.sessions.set(kRefreshTokenKey, "refresh-1");
        EXPECT_EQ(start.sessions.get(kTokenKey), "access-1");  // at once, before the keyring has it
        start.sessions.set(kTokenKey, "access-2");             // a renewal while the first write runs
        start.settle();
    }
    EXPECT_EQ(keyring.lookup(kSchema, kTokenKey), "access-2");
    EXPECT_EQ(keyring.lookup(kSchema, kRefreshTokenKey), "refresh-1");
    EXPECT_EQ(inFile(kTokenKey), std::nullopt);
    EXPECT_EQ(inFile(kRefreshTokenKey), std::nullopt);

    // The next start reads them back; signing out removes them.
    {
        Start start(file());
        EXPECT_EQ(start.sessions.get(kTokenKey), "access-2");
        EXPECT_EQ(start.sessions.get(kRefreshTokenKey), "refresh-1");
        start.sessions.remove(kTokenKey);
        start.sessions.remove(kRefreshTokenKey);
        EXPECT_EQ(start.sessions.get(kTokenKey), std::nullopt);
        start.settle();
    }
    EXPECT_EQ(keyring.lookup(kSchema, kTokenKey), std::nullopt);
    EXPECT_EQ(keyring.lookup(kSchema, kRefreshTokenKey), std::nullopt);
    Start after(file());
    EXPECT_EQ(after.sessions.get(kTokenKey), std::nullopt);
}

TEST_F(SessionStoreTest, TokensInTheFileMoveIntoTheKeyring) {
    KeyringDaemon keyring;
    // An older start with a keyring left a refresh token there; a later one without a keyring
    // signed in again, with an access token only.
    keyring.store(kSchema, kRefreshTokenKey, "stale-refresh");
    {
        KeyValueStore state(file());
        state.set(kTokenKey, "from-file");
        state.set("theme", "dark");
    }
    {
        Start start(file());
        EXPECT_EQ(start.sessions.backend(), Backend::Keyring);
        EXPECT_EQ(start.sessions.get(kTokenKey), "from-file");
        EXPECT_EQ(start.sessions.get(kRefreshTokenKey), std::nullopt);
        start.settle();
    }
    EXPECT_EQ(keyring.lookup(kSchema, kTokenKey), "from-file");
    EXPECT_EQ(keyring.lookup(kSchema, kRefreshTokenKey), std::nullopt);
    EXPECT_EQ(inFile(kTokenKey), std::nullopt);
    EXPECT_EQ(inFile("theme"), "dark");  // the preferences stay where they are
}

TEST_F(SessionStoreTest, LockedKeyringThatStaysLockedKeepsTheUserSignedOut) {
    KeyringDaemon keyring;
    keyring.store(kSchema, kTokenKey, "locked-away");
    keyring.lock();

    // Nothing on this bus can show the unlock prompt: the desktop's answer is a refusal.
    KeyValueStore state(file());
    SessionStore sessions(state, kSchema);
    Router router("/");
    ApiClient api("http://127.0.0.1:9", sessions, &router);
    EventBus events;
    Preferences preferences(state);
    AppContext context{api, router, state, events, preferences};
    sessions.open();
    ASSERT_TRUE(runUntil([&] { return sessions.isOpen(); }));
    EXPECT_EQ(sessions.backend(), Backend::Keyring);
    EXPECT_EQ(api.getToken(), std::nullopt);

    // The sign-in screen says why, once.
    router.replace("/pages/auth/login");
    {
        LoginModel login(context, "");
        EXPECT_EQ(login.errorText(), SessionStore::kRefusedText);
    }
    EXPECT_EQ(LoginModel(context, "").errorText(), "");

    // Signing in again while the keyring stays locked: the session is not kept, and the window
    // goes back to sign in with the message.
    int refusals = 0;
    sessions.signalRefused().connect([&] { ++refusals; });
    router.replace("/apps/mail");
    api.storeSession(nlohmann::json{{"token", "new-access"}, {"refresh_token", "new-refresh"}});
    ASSERT_TRUE(runUntil([&] { return refusals > 0; }));
    EXPECT_EQ(api.getToken(), std::nullopt);
    EXPECT_EQ(router.current().path, "/pages/auth/login");
    EXPECT_EQ(sessions.takeRefusal(), SessionStore::kRefusedText);
    EXPECT_EQ(inFile(kTokenKey), std::nullopt);
}

TEST_F(SessionStoreTest, WithoutASecretServiceTheFileKeepsTheTokensAndTheMenuSaysSo) {
    {
        Start start(file());
        EXPECT_EQ(start.sessions.backend(), Backend::FileFallback);
        EXPECT_TRUE(start.sessions.unencryptedNoticeDue());
        start.sessions.unencryptedNoticeSeen();
        EXPECT_FALSE(start.sessions.unencryptedNoticeDue());  // once per start
        start.sessions.set(kTokenKey, "plain");
        start.sessions.set(kRefreshTokenKey, "plain-refresh");
        EXPECT_EQ(start.sessions.get(kTokenKey), "plain");
    }
    EXPECT_EQ(inFile(kTokenKey), "plain");
    EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    {
        Start start(file());
        EXPECT_TRUE(start.sessions.unencryptedNoticeDue());  // the next start says it again
        EXPECT_EQ(start.sessions.get(kTokenKey), "plain");
        start.sessions.remove(kTokenKey);
        start.sessions.remove(kRefreshTokenKey);
    }
    EXPECT_EQ(inFile(kTokenKey), std::nullopt);
    EXPECT_EQ(inFile(kRefreshTokenKey), std::nullopt);
}

}  // namespace
}  // namespace quillhaven::test
