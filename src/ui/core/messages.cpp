/*
 * Builds messages from the service's JSON and derives the short texts shown for them. Both
 * fromJson() overloads run the same readMessage() template; whether the document is const decides
 * if large strings are copied or moved out. Addresses, subjects and file names lose bidirectional
 * controls while being read, whereas bodies stay as received until notificationPreview() strips
 * tags and controls from its own copy. The time functions stand apart: parseTimestamp() yields a
 * time point of the kind timeAgoInWords() compares and puts into words.
 */
#include "ui/core/messages.hpp"

#include <glib.h>

#include <cctype>
#include <cmath>

#include "ui/core/i18n.hpp"
#include "ui/core/json_read.hpp"
#include "ui/core/shown_text.hpp"

namespace quillhaven {

namespace {

using Json = nlohmann::json;

// Readers for a document that is kept (copy) and for one that is given up (move).
std::optional<std::string> bodyOf(const Json& j, const char* key) { return json::optStr(j, key); }
// Chosen for a non-const document: the string is moved out, so the field is no longer usable
// afterwards and each body can be read this way once.
std::optional<std::string> bodyOf(Json& j, const char* key) {
    if (!j.is_object()) return std::nullopt;
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return std::move(it->get_ref<std::string&>());
}
std::string textOf(const Json& j, const char* key) { return json::str(j, key); }
std::string textOf(Json& j, const char* key) {
    auto text = bodyOf(j, key);
    // When the field is not a string nothing was moved, so json::str() can still read it and turn
    // an integer into text.
    return text ? std::move(*text) : json::str(j, key);
}

template <typename J>  // Json or const Json
MessageAttachment readAttachment(J& j) {
    MessageAttachment a;
    a.filename = json::shown(j, "filename");
    a.content_type = json::str(j, "content_type");
    a.size = json::integer(j, "size");
    a.data_base64 = textOf(j, "data_base64");
    return a;
}

// J carries the constness down to the attachments: `item` is const exactly when the document is,
// which picks the copying or the moving bodyOf() and textOf().
template <typename J>  // Json or const Json
InboundMessage readMessage(J& j) {
    InboundMessage m;
    m.id = json::integer(j, "id");
    m.from_addr = json::shown(j, "from_addr");
    m.to_addr = json::shown(j, "to_addr");
    m.subject = json::shown(j, "subject");
    // An absent body stays nullopt, distinct from an empty one, so a list answer without bodies
    // can be told from a message with no text.
    m.text_body = bodyOf(j, "text_body");
    m.html_body = bodyOf(j, "html_body");
    m.received_at = json::str(j, "received_at");
    m.is_read = json::boolean(j, "is_read");
    // For anything but an object the readers above have already filled in their defaults, and the
    // message is returned with those.
    if (!j.is_object()) return m;
    if (const auto it = j.find("attachments"); it != j.end() && it->is_array())
        for (auto& item : *it)
            if (item.is_object()) m.attachments.push_back(readAttachment(item));
    return m;
}

// The first body that has text: text_body, else html_body, else empty.
std::string firstBody(const InboundMessage& m) {
    if (m.text_body && !m.text_body->empty()) return *m.text_body;
    if (m.html_body && !m.html_body->empty()) return *m.html_body;
    return {};
}

}  // namespace

std::string MessageAttachment::effectiveContentType() const {
    return content_type.empty() ? "application/octet-stream" : content_type;
}

MessageAttachment MessageAttachment::fromJson(const Json& j) { return readAttachment(j); }

std::string InboundMessage::displaySubject() const { return subject.empty() ? _("(No subject)") : subject; }

InboundMessage InboundMessage::fromJson(const Json& j) { return readMessage(j); }

// Inside the function `j` is a named, non-const lvalue, so J becomes Json and the moving readers
// apply.
InboundMessage InboundMessage::fromJson(Json&& j) { return readMessage(j); }

std::string replaceTags(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        if (html[i] == '<') {
            const std::size_t close = html.find('>', i + 1);
            if (close != std::string_view::npos) {
                // A space rather than nothing keeps words apart: "Hi<br>there" becomes "Hi there",
                // not "Hithere".
                out += ' ';
                i = close + 1;
                continue;
            }
        }
        out += html[i++];
    }
    return out;
}

std::string collapseWhitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (char c : text) {
        // The cast matters: bytes of UTF-8 text above 0x7F can be negative as char, which
        // isspace() must not be given.
        if (std::isspace(static_cast<unsigned char>(c))) {
            // A space is only remembered here and written before the next visible character.
            // Leading blanks find `out` empty and trailing ones have no successor, so "  a \n b "
            // becomes "a b".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

namespace {
// Cuts UTF-8 text to at most `bytes` bytes without splitting a character.
void cutUtf8(std::string& text, std::size_t bytes) {
    // Past this check text[bytes] exists. The loop backs up while that first dropped byte is a
    // continuation byte: cutting the two-byte "é" to 1 byte backs up to 0 and leaves nothing.
    if (text.size() <= bytes) return;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    text.resize(bytes);
}
}  // namespace

std::string notificationPreview(const InboundMessage& message, const std::string& address) {
    // A preview is one line: a huge body must not be scanned, or laid out, in full.
    constexpr std::size_t kScanBytes = 16 * 1024;
    constexpr std::size_t kPreviewBytes = 1024;
    std::string body = firstBody(message);
    // This cut comes before the three passes below so that their cost is bounded; the second cut
    // bounds the result, which can still be long after cleaning.
    cutUtf8(body, kScanBytes);
    std::string preview = collapseWhitespace(withoutBidiControls(replaceTags(body)));
    cutUtf8(preview, kPreviewBytes);
    return preview.empty() ? fill(_("Received at %1"), {address}) : preview;
}

std::optional<std::chrono::system_clock::time_point> parseTimestamp(const std::string& iso) {
    if (iso.empty()) return std::nullopt;
    // The local zone serves only as the default for text without one; a zone in the text takes
    // precedence.
    GTimeZone* local = g_time_zone_new_local();
    GDateTime* dt = g_date_time_new_from_iso8601(iso.c_str(), local);
    g_time_zone_unref(local);
    if (!dt) return std::nullopt;
    // g_date_time_to_unix() gives whole seconds, so the fraction is added back separately.
    const auto us = std::chrono::microseconds(g_date_time_to_unix(dt) * 1000000LL + g_date_time_get_microsecond(dt));
    g_date_time_unref(dt);
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(us));
}

std::string timeAgoInWords(std::chrono::system_clock::time_point then, std::chrono::system_clock::time_point now,
                           bool approximate) {
    const bool past = then <= now;
    const double seconds = std::abs(std::chrono::duration<double>(now - then).count());
    // Everything below works on rounded minutes: 29 seconds give 0 and read "less than a minute",
    // 30 seconds give 1.
    const auto minutes = static_cast<long long>(std::llround(seconds / 60.0));
    constexpr long long kDay = 1440, kMonth = 43200;
    // Whole phrases, past and future apart: in Swahili the word for "ago" agrees with the unit.
    const auto phrase = [past](PluralText pastText, PluralText futureText, long long n) {
        // `n` is used twice: to pick the plural form and as the value for %1.
        return fill(pluralText(past ? pastText : futureText, n), {std::to_string(n)});
    };
    if (minutes < 1) return past ? _("less than a minute ago") : _("in less than a minute");
    if (minutes < 45)
        return phrase(NP_("%1 minute ago", "%1 minutes ago"), NP_("in %1 minute", "in %1 minutes"), minutes);
    const auto aboutHours = [&](long long n) {
        if (!approximate) return phrase(NP_("%1 hour ago", "%1 hours ago"), NP_("in %1 hour", "in %1 hours"), n);
        return phrase(NP_("about %1 hour ago", "about %1 hours ago"), NP_("in about %1 hour", "in about %1 hours"), n);
    };
    if (minutes < 90) return aboutHours(1);
    // Rounds to the nearest hour: 90 minutes are 1.5 and give 2 hours, 1439 minutes give 24 hours.
    if (minutes < kDay) return aboutHours(std::llround(minutes / 60.0));
    const auto days = [&](long long n) {
        return phrase(NP_("%1 day ago", "%1 days ago"), NP_("in %1 day", "in %1 days"), n);
    };
    // 2520 minutes are 42 hours; from there the rounding below gives 2 days (1.75 rounded), so the
    // phrases join without a gap.
    if (minutes < 2520) return days(1);
    if (minutes < kMonth) return days(std::llround(double(minutes) / kDay));
    // A month counts as 30 days. Rounded, 45 days (64800 minutes) are already 2 months, though
    // still under the 60-day limit of the next branch.
    const long long roundMonths = std::llround(double(minutes) / kMonth);
    const auto months = [&](long long n) {
        return phrase(NP_("%1 month ago", "%1 months ago"), NP_("in %1 month", "in %1 months"), n);
    };
    if (minutes < 2 * kMonth) {
        if (!approximate) return months(roundMonths);
        return phrase(NP_("about %1 month ago", "about %1 months ago"), NP_("in about %1 month", "in about %1 months"), roundMonths);
    }
    // Whole months choose the branch while rounded months are shown, so 11.6 months read "12
    // months ago".
    const long long wholeMonths = minutes / kMonth;
    if (wholeMonths < 12) return months(roundMonths);
    // A year is 12 such months, 360 days. 14 months leave a rest of 2 and read "about 1 year", 15
    // read "over 1 year", and 21 leave 9 and read "almost 2 years".
    const long long years = wholeMonths / 12, rest = wholeMonths % 12;
    if (rest < 3) {
        if (!approximate) return phrase(NP_("%1 year ago", "%1 years ago"), NP_("in %1 year", "in %1 years"), years);
        return phrase(NP_("about %1 year ago", "about %1 years ago"), NP_("in about %1 year", "in about %1 years"), years);
    }
    if (rest < 9)
        return phrase(NP_("over %1 year ago", "over %1 years ago"), NP_("in over %1 year", "in over %1 years"), years);
    return phrase(NP_("almost %1 year ago", "almost %1 years ago"), NP_("in almost %1 year", "in almost %1 years"), years + 1);
}

}  // namespace quillhaven
