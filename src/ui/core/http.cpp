#include "ui/core/http.hpp"

#include "ui/core/i18n.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace quillhaven {

namespace {

// One read copies at most this much, so a large answer arrives over many short main-loop turns.
constexpr gsize kReadChunk = 1 << 20;
// The buffer is sized from Content-Length up to this much; beyond it, it grows as data arrives
// (a service cannot make the client reserve gigabytes by announcing them).
constexpr gsize kMaxReserve = 64u << 20;

}  // namespace

// Shared between the awaiter (in a coroutine frame) and the libsoup callbacks. When the frame is
// destroyed first, the op is marked abandoned, its exchange is cut short, and the next callback
// frees it without resuming anything.
//
// libsoup works under the op's own cancellable, which the owner's cancellable and the deadline
// both cancel; the owner's alone decides whether the coroutine is resumed.
//
// The body is read into one buffer reserved from Content-Length, a chunk at a time. (libsoup's
// own send-and-read grows a memory stream by doubling and zero-fills each new half, which held
// the main loop for over 100 ms on a 27 MB answer.)
struct SendAwaiter::Op {
    using Clock = std::chrono::steady_clock;

    std::coroutine_handle<> waiting;
    bool abandoned = false;
    bool done = false;
    GObjectPtr<SoupMessage> message;
    GCancellable* cancellable = nullptr;  // the owner's
    GCancellable* exchange = g_cancellable_new();
    gulong ownerLink = 0;
    gulong wroteHandler = 0;
    Deadline deadline;
    Clock::time_point endAt;
    gsize movedSinceLastExtension = 0;
    guint timer = 0;
    bool timedOut = false;
    GInputStream* stream = nullptr;
    char* data = nullptr;
    gsize capacity = 0;
    gsize length = 0;
    GError* error = nullptr;

    ~Op() {
        stopWatching();
        g_free(data);
        if (stream) g_object_unref(stream);
        if (cancellable) g_object_unref(cancellable);
        g_object_unref(exchange);
        g_clear_error(&error);
    }

    void stopWatching() {
        if (timer) g_source_remove(std::exchange(timer, 0));
        if (wroteHandler) g_signal_handler_disconnect(message.get(), std::exchange(wroteHandler, 0));
        // A plain handler, not g_cancellable_connect: its disconnect may run inside the owner's
        // cancellation (libsoup can report a cancelled exchange at once), where that one blocks.
        if (ownerLink) g_signal_handler_disconnect(cancellable, std::exchange(ownerLink, 0));
    }

    void watch() {
        if (cancellable && g_cancellable_is_cancelled(cancellable)) g_cancellable_cancel(exchange);
        if (cancellable)
            ownerLink = g_signal_connect(cancellable, "cancelled", G_CALLBACK(+[](GCancellable*, gpointer exchange) {
                                             g_cancellable_cancel(static_cast<GCancellable*>(exchange));
                                         }),
                                         exchange);
        wroteHandler = g_signal_connect(message.get(), "wrote-body-data", G_CALLBACK(&Op::wrote), this);
        endAt = Clock::now() + deadline.span;
        armTimer();
    }

    void armTimer() {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(endAt - Clock::now());
        timer = g_timeout_add(static_cast<guint>(std::max<std::int64_t>(left.count(), 0)), &Op::expire, this);
    }

    // The timer runs to the end as first set; progress meanwhile only moves `endAt`, and the
    // timer is set again for what is left.
    static gboolean expire(gpointer self) {
        auto* op = static_cast<Op*>(self);
        op->timer = 0;
        if (Clock::now() < op->endAt) {
            op->armTimer();
        } else {
            op->timedOut = true;
            g_cancellable_cancel(op->exchange);
        }
        return G_SOURCE_REMOVE;
    }

    void moved(gsize bytes) {
        movedSinceLastExtension += bytes;
        if (movedSinceLastExtension < deadline.progressStep) return;
        movedSinceLastExtension = 0;
        endAt = Clock::now() + deadline.span;
    }

    static void wrote(SoupMessage*, guint chunk, gpointer self) { static_cast<Op*>(self)->moved(chunk); }

    // Ends the exchange: resumes the awaiting coroutine, or frees an abandoned op.
    void finish() {
        done = true;
        stopWatching();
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
        g_input_stream_read_async(stream, data + length, kReadChunk, G_PRIORITY_DEFAULT, exchange, &Op::read, this);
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
        op->moved(static_cast<gsize>(n));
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
    Op* op = std::exchange(op_, nullptr);
    if (!op) return;
    if (op->done) {
        delete op;
        return;
    }
    // Nobody waits for the answer any more: the callback that the cut-short exchange still gets
    // frees the op.
    op->abandoned = true;
    g_cancellable_cancel(op->exchange);
}

void SendAwaiter::start(std::coroutine_handle<> h, GCancellable* cancellable) {
    op_ = new Op;
    op_->waiting = h;
    op_->message = message_;
    op_->deadline = deadline_;
    if (cancellable) op_->cancellable = static_cast<GCancellable*>(g_object_ref(cancellable));
    op_->watch();
    soup_session_send_async(session_, message_.get(), G_PRIORITY_DEFAULT, op_->exchange, &Op::sent, op_);
}

HttpResponse SendAwaiter::await_resume() {
    if (op_->timedOut) throw TransportError(_(kDeadlinePassedText), G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    if (op_->error) {
        throw TransportError(op_->error->message, op_->error->domain, op_->error->code);
    }
    HttpResponse r;
    r.status = soup_message_get_status(message_.get());
    // The buffer becomes the body without a copy (shrunk to its length when much was reserved).
    char* data = std::exchange(op_->data, nullptr);
    if (op_->capacity - op_->length > kReadChunk)
        data = static_cast<char*>(g_realloc(data, std::max<gsize>(op_->length, 1)));
    r.body = ResponseBody(g_bytes_new_take(data, op_->length));
    return r;
}

}  // namespace quillhaven
