#pragma once
// Temporary inboxes and their messages, and the remaining time of an inbox. Each struct has a
// user-provided constructor (GCC 12 coroutine temporaries, see records.hpp).

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quillhaven {

// One temporary inbox (GET /api/tempo/mailboxes).
struct TempoMailbox {
    TempoMailbox() {}
    std::string id;  // compared exactly as the service gives it
    std::string address;
    std::string expires_at;
    std::string created_at;  // not every service answer carries it
    long long message_count = 0;

    static TempoMailbox fromJson(const nlohmann::json& j);
};

// One message of a temporary inbox.
struct TempoMessage {
    TempoMessage() {}
    std::string id;
    std::string from_addr;
    std::string to_addr;
    std::string subject;
    std::string received_at;
    std::string text_body;
    std::string html_body;

    static TempoMessage fromJson(const nlohmann::json& j);
};

// Whole seconds left until `expiresAt`: the ceiling of the difference, never below 0.
long long remainingSeconds(std::chrono::system_clock::time_point expiresAt, std::chrono::system_clock::time_point now);
// Minutes, ":", seconds in two digits: "4:07", "0:00".
std::string formatRemaining(long long seconds);

}  // namespace quillhaven
