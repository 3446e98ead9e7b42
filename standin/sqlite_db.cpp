/*
 * Wraps the SQLite C interface so that handles are released by destructors and failed calls become
 * DatabaseError. A Database owns the connection and its statements point back to it, so they must
 * be destroyed first. The usual course is prepare, bind, step and then read columns of the current
 * row. Transaction groups several statements with a savepoint on the same connection.
 */
#include "sqlite_db.hpp"

namespace quillhaven::standin {

namespace {
// The message belongs to the latest call on the connection, so this must run before any other.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw DatabaseError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}
}  // namespace

Database::Database(const std::string& path) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still leave a handle. Its message is copied before the close frees it,
        // and the close happens here because no destructor runs after a constructor throws.
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError("cannot open " + path + ": " + message);
    }
    // Waits up to five seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    // SQLite sets foreign key checks per connection, so they are switched on at each open.
    execScript("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
}

Database::~Database() { sqlite3_close(db_); }

Statement Database::prepare(std::string_view sql) { return Statement(*this, sql); }

void Database::execScript(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError("SQL script failed: " + message);
    }
}

int64_t Database::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int Database::changes() const { return sqlite3_changes(db_); }

Statement::Statement(Database& db, std::string_view sql) : db_(&db) {
    // The length is passed, so the text needs no terminating NUL. Only the first statement in it
    // is compiled.
    if (sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_,
                           nullptr) != SQLITE_OK)
        fail(db.handle(), "prepare failed");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
    // Finalizing a null statement does nothing, so the moved-from object can be destroyed
    // normally.
    other.stmt_ = nullptr;
}

void Statement::bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_->handle(), "bind failed");
}

void Statement::bind(int index, double value) {
    if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) fail(db_->handle(), "bind failed");
}

void Statement::bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may be bound.
    if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK)
        fail(db_->handle(), "bind failed");
}

void Statement::bind(int index, Null) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_->handle(), "bind failed");
}

void Statement::bindBlob(int index, const std::vector<unsigned char>& value) {
    if (sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        fail(db_->handle(), "bind failed");
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Anything but a row or the end throws, including a lock still held after the busy timeout.
    fail(db_->handle(), "statement failed");
}

void Statement::run() {
    while (step()) {
    }
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int64_t Statement::getInt(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::getText(int column) const {
    // The text is fetched before its length, since the fetch may convert the value and change its
    // size. NULL becomes an empty string; getOptionalText() keeps the two apart.
    const auto* text = sqlite3_column_text(stmt_, column);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> Statement::getOptionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return getText(column);
}

std::optional<int64_t> Statement::getOptionalInt(int column) const {
    if (isNull(column)) return std::nullopt;
    return getInt(column);
}

std::vector<unsigned char> Statement::getBlob(int column) const {
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    if (!data || size <= 0) return {};
    return std::vector<unsigned char>(data, data + size);
}

// Savepoints nest, so a step that needs atomicity can run inside a larger transaction.
Transaction::Transaction(Database& db) : db_(db) { db_.execScript("SAVEPOINT standin"); }

Transaction::~Transaction() {
    if (!done_) {
        try {
            // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must
            // follow. With nested transactions the shared name means the innermost one.
            db_.execScript("ROLLBACK TO standin; RELEASE standin");
        } catch (const DatabaseError&) {
            // The transaction is already gone (for example after a failed COMMIT).
        }
    }
}

void Transaction::commit() {
    db_.execScript("RELEASE standin");
    // Set only after the release succeeded; if that throws, the destructor still rolls back.
    done_ = true;
}

}  // namespace quillhaven::standin
