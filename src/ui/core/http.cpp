#include "ui/core/http.hpp"

#include <algorithm>

namespace quillhaven {

namespace {

// One read copies at most this much, so a large answer arrives over many short main-loop turns.
constexpr gsize kReadChunk = 1 << 20;
// The buffer is sized from Content-Length up to this much; beyond it, it grows as data arrives
// (a service cannot make the client reserve gigabytes by announcing them).
constexpr gsize kMaxReserve = 64u << 20;

}  // namespace

// Shared between the awaiter (in a coroutine frame) and the libsoup callbacks. When the frame is
// destroyed first, the op is marked abandoned and the next callback frees it without resuming
// anything.
//
// The body is read into one buffer reserved from Content-Length, a chunk at a time. (libsoup's
// own send-and-read grows a memory stream by doubling and zero-fills each new half, which held
// the main loop for over 100 ms on a 27 MB answer.)
struct SendAwaiter::Op {
    std::coroutine_handle<> waiting;
    bool abandoned = false;
    bool done = false;
    GObjectPtr<SoupMessage> message;
    GCancellable* cancellable = nullptr;
    GInputStream* stream = nullptr;
    char* data = nullptr;
    gsize capacity = 0;
    gsize length = 0;
    GError* error = nullptr;

    ~Op() {
        g_free(data);
        if (stream) g_object_unref(stream);
        if (cancellable) g_object_unref(cancellable);
        g_clear_error(&error);
    }

    // Ends the exchange: resumes the awaiting coroutine, or frees an abandoned op.
    void finish() {
        done = true;
        if (abandoned) {
            delete this;
            return;
        }
        resumeUnlessCancelled(waiting, cancellable);
    }

    void readMore() {
        if (capacity - length < kReadChunk) {
            capacity = std::max(capacity * 2, length + kReadChunk);
            data = static_cast<char*>(g_realloc(data, capacity));
        }
        g_input_stream_read_async(stream, data + length, kReadChunk, G_PRIORITY_DEFAULT, cancellable, &Op::read, this);
    }

    static void sent(GObject* source, GAsyncResult* result, gpointer self) {
        auto* op = static_cast<Op*>(self);
        op->stream = soup_session_send_finish(SOUP_SESSION(source), result, &op->error);
        if (op->abandoned || !op->stream) {
            op->finish();
            return;
        }
        const goffset announced =
            soup_message_headers_get_content_length(soup_message_get_response_headers(op->message.get()));
        op->capacity = std::min<gsize>(static_cast<gsize>(std::max<goffset>(announced, 0)), kMaxReserve) + kReadChunk;
        op->data = static_cast<char*>(g_malloc(op->capacity));
        op->readMore();
    }

    static void read(GObject* source, GAsyncResult* result, gpointer self) {
        auto* op = static_cast<Op*>(self);
        const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &op->error);
        if (op->abandoned || n <= 0) {  // an error, or the end of the body
            op->finish();
            return;
        }
        op->length += static_cast<gsize>(n);
        op->readMore();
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
    if (cancellable) op_->cancellable = static_cast<GCancellable*>(g_object_ref(cancellable));
    soup_session_send_async(session_, message_.get(), G_PRIORITY_DEFAULT, cancellable, &Op::sent, op_);
}

HttpResponse SendAwaiter::await_resume() {
    if (op_->error) {
        throw TransportError(op_->error->message, op_->error->domain, op_->error->code);
    }
    HttpResponse r;
    r.status = soup_message_get_status(message_.get());
    // The buffer becomes the body without a copy (shrunk to its length when much was reserved).
    char* data = std::exchange(op_->data, nullptr);
    if (op_->capacity - op_->length > kReadChunk) data = static_cast<char*>(g_realloc(data, std::max<gsize>(op_->length, 1)));
    r.body = ResponseBody(g_bytes_new_take(data, op_->length));
    return r;
}

}  // namespace quillhaven
