#pragma once

#include "sqlite_db.hpp"

namespace quillhaven::standin {

// Brings the database up to the newest schema version (PRAGMA user_version), running the
// missing migrations in order, each in its own transaction. Returns the version it found.
int migrate(Database& db);

// The schema version this program writes.
int latestSchemaVersion();

}  // namespace quillhaven::standin
