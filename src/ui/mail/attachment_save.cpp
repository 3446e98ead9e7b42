#include "ui/mail/attachment_save.hpp"

#include <glib.h>

#include <coroutine>
#include <memory>
#include <thread>
#include <utility>

#include "ui/mail/mail_text.hpp"

namespace quillhaven::mail {

namespace {

std::string shownName(const MessageAttachment& attachment) {
    return "“" + plainFileName(attachment.filename) + "”";
}

// What the worker and the main loop share. The worker writes `error` and then hands the state
// back through an idle callback; only the main loop reads it or touches `waiting`/`abandoned`.
struct SaveJob {
    MessageAttachment attachment;
    std::string path;
    std::string error;
    std::coroutine_handle<> waiting;
    bool abandoned = false;
};

gboolean resumeOnMainLoop(gpointer data) {
    std::unique_ptr<std::shared_ptr<SaveJob>> holder(static_cast<std::shared_ptr<SaveJob>*>(data));
    SaveJob& job = **holder;
    if (!job.abandoned && job.waiting) std::exchange(job.waiting, {}).resume();
    return G_SOURCE_REMOVE;
}

class WorkerAwaiter {
public:
    explicit WorkerAwaiter(std::shared_ptr<SaveJob> job) : job_(std::move(job)) {}
    WorkerAwaiter(const WorkerAwaiter&) = delete;
    WorkerAwaiter& operator=(const WorkerAwaiter&) = delete;
    // Destroyed while suspended: the owner went away; the worker finishes on its own.
    ~WorkerAwaiter() {
        if (job_->waiting) job_->abandoned = true;
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        job_->waiting = h;
        std::thread([job = job_] {
            try {
                writeAttachment(job->attachment, job->path);
            } catch (const std::exception& e) {
                job->error = e.what();
            }
            job->attachment.data_base64.clear();
            job->attachment.data_base64.shrink_to_fit();
            g_idle_add(resumeOnMainLoop, new std::shared_ptr<SaveJob>(job));
        }).detach();
    }
    void await_resume() const {
        if (!job_->error.empty()) throw AttachmentSaveError(job_->error);
    }

private:
    std::shared_ptr<SaveJob> job_;
};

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
    auto job = std::make_shared<SaveJob>();
    job->attachment = std::move(attachment);
    job->path = std::move(targetPath);
    co_await WorkerAwaiter(job);
}

}  // namespace quillhaven::mail
