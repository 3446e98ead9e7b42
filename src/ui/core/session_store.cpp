#include "ui/core/session_store.hpp"

#include <libsecret/secret.h>

#include <array>

#include "ui/core/api_client.hpp"
#include "ui/core/gio_call.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/kv_store.hpp"

namespace quillhaven {

namespace {

constexpr const char* kKeyAttribute = "key";

struct TokenKind {
    const char* key;
    const char* label;  // what the user sees in the keyring manager
};
constexpr std::array<TokenKind, 2> kTokens{{
    {kTokenKey, N_("Quillhaven access token")},
    {kRefreshTokenKey, N_("Quillhaven refresh token")},
}};

// A refused unlock (or a refused new keyring) is the user's answer, not a missing service.
bool isRefusal(const GError* error) {
    return g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() { g_clear_error(&error); }
};

}  // namespace

struct SessionStore::Schema {
    explicit Schema(const std::string& name)
        : schema(secret_schema_new(name.c_str(), SECRET_SCHEMA_NONE, kKeyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING,
                                   nullptr)) {}
    ~Schema() { secret_schema_unref(schema); }
    Schema(const Schema&) = delete;
    Schema& operator=(const Schema&) = delete;
    SecretSchema* schema;
};

SessionStore::SessionStore(KeyValueStore& file)
    : file_(file), backend_(Backend::File), opening_(std::make_shared<SharedOutcome<bool>>()) {
    opening_->set(true);
}

SessionStore::SessionStore(KeyValueStore& file, std::string schemaName)
    : file_(file),
      schema_(std::make_unique<Schema>(schemaName)),
      backend_(Backend::Opening),
      opening_(std::make_shared<SharedOutcome<bool>>()) {}

SessionStore::~SessionStore() {
    // A change still on its way when the program ends is written before it goes: a renewed
    // refresh token that never reached the keyring would end the session at the next start.
    if (backend_ == Backend::Keyring && (dirty_ || writing_)) writeNow();
}

void SessionStore::writeNow() {
    for (const auto& token : kTokens) {
        ErrorHolder failure;
        if (auto it = values_.find(token.key); it != values_.end())
            secret_password_store_sync(schema_->schema, SECRET_COLLECTION_DEFAULT, _(token.label), it->second.c_str(),
                                       nullptr, &failure.error, kKeyAttribute, token.key, nullptr);
        else
            secret_password_clear_sync(schema_->schema, nullptr, &failure.error, kKeyAttribute, token.key, nullptr);
        if (failure.error) return;
    }
    if (migrateFromFile_) {
        try {
            for (const auto& token : kTokens) file_.remove(token.key);
        } catch (const StoreError&) {
        }
    }
}

void SessionStore::open() {
    if (backend_ != Backend::Opening || started_) return;
    started_ = true;
    scope_.spawn(load());
}

Task<void> SessionStore::opened() {
    if (opening_->ready()) co_return;
    co_await opening_->wait();
}

Task<void> SessionStore::load() {
    // Tokens in the state file were written by a start without a keyring: they are the newest.
    std::map<std::string, std::string> fromFile;
    for (const auto& token : kTokens)
        if (auto value = file_.get(token.key)) fromFile[token.key] = *value;

    ErrorHolder failure;
    GHashTable* anyItem = g_hash_table_new(g_str_hash, g_str_equal);
    const auto flags =
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    auto done = co_await gioCall([&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_service_search(nullptr, schema_->schema, anyItem, flags, c, cb, data);
    });
    g_hash_table_unref(anyItem);
    GList* items = secret_service_search_finish(nullptr, done.get(), &failure.error);
    if (failure.error) {
        // No Secret Service on this desktop (or none that answers): the file keeps the tokens.
        if (dirty_) fallBackToFile();  // a session stored meanwhile goes there too
        finishOpening(Backend::FileFallback);
        co_return;
    }

    std::map<std::string, std::string> found;
    bool locked = false;
    for (GList* i = items; i; i = i->next) {
        auto* item = SECRET_ITEM(i->data);
        GHashTable* attributes = secret_item_get_attributes(item);
        const auto* key = static_cast<const char*>(g_hash_table_lookup(attributes, kKeyAttribute));
        SecretValue* secret = secret_item_get_secret(item);
        if (!secret) {
            locked = true;  // the unlock was refused
        } else if (key) {
            const char* text = secret_value_get_text(secret);
            if (text) found[key] = text;
        }
        if (secret) secret_value_unref(secret);
        g_hash_table_unref(attributes);
    }
    g_list_free_full(items, g_object_unref);

    if (dirty_) {
        // The session changed while the keyring was asked: that change is the newest.
    } else if (!fromFile.empty()) {
        values_ = std::move(fromFile);
        migrateFromFile_ = true;
        dirty_ = true;
    } else if (locked) {
        refusal_ = _(kRefusedText);
    } else {
        values_ = std::move(found);
    }
    finishOpening(Backend::Keyring);
}

void SessionStore::finishOpening(Backend backend) {
    backend_ = backend;
    if (backend_ == Backend::Keyring && dirty_) scope_.spawn(flush());
    if (!opening_->ready()) opening_->set(true);
}

std::optional<std::string> SessionStore::get(const std::string& key) const {
    if (backend_ == Backend::File || backend_ == Backend::FileFallback) return file_.get(key);
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    return std::nullopt;
}

void SessionStore::set(const std::string& key, const std::string& value) {
    if (backend_ == Backend::File || backend_ == Backend::FileFallback) {
        file_.set(key, value);
        return;
    }
    values_[key] = value;
    scheduleFlush();
}

void SessionStore::remove(const std::string& key) {
    if (backend_ == Backend::File || backend_ == Backend::FileFallback) {
        file_.remove(key);
        return;
    }
    values_.erase(key);
    // Signing out clears the file as well, whatever an older start left in it.
    try {
        file_.remove(key);
    } catch (const StoreError&) {
    }
    scheduleFlush();
}

void SessionStore::scheduleFlush() {
    dirty_ = true;
    if (backend_ == Backend::Keyring && !writing_) scope_.spawn(flush());
}

// One write at a time; changes made meanwhile are written by the next round, so the keyring
// always ends with the newest state.
Task<void> SessionStore::flush() {
    writing_ = true;
    while (dirty_ && backend_ == Backend::Keyring) {
        dirty_ = false;
        const auto wanted = values_;
        bool failed = false;
        for (const auto& token : kTokens) {
            ErrorHolder failure;
            const auto it = wanted.find(token.key);
            if (it != wanted.end()) {
                const std::string secret = it->second;
                auto done = co_await gioCall([&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
                    secret_password_store(schema_->schema, SECRET_COLLECTION_DEFAULT, _(token.label), secret.c_str(), c,
                                          cb, data, kKeyAttribute, token.key, nullptr);
                });
                secret_password_store_finish(done.get(), &failure.error);
            } else {
                auto done = co_await gioCall([&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
                    secret_password_clear(schema_->schema, c, cb, data, kKeyAttribute, token.key, nullptr);
                });
                secret_password_clear_finish(done.get(), &failure.error);
            }
            if (!failure.error) continue;
            failed = true;
            if (isRefusal(failure.error))
                refuse();
            else
                fallBackToFile();
            break;
        }
        if (!failed && !dirty_ && migrateFromFile_) {
            migrateFromFile_ = false;
            try {
                for (const auto& token : kTokens) file_.remove(token.key);
            } catch (const StoreError&) {
                migrateFromFile_ = true;  // left for the next start, which moves them again
            }
        }
    }
    writing_ = false;
}

void SessionStore::refuse() {
    values_.clear();
    dirty_ = false;
    // Signed out means signed out everywhere: nothing is left for the next start to pick up.
    if (migrateFromFile_) {
        migrateFromFile_ = false;
        try {
            for (const auto& token : kTokens) file_.remove(token.key);
        } catch (const StoreError&) {
        }
    }
    refusal_ = _(kRefusedText);
    refused_.emit();
}

void SessionStore::fallBackToFile() {
    backend_ = Backend::FileFallback;
    dirty_ = false;
    migrateFromFile_ = false;
    try {
        for (const auto& token : kTokens) {
            if (auto it = values_.find(token.key); it != values_.end())
                file_.set(token.key, it->second);
            else
                file_.remove(token.key);
        }
    } catch (const StoreError&) {
        // Neither store takes the session: it is lost, as with any state file that cannot be written.
    }
    values_.clear();
}

}  // namespace quillhaven
