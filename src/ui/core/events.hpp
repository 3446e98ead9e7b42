#pragma once
// The three UI-wide events through which screens shown together coordinate. Dispatch is
// synchronous: every handler has run when emit...() returns. A screen subscribes while it is
// shown; the Subscription it holds disconnects on destruction, so a destroyed screen's handler
// can never be called. An event raised while nobody listens is lost.

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace quillhaven {

// Payload of "quillhaven:open-message".
struct OpenMessageDetail {
    std::int64_t addressId = 0;
    std::int64_t messageId = 0;
};

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(sigc::connection c) : c_(c) {}
    Subscription(Subscription&& o) noexcept : c_(o.c_) { o.c_ = {}; }
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            c_.disconnect();
            c_ = o.c_;
            o.c_ = {};
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { c_.disconnect(); }

private:
    sigc::connection c_;
};

class EventBus {
public:
    static constexpr const char* kComposeEmail = "quillhaven:compose-email";
    static constexpr const char* kOpenMessage = "quillhaven:open-message";
    static constexpr const char* kRefreshNotifications = "quillhaven:refresh-notifications";

    void emitComposeEmail() { compose_.emit(); }
    // Without a detail the event still travels; handlers ignore it, as the Inbox does.
    void emitOpenMessage(std::optional<OpenMessageDetail> detail) { open_.emit(detail); }
    void emitRefreshNotifications() { refresh_.emit(); }

    [[nodiscard]] Subscription onComposeEmail(std::function<void()> handler) {
        return Subscription(compose_.connect(std::move(handler)));
    }
    [[nodiscard]] Subscription onOpenMessage(std::function<void(std::optional<OpenMessageDetail>)> handler) {
        return Subscription(open_.connect(std::move(handler)));
    }
    [[nodiscard]] Subscription onRefreshNotifications(std::function<void()> handler) {
        return Subscription(refresh_.connect(std::move(handler)));
    }

private:
    sigc::signal<void()> compose_;
    sigc::signal<void(std::optional<OpenMessageDetail>)> open_;
    sigc::signal<void()> refresh_;
};

}  // namespace quillhaven
