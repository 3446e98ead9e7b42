#pragma once

#include "options.hpp"
#include "sqlite_db.hpp"

namespace quillhaven::standin {

// Fills a fresh database with the demo account of Kilima Coffee Traders: receiving domains and
// addresses with read and unread mail, sending domains, senders, templates and sent mail.
// Times are relative to now, so the inbox always looks current. Content is deterministic.
void seedDemoData(Database& db, const Options& options);

}  // namespace quillhaven::standin
