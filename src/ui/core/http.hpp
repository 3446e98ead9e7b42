#pragma once
// One HTTP exchange over libsoup, as an awaitable that belongs to the awaiting coroutine's scope.

#include <libsoup/soup.h>

#include <chrono>
#include <coroutine>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ui/core/gobject_ptr.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

// The network could not deliver an answer (unreachable, reset, timed out). Not an answer of the
// service, so never an ApiError.
class TransportError : public std::runtime_error {
public:
    TransportError(std::string message, GQuark domain, int code)
        : std::runtime_error(std::move(message)), domain_(domain), code_(code) {}
    GQuark domain() const noexcept { return domain_; }
    int code() const noexcept { return code_; }

private:
    GQuark domain_;
    int code_;
};

// An answer's body as libsoup read it, shared without copying (answers can carry tens of MB).
class ResponseBody {
public:
    ResponseBody() = default;
    // Takes over a reference the caller owns; null is an empty body.
    explicit ResponseBody(GBytes* bytes) {
        if (bytes) bytes_.reset(bytes, &g_bytes_unref);
    }
    std::string_view text() const {
        if (!bytes_) return {};
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes_.get(), &size));
        return data ? std::string_view(data, size) : std::string_view();
    }
    std::size_t size() const { return text().size(); }
    void reset() { bytes_.reset(); }

private:
    std::shared_ptr<GBytes> bytes_;
};

struct HttpResponse {
    guint status = 0;
    ResponseBody body;
};

// A session as the client needs it: no cache, room for the notification centre's parallel
// requests, and a time-out for each read and write.
GObjectPtr<SoupSession> makeClientSession();

// How long one exchange may take as a whole, on top of the session's time-out per read (which a
// server sending a byte now and then never reaches). An ordinary answer must be complete within
// `span`. A large body earns its time by moving: every `progressStep` bytes sent or received
// put the end `span` from then, so a big upload or download on a slow link goes on while it
// keeps moving, and a trickle ends like a stall.
struct Deadline {
    Deadline() {}
    Deadline(std::chrono::milliseconds s, std::size_t step) : span(s), progressStep(step) {}
    std::chrono::milliseconds span{60000};
    std::size_t progressStep = 256 * 1024;
};

// The message of the TransportError (code G_IO_ERROR_TIMED_OUT) of an exchange past its deadline.
inline constexpr const char* kDeadlinePassedText = N_("The service did not answer in time.");

class SendAwaiter {
public:
    SendAwaiter(SoupSession* session, GObjectPtr<SoupMessage> message, Deadline deadline)
        : session_(session), message_(std::move(message)), deadline_(deadline) {}
    SendAwaiter(const SendAwaiter&) = delete;
    SendAwaiter& operator=(const SendAwaiter&) = delete;
    ~SendAwaiter();

    bool await_ready() const noexcept { return false; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h) {
        start(h, cancellableOf(h));
    }
    HttpResponse await_resume();

private:
    struct Op;
    void start(std::coroutine_handle<> h, GCancellable* cancellable);

    SoupSession* session_;
    GObjectPtr<SoupMessage> message_;
    Deadline deadline_;
    Op* op_ = nullptr;
};

// Sends the message and reads the whole answer; throws TransportError when no answer came, or
// when the deadline passed first.
inline SendAwaiter send(SoupSession* session, GObjectPtr<SoupMessage> message, Deadline deadline = {}) {
    return SendAwaiter(session, std::move(message), deadline);
}

}  // namespace quillhaven
