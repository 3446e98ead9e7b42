#pragma once
// The account audit export as a file: its name carries today's UTC date, its text is the export
// indented by two spaces, and it is written under a temporary name and renamed when complete, so
// a failed write never leaves a partial file. The writing runs on a worker thread.

#include <nlohmann/json.hpp>

#include <ctime>
#include <string>

#include "ui/core/failure.hpp"
#include "ui/core/task.hpp"

namespace quillhaven::account {

// "quillhaven-audit-2025-03-01.json" for the UTC date of `now`.
std::string auditFileName(std::time_t now);

// Writes synchronously (the worker's part). Throws ShownError saying why.
void writeAuditFile(const nlohmann::json& data, const std::string& targetPath);

// Runs writeAuditFile on a worker thread. Throws ShownError.
Task<void> saveAuditFile(nlohmann::json data, std::string targetPath);

}  // namespace quillhaven::account
