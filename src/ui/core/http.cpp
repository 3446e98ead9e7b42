#include "ui/core/http.hpp"

namespace quillhaven {

// Shared between the awaiter (in a coroutine frame) and the libsoup callback. When the frame is
// destroyed first, the op is marked abandoned and the callback frees it without resuming anything.
struct SendAwaiter::Op {
    std::coroutine_handle<> waiting;
    bool abandoned = false;
    bool done = false;
    GObjectPtr<SoupMessage> message;
    GBytes* bytes = nullptr;
    GError* error = nullptr;

    ~Op() {
        if (bytes) g_bytes_unref(bytes);
        g_clear_error(&error);
    }

    static void finished(GObject* source, GAsyncResult* result, gpointer data) {
        auto* op = static_cast<Op*>(data);
        op->bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &op->error);
        op->done = true;
        if (op->abandoned) {
            delete op;
            return;
        }
        op->waiting.resume();
    }
};

GObjectPtr<SoupSession> makeClientSession() {
    // No SoupCache feature is added, so nothing is ever answered from or kept in a cache.
    return GObjectPtr<SoupSession>(static_cast<SoupSession*>(g_object_new(SOUP_TYPE_SESSION,          //
                                                                         "max-conns-per-host", 8,    //
                                                                         "max-conns", 32,            //
                                                                         "timeout", 60u,             //
                                                                         "idle-timeout", 60u,        //
                                                                         nullptr)));
}

SendAwaiter::~SendAwaiter() {
    if (!op_) return;
    if (op_->done)
        delete op_;
    else
        op_->abandoned = true;  // the callback frees it
}

void SendAwaiter::start(std::coroutine_handle<> h, GCancellable* cancellable) {
    op_ = new Op;
    op_->waiting = h;
    op_->message = message_;
    soup_session_send_and_read_async(session_, message_.get(), G_PRIORITY_DEFAULT, cancellable, &Op::finished, op_);
}

HttpResponse SendAwaiter::await_resume() {
    if (op_->error) {
        if (g_error_matches(op_->error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) throw Cancelled();
        throw TransportError(op_->error->message, op_->error->domain, op_->error->code);
    }
    HttpResponse r;
    r.status = soup_message_get_status(message_.get());
    if (op_->bytes) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(op_->bytes, &size));
        if (data) r.body.assign(data, size);
    }
    return r;
}

}  // namespace quillhaven
