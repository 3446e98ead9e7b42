#pragma once
// Received mail: InboundMessage and its attachments, and the texts derived from a message that
// more than one screen shows.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven {

struct MessageAttachment {
    MessageAttachment() {}
    std::string filename;
    std::string content_type;
    long long size = 0;
    std::string data_base64;

    // content_type, or "application/octet-stream" when it is empty.
    std::string effectiveContentType() const;

    static MessageAttachment fromJson(const nlohmann::json& j);
};

// One message received at an InboundAddress. List answers may leave out bodies and attachments.
struct InboundMessage {
    InboundMessage() {}
    std::int64_t id = 0;
    std::string from_addr;
    std::string to_addr;
    std::string subject;
    std::optional<std::string> text_body;
    std::optional<std::string> html_body;
    std::string received_at;
    bool is_read = false;
    std::vector<MessageAttachment> attachments;

    // subject, or "(No subject)" when it is empty.
    std::string displaySubject() const;

    static InboundMessage fromJson(const nlohmann::json& j);
    // The same, moving the bodies and attachment data out of a document that is given up
    // instead of copying them (a message can carry tens of MB).
    static InboundMessage fromJson(nlohmann::json&& j);
};

// Every tag (a "<", any characters but ">", then ">") replaced by one space. An unclosed "<"
// is kept as text.
std::string replaceTags(std::string_view html);

// Runs of white space collapsed to one space, ends trimmed.
std::string collapseWhitespace(std::string_view text);

// The one-line preview of a new-mail notification entry: text_body, else html_body, with tags
// replaced and white space collapsed; "Received at <address>" when nothing is left.
std::string notificationPreview(const InboundMessage& message, const std::string& address);

// An ISO 8601 time stamp; nullopt when it cannot be read. Without a zone it counts as local time.
std::optional<std::chrono::system_clock::time_point> parseTimestamp(const std::string& iso);

// The time from `then` to `now` in words with a suffix: "less than a minute ago",
// "5 minutes ago", "about 3 hours ago", "2 days ago", ... ("in ..." for times after now).
// With `approximate` false, hours, months and years are said without "about" (the short labels of
// the message list).
std::string timeAgoInWords(std::chrono::system_clock::time_point then, std::chrono::system_clock::time_point now,
                           bool approximate = true);

}  // namespace quillhaven
