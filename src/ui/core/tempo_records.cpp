/*
 * Copies JSON fields into temporary inbox and message records through the shared json readers, and
 * turns an inbox's expiry time into whole seconds and those seconds into a countdown text.
 */
#include "ui/core/tempo_records.hpp"

#include "ui/core/json_read.hpp"

namespace quillhaven {

TempoMailbox TempoMailbox::fromJson(const nlohmann::json& j) {
    TempoMailbox m;
    m.id = json::str(j, "id");
    m.address = json::shown(j, "address");
    m.expires_at = json::str(j, "expires_at");
    m.created_at = json::str(j, "created_at");
    m.message_count = json::integer(j, "message_count");
    return m;
}

TempoMessage TempoMessage::fromJson(const nlohmann::json& j) {
    TempoMessage m;
    m.id = json::str(j, "id");
    m.from_addr = json::shown(j, "from_addr");
    m.to_addr = json::shown(j, "to_addr");
    m.subject = json::shown(j, "subject");
    m.received_at = json::str(j, "received_at");
    m.text_body = json::str(j, "text_body");
    m.html_body = json::str(j, "html_body");
    return m;
}

long long remainingSeconds(std::chrono::system_clock::time_point expiresAt, std::chrono::system_clock::time_point now) {
    if (expiresAt <= now) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(expiresAt - now).count();
    // Adding 999999 before the division rounds up: 1500000 microseconds give 2499999 / 1000000 =
    // 2, while exactly 2000000 stay 2.
    return (left + 999999) / 1000000;
}

std::string formatRemaining(long long seconds) {
    if (seconds < 0) seconds = 0;
    const long long s = seconds % 60;
    // 247 seconds split into 4 and 7, padded to "4:07". There is no hours part, so 3600 gives
    // "60:00".
    return std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}

}  // namespace quillhaven
