#pragma once
// The texts the Inbox derives from a received message, and the checks an attachment passes
// before it is written to disk. Pure functions: no widgets, no main loop.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ui/core/i18n.hpp"
#include "ui/core/messages.hpp"

namespace quillhaven::mail {

inline constexpr std::size_t kPreviewLength = 140;  // characters, not bytes
inline constexpr const char* kEmptyPreview = N_("Open to view this message");  // shown through _()

// text_body, else html_body without its style and script elements (as the reader drops them),
// else empty; every tag replaced by one space; the first 140 characters; "Open to view this
// message" when nothing is left. No entity decoding, no white-space collapsing.
std::string inboxPreview(const InboundMessage& message);

// Every tag ("<", anything but ">", then ">") replaced by one space. A "<" that no ">" follows is
// kept as text. Linear in the input, whatever its shape.
std::string replaceTagsLinear(std::string_view html);

// Removes every `name` element with its content: from an opening <name ...> tag to the next
// closing </name> tag, without regard to case and across lines. An opening tag with no closing
// tag after it is left for the tag replacement.
std::string removeElements(std::string_view html, std::string_view name);

// &nbsp; (to a plain space), &lt;, &gt; and &amp;, in any case, decoded in one pass: what one
// reference produces is never decoded again ("&amp;lt;" gives "&lt;").
std::string decodeBasicEntities(std::string_view text);

// The reader's text of an HTML body: style and script elements removed, remaining tags replaced by
// a space, the four references decoded.
std::string htmlToText(std::string_view html);

// text_body when it is non-empty, else html_body reduced to text, else empty.
std::string bodyText(const InboundMessage& message);

// The reader shows at most this much of a body; more would stall the window on layout.
inline constexpr std::size_t kBodyDisplayLimit = 1024 * 1024;  // bytes
// The first `limit` bytes of `text`, cut back to a whole UTF-8 character.
std::string_view utf8Prefix(std::string_view text, std::size_t limit);

// A text view lays a paragraph out whole: a single line of a megabyte froze the window for most
// of a second. For display, a line longer than `longest` bytes is broken after the last white
// space within that length (or, with none, at a character boundary), where word wrapping would
// have broken it anyway. Everything else is kept byte for byte.
inline constexpr std::size_t kLongestShownLine = 16 * 1024;  // bytes
std::string breakLongLines(std::string text, std::size_t longest = kLongestShownLine);

// What the reader shows of a message: its body text cut to `limit` bytes (a whole character) and
// broken into lines a text view can lay out; `truncated` when something was cut off. A long
// text body is never copied whole.
struct ShownBody {
    std::string text;
    bool truncated = false;
};
ShownBody shownBodyText(const InboundMessage& message, std::size_t limit = kBodyDisplayLimit);

// The short time label of a moment, in local time: "Just now" (under a minute, or later than
// now), "<n> minutes ago" / "<n> hours ago" earlier today, "Yesterday", else "Mar 5".
std::string shortTimeLabel(std::chrono::system_clock::time_point then, std::chrono::system_clock::time_point now);
// The same for an ISO 8601 text; empty when it cannot be read.
std::string shortTimeLabel(const std::string& iso, std::chrono::system_clock::time_point now);

// A moment as local date and time in the user's locale format; the text as it came when it
// cannot be read.
std::string localDateTime(const std::string& iso);

// The first character of each space-separated word, joined, case unchanged.
std::string initials(std::string_view from);

// Megabytes with two decimals: "0.00 MB", "3.50 MB".
std::string sizeInMegabytes(long long bytes);

// The reply subject: the subject unchanged when it begins with "re:" in any case, else "Re: "
// followed by it.
std::string replySubject(const std::string& displaySubject);

// Lower-cased (Unicode) and trimmed, the way the search compares texts.
std::string foldForSearch(std::string_view text);
std::string trimmed(std::string_view text);

// A name from the network reduced to a plain file name: only the part after the last "/" or
// "\", without control characters or bidirectional-text controls, without leading dots and
// spaces; "attachment" when nothing is left.
std::string plainFileName(std::string_view name);

// Standard Base64 (RFC 4648, "+/" alphabet, "=" padding), decoded strictly.
class Base64Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Throws Base64Error naming the fault: a character outside the alphabet (white space included),
// padding anywhere but at the end or more than two "=", or a length that is not a multiple of 4.
std::string decodeBase64Strict(std::string_view encoded);

}  // namespace quillhaven::mail
