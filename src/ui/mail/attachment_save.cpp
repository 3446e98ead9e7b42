#include "ui/mail/attachment_save.hpp"

#include <glib.h>

#include <functional>
#include <memory>
#include <utility>

#include "ui/core/i18n.hpp"
#include "ui/core/worker.hpp"
#include "ui/mail/mail_text.hpp"

namespace quillhaven::mail {

namespace {

// TRANSLATORS: %1 is a file name, %2 why it could not be saved (a sentence fragment).
std::string saveFailure(const MessageAttachment& attachment, const std::string& reason) {
    return fill(_("Could not save “%1”: %2."), {plainFileName(attachment.filename), reason});
}

}  // namespace

void writeAttachment(const MessageAttachment& attachment, const std::string& targetPath) {
    std::string content;
    try {
        content = decodeBase64Strict(attachment.data_base64);
    } catch (const Base64Error& e) {
        throw AttachmentSaveError(saveFailure(attachment, e.what()));
    }
    GError* error = nullptr;
    // Written under a temporary name in the same folder and renamed when complete; on failure the
    // temporary file is removed and the target left as it was.
    if (!g_file_set_contents_full(targetPath.c_str(), content.data(), static_cast<gssize>(content.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
        const std::string reason = error ? error->message : _("the file could not be written");
        g_clear_error(&error);
        throw AttachmentSaveError(saveFailure(attachment, reason));
    }
}

Task<void> saveAttachment(MessageAttachment attachment, std::string targetPath) {
    auto owned = std::make_shared<const MessageAttachment>(std::move(attachment));
    std::function<void()> work = [owned, path = std::move(targetPath)] { writeAttachment(*owned, path); };
    co_await onWorker(std::move(work));
}

}  // namespace quillhaven::mail
