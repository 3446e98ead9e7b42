#pragma once
// Writing a received attachment to a file the user chose.
//
// The Base64 text is decoded strictly and the file is written to a temporary name beside the
// target, renamed over it only once complete, so a failure never leaves a partial file. Both
// happen on a worker thread: a 20 MB attachment must not stall the window. The awaiting
// coroutine resumes on the main loop; if its owner is gone by then, nothing is resumed.

#include <stdexcept>
#include <string>

#include "ui/core/failure.hpp"
#include "ui/core/messages.hpp"
#include "ui/core/task.hpp"

namespace quillhaven::mail {

// The message says which attachment failed and why, ready to show.
class AttachmentSaveError : public ShownError {
public:
    using ShownError::ShownError;
};

// Decodes and writes synchronously (the worker's part). Throws AttachmentSaveError.
void writeAttachment(const MessageAttachment& attachment, const std::string& targetPath);

// Runs writeAttachment on a worker thread. Throws AttachmentSaveError.
Task<void> saveAttachment(MessageAttachment attachment, std::string targetPath);

}  // namespace quillhaven::mail
