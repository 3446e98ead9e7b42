#include "ui/mail/attachment_save.hpp"

#include <glib.h>

#include <functional>
#include <memory>
#include <utility>

#include "ui/core/worker.hpp"
#include "ui/mail/mail_text.hpp"

namespace quillhaven::mail {

namespace {

std::string shownName(const MessageAttachment& attachment) {
    return "“" + plainFileName(attachment.filename) + "”";
}

}  // namespace

void writeAttachment(const MessageAttachment& attachment, const std::string& targetPath) {
    std::string content;
    try {
        content = decodeBase64Strict(attachment.data_base64);
    } catch (const Base64Error& e) {
        throw AttachmentSaveError("Could not save " + shownName(attachment) + ": " + e.what() + ".");
    }
    GError* error = nullptr;
    // Written under a temporary name in the same folder and renamed when complete; on failure the
    // temporary file is removed and the target left as it was.
    if (!g_file_set_contents_full(targetPath.c_str(), content.data(), static_cast<gssize>(content.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
        const std::string reason = error ? error->message : "the file could not be written";
        g_clear_error(&error);
        throw AttachmentSaveError("Could not save " + shownName(attachment) + ": " + reason + ".");
    }
}

Task<void> saveAttachment(MessageAttachment attachment, std::string targetPath) {
    auto owned = std::make_shared<const MessageAttachment>(std::move(attachment));
    std::function<void()> work = [owned, path = std::move(targetPath)] { writeAttachment(*owned, path); };
    co_await onWorker(std::move(work));
}

}  // namespace quillhaven::mail
