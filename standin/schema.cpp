/*
 * Keeps the database layout as an ordered list of SQL scripts and brings a database up to date by
 * running the ones it lacks. SQLite's user_version holds how many scripts have been applied, so
 * that number is also the index of the next one to run. Later scripts refer to tables made by
 * earlier ones, for example agent_configs to inbound_addresses and sending_domains, so the order
 * is part of the layout. The cascading deletes declared there act only on connections where
 * SQLite's foreign_keys setting is on.
 */
#include "schema.hpp"

#include <array>
#include <string>

namespace quillhaven::standin {

namespace {

// Append new migrations at the end; never edit one that has shipped.
constexpr std::array kMigrations = {
    R"sql(
CREATE TABLE users (
    id INTEGER PRIMARY KEY,
    name TEXT,
    email TEXT NOT NULL UNIQUE COLLATE NOCASE,
    phone_number TEXT,
    password_hash TEXT NOT NULL,
    email_verified_at INTEGER,
    phone_verified_at INTEGER,
    company_name TEXT,
    created_at INTEGER NOT NULL
);
CREATE TABLE tokens (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    kind TEXT NOT NULL CHECK (kind IN ('access', 'refresh', 'email_verification')),
    token_hash TEXT NOT NULL UNIQUE,
    expires_at INTEGER NOT NULL,
    used_at INTEGER,
    created_at INTEGER NOT NULL
);
CREATE INDEX tokens_user ON tokens(user_id, kind);
CREATE TABLE inbound_domains (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    domain TEXT NOT NULL,
    verification_token TEXT NOT NULL,
    verified_at INTEGER,
    mx_host TEXT NOT NULL DEFAULT '',
    mx_value TEXT NOT NULL DEFAULT '',
    mx_priority INTEGER NOT NULL DEFAULT 10,
    a_host TEXT NOT NULL DEFAULT '',
    a_value TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL
);
CREATE TABLE inbound_addresses (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    domain_id INTEGER REFERENCES inbound_domains(id) ON DELETE SET NULL,
    local_part TEXT NOT NULL,
    label TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL
);
CREATE TABLE inbound_messages (
    id INTEGER PRIMARY KEY,
    address_id INTEGER NOT NULL REFERENCES inbound_addresses(id) ON DELETE CASCADE,
    from_addr TEXT NOT NULL DEFAULT '',
    to_addr TEXT NOT NULL DEFAULT '',
    subject TEXT NOT NULL DEFAULT '',
    text_body TEXT,
    html_body TEXT,
    received_at INTEGER NOT NULL,
    is_read INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX inbound_messages_by_address ON inbound_messages(address_id, received_at DESC, id DESC);
CREATE TABLE message_attachments (
    id INTEGER PRIMARY KEY,
    message_id INTEGER NOT NULL REFERENCES inbound_messages(id) ON DELETE CASCADE,
    filename TEXT NOT NULL,
    content_type TEXT NOT NULL DEFAULT '',
    data BLOB NOT NULL
);
CREATE INDEX message_attachments_by_message ON message_attachments(message_id);
CREATE TABLE sending_domains (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    domain TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    dkim_host TEXT NOT NULL DEFAULT '',
    dkim_value TEXT NOT NULL DEFAULT '',
    spf_host TEXT NOT NULL DEFAULT '',
    spf_value TEXT NOT NULL DEFAULT '',
    dmarc_host TEXT NOT NULL DEFAULT '',
    dmarc_value TEXT NOT NULL DEFAULT '',
    cname_host TEXT NOT NULL DEFAULT '',
    cname_value TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL
);
CREATE TABLE senders (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    domain_id INTEGER NOT NULL REFERENCES sending_domains(id) ON DELETE CASCADE,
    local_part TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE templates (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    subject TEXT NOT NULL,
    text_body TEXT,
    html_body TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE outbound_emails (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    template_id INTEGER REFERENCES templates(id) ON DELETE SET NULL,
    from_address TEXT NOT NULL,
    subject TEXT NOT NULL DEFAULT '',
    text_body TEXT,
    html_body TEXT,
    category TEXT NOT NULL,
    status TEXT NOT NULL,
    error_code TEXT,
    created_at INTEGER NOT NULL
);
CREATE TABLE outbound_recipients (
    id INTEGER PRIMARY KEY,
    email_id INTEGER NOT NULL REFERENCES outbound_emails(id) ON DELETE CASCADE,
    kind TEXT NOT NULL CHECK (kind IN ('to', 'cc', 'bcc')),
    recipient TEXT NOT NULL,
    status TEXT NOT NULL,
    provider_code TEXT
);
CREATE TABLE outbound_attachments (
    id INTEGER PRIMARY KEY,
    email_id INTEGER NOT NULL REFERENCES outbound_emails(id) ON DELETE CASCADE,
    filename TEXT NOT NULL,
    content_type TEXT NOT NULL,
    size INTEGER NOT NULL
);
)sql",
    R"sql(
CREATE TABLE workspaces (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    domain TEXT NOT NULL,
    name TEXT NOT NULL,
    is_primary INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);
CREATE TABLE workspace_mailboxes (
    id INTEGER PRIMARY KEY,
    workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
    local_part TEXT NOT NULL,
    password_hash TEXT,
    must_change INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX workspace_mailboxes_name ON workspace_mailboxes(workspace_id, local_part);
CREATE TABLE wallets (
    user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    balance_tzs INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE topups (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    method TEXT NOT NULL CHECK (method IN ('checkout', 'phone')),
    amount_tzs INTEGER NOT NULL,
    phone_number TEXT,
    checkout_hash TEXT UNIQUE,
    status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'paid')),
    created_at INTEGER NOT NULL,
    completed_at INTEGER
);
CREATE TABLE phone_codes (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    phone_number TEXT NOT NULL,
    code_hash TEXT NOT NULL,
    expires_at INTEGER NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0,
    used_at INTEGER,
    created_at INTEGER NOT NULL
);
CREATE TABLE compliance_profiles (
    user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    pdpc_registered INTEGER NOT NULL DEFAULT 0,
    pdpc_certificate_number TEXT,
    pdpc_registered_at TEXT,
    default_retention_days INTEGER NOT NULL DEFAULT 90,
    updated_at INTEGER NOT NULL
);
)sql",
    R"sql(
CREATE TABLE tempo_mailboxes (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    address TEXT NOT NULL UNIQUE COLLATE NOCASE,
    created_ms INTEGER NOT NULL,
    expires_ms INTEGER NOT NULL
);
CREATE INDEX tempo_mailboxes_by_user ON tempo_mailboxes(user_id, expires_ms);
CREATE TABLE tempo_messages (
    id INTEGER PRIMARY KEY,
    mailbox_id INTEGER NOT NULL REFERENCES tempo_mailboxes(id) ON DELETE CASCADE,
    from_addr TEXT NOT NULL DEFAULT '',
    to_addr TEXT NOT NULL DEFAULT '',
    subject TEXT NOT NULL DEFAULT '',
    text_body TEXT,
    html_body TEXT,
    received_at INTEGER NOT NULL
);
CREATE INDEX tempo_messages_by_mailbox ON tempo_messages(mailbox_id, id);
CREATE TABLE agent_configs (
    address_id INTEGER PRIMARY KEY REFERENCES inbound_addresses(id) ON DELETE CASCADE,
    mode TEXT NOT NULL DEFAULT 'off' CHECK (mode IN ('off', 'draft', 'auto')),
    enabled INTEGER NOT NULL DEFAULT 0,
    persona TEXT NOT NULL DEFAULT '',
    reply_from_domain_id INTEGER REFERENCES sending_domains(id) ON DELETE SET NULL,
    reply_from_address TEXT NOT NULL DEFAULT '',
    updated_at INTEGER NOT NULL
);
)sql",
    R"sql(
CREATE TABLE api_keys (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    key_prefix TEXT NOT NULL,
    key_hash TEXT NOT NULL UNIQUE,
    created_at INTEGER NOT NULL,
    expires_at INTEGER,
    last_used_at INTEGER,
    revoked_at INTEGER
);
CREATE TABLE sandbox_smtp (
    user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    username TEXT NOT NULL UNIQUE,
    password_hash TEXT,
    updated_at INTEGER NOT NULL
);
CREATE TABLE sandbox_credentials (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    client_id TEXT NOT NULL UNIQUE,
    secret_hash TEXT NOT NULL,
    secret_hint TEXT NOT NULL,
    scopes TEXT NOT NULL DEFAULT '',
    revoked_at INTEGER,
    created_at INTEGER NOT NULL
);
CREATE TABLE sandbox_messages (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    from_addr TEXT NOT NULL DEFAULT '',
    to_addr TEXT NOT NULL DEFAULT '',
    subject TEXT NOT NULL DEFAULT '',
    text_body TEXT NOT NULL DEFAULT '',
    html_body TEXT,
    size INTEGER NOT NULL DEFAULT 0,
    received_at INTEGER NOT NULL
);
CREATE TABLE sandbox_attachments (
    id INTEGER PRIMARY KEY,
    message_id INTEGER NOT NULL REFERENCES sandbox_messages(id) ON DELETE CASCADE,
    filename TEXT NOT NULL,
    content_type TEXT NOT NULL DEFAULT '',
    size INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE webhooks (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    address_id INTEGER NOT NULL REFERENCES inbound_addresses(id) ON DELETE CASCADE,
    url TEXT NOT NULL,
    secret TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE webhook_deliveries (
    id INTEGER PRIMARY KEY,
    webhook_id INTEGER NOT NULL REFERENCES webhooks(id) ON DELETE CASCADE,
    event TEXT NOT NULL,
    message_id INTEGER,
    payload TEXT NOT NULL,
    signature TEXT NOT NULL,
    attempt INTEGER NOT NULL,
    status TEXT NOT NULL,
    status_code INTEGER,
    last_error TEXT,
    attempted_at INTEGER NOT NULL
);
CREATE INDEX webhook_deliveries_by_webhook ON webhook_deliveries(webhook_id, id DESC);
CREATE TABLE sms_notifications (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    address_id INTEGER NOT NULL REFERENCES inbound_addresses(id) ON DELETE CASCADE,
    phone_number TEXT NOT NULL,
    gateway_key_hint TEXT NOT NULL,
    notification_key_hash TEXT NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1,
    revoked_at INTEGER,
    created_at INTEGER NOT NULL
);
CREATE TABLE sms_deliveries (
    id INTEGER PRIMARY KEY,
    notification_id INTEGER NOT NULL REFERENCES sms_notifications(id) ON DELETE CASCADE,
    message_id INTEGER,
    text TEXT NOT NULL,
    status TEXT NOT NULL,
    attempt INTEGER NOT NULL DEFAULT 1,
    last_error TEXT,
    created_at INTEGER NOT NULL
);
)sql",
};

}  // namespace

// The version is simply the number of scripts, so appending one raises it without a second
// constant to keep in step. With the four scripts above it is 4. Removing or merging entries would
// lower it, and databases already at the old number would then be refused by migrate as too new.
int latestSchemaVersion() { return static_cast<int>(kMigrations.size()); }

// Reads the stored version, refuses one that is too high, then applies the remaining scripts one
// at a time. A database at version 2 gets the scripts at index 2 and 3, is marked 3 and then 4,
// and the call returns 2. A new database starts at 0 and gets all four. Run it before any code
// that uses the tables, since they are created nowhere else in this list of steps.
int migrate(Database& db) {
    // SQLite keeps user_version in the header of the database file and starts it at 0. So a new,
    // empty database can be asked for its version before any table exists, and no bookkeeping
    // table is needed.
    auto query = db.prepare("PRAGMA user_version");
    query.step();
    // SQLite stores user_version as a 32-bit signed integer, so narrowing it to int loses nothing.
    const int found = static_cast<int>(query.getInt(0));
    // Checked before anything is written, so a database from a newer program is left untouched.
    // Its tables may have a layout that the queries here don't know. An equal version passes, and
    // the loop below then has nothing to do.
    if (found > latestSchemaVersion())
        throw DatabaseError("the database was written by a newer stand-in (schema version " +
                            std::to_string(found) + ")");
    // The counter plays two parts: it is the version the database has now and the index of the
    // script that leads to the next one. Index 0 leads from version 0 to 1, and index 3 from 3 to
    // 4.
    for (int version = found; version < latestSchemaVersion(); ++version) {
        Transaction transaction(db);
        // One entry holds many statements, so it goes through execScript rather than a prepared
        // statement, which would take just the first. The scripts use plain CREATE TABLE without
        // IF NOT EXISTS, so running one twice on the same database fails instead of passing
        // unnoticed.
        db.execScript(kMigrations[static_cast<size_t>(version)]);
        // PRAGMA takes no bound parameters; the value is our own loop counter.
        db.execScript(("PRAGMA user_version = " + std::to_string(version + 1)).c_str());
        // Table changes and the new version number are committed together, as both are
        // transactional in SQLite. Were the number written separately, a crash in between could
        // leave the tables in place under the old version; the next start would repeat the script
        // and stop at the first table that already exists.
        transaction.commit();
    }
    // This is the version from before the run, not the one reached. A caller can compare it with
    // latestSchemaVersion() to learn whether anything was applied; 0 means that no migration had
    // been recorded yet.
    return found;
}

}  // namespace quillhaven::standin
