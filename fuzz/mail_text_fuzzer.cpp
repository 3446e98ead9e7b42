// HTML bodies reduced to text, and the previews the Inbox and the notification centre show. Besides
// not crashing: a preview of valid UTF-8 is valid UTF-8 (cuts fall between characters), the two
// tag replacements agree, and a shown body stays within its limit.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/core/messages.hpp"
#include "ui/mail/mail_text.hpp"

using namespace quillhaven;

namespace {

bool validUtf8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

void require(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned mode = data[0];
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool valid = validUtf8(body);

    InboundMessage message;
    message.subject = body.substr(0, 64);
    if (mode & 1)
        message.text_body = body;
    else
        message.html_body = body;

    (void)mail::htmlToText(body);
    (void)mail::decodeBasicEntities(body);
    (void)mail::removeElements(body, "style");
    require(mail::replaceTagsLinear(body) == replaceTags(body));

    const std::string preview = mail::inboxPreview(message);
    const std::string notification = notificationPreview(message, "sales@kilimacoffee.co.tz");
    (void)mail::bodyText(message);
    if (valid) {
        require(validUtf8(preview));
        require(validUtf8(notification));
    }

    // Small limits, so the cuts land inside the fuzzer's short inputs.
    const std::size_t limit = 1 + (mode >> 1) % 64;
    const auto shown = mail::shownBodyText(message, limit);
    const std::string_view prefix = mail::utf8Prefix(body, limit);
    require(prefix.size() <= limit && body.compare(0, prefix.size(), prefix) == 0);
    // A line limit below the longest character (4 bytes) has no character boundary to cut at.
    const std::string broken = mail::breakLongLines(body, 4 + mode % 32);
    if (valid) {
        require(validUtf8(prefix));
        require(validUtf8(shown.text));
        require(validUtf8(broken));
    }
    (void)mail::initials(body);
    (void)mail::foldForSearch(body);
    return 0;
}
