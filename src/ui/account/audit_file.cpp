/*
 * Names the audit export and writes it to disk without blocking the calling coroutine:
 * saveAuditFile packs the data and path into a job, and onWorker runs writeAuditFile with them.
 */
#include "ui/account/audit_file.hpp"

#include <glib.h>

#include <functional>
#include <memory>

#include "ui/core/worker.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::account {

std::string auditFileName(std::time_t now) {
    std::tm utc{};
    gmtime_r(&now, &utc);
    // A date such as 2025-03-01 takes ten characters and a terminator, which fits in 16 bytes.
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
    return std::string("quillhaven-audit-") + date + ".json";
}

void writeAuditFile(const nlohmann::json& data, const std::string& targetPath) {
    // The replace handler turns invalid UTF-8 into U+FFFD; the default handler would throw
    // instead.
    const std::string text = data.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    GError* error = nullptr;
    if (!g_file_set_contents_full(targetPath.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
        // The message is copied out before g_clear_error frees it.
        const std::string reason = error ? std::string(error->message) : std::string(_("the file could not be written"));
        g_clear_error(&error);
        throw ShownError(fill(_("Could not save the account audit: %1."), {reason}));
    }
}

Task<void> saveAuditFile(nlohmann::json data, std::string targetPath) {
    // std::function needs a copyable callable, and sharing the JSON keeps such copies from
    // duplicating the whole export.
    auto owned = std::make_shared<const nlohmann::json>(std::move(data));
    std::function<void()> work = [owned, path = std::move(targetPath)] { writeAuditFile(*owned, path); };
    co_await onWorker(std::move(work));
}

}  // namespace quillhaven::account
