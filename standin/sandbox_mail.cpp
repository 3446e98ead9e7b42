// Sandbox logins and the messages the SMTP catcher stores: MIME parsed with GMime, so encoded
// words (RFC 2047), parameter encodings (RFC 2231), charsets and transfer encodings come out as
// UTF-8 text.
#include "sandbox_mail.hpp"

#include <gmime/gmime.h>

#include <mutex>
#include <optional>

namespace quillhaven::standin {

namespace {

// Parses may start on several threads; call_once lets one of them initialise GMime while the
// others wait.
void initialiseMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Takes ownership of a string allocated by GLib: copies it, frees it and maps null to an empty
// string. Don't pass borrowed pointers, such as the one from g_mime_part_get_filename.
std::string ownedText(char* text) {
    if (!text) return {};
    std::string out(text);
    g_free(text);
    return out;
}

// Line ends as LF alone, as every text the service answers with.
std::string unixLines(std::string text) {
    std::string out;
    out.reserve(text.size());
    // Drops a CR only when an LF follows, so "a\r\nb\rc" becomes "a\nb\rc".
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// UTF-8 always: anything else is replaced, never refused.
std::string validUtf8(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    return ownedText(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
}

std::string addresses(InternetAddressList* list) {
    if (!list || internet_address_list_length(list) == 0) return {};
    return ownedText(internet_address_list_to_string(list, nullptr, FALSE));
}

// Writes the decoded content to a null stream, which counts bytes without storing them, so a large
// attachment needs no second buffer. The content object is borrowed; the sink is ours to release.
int64_t decodedSize(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content) return 0;
    GMimeStream* sink = g_mime_stream_null_new();
    g_mime_data_wrapper_write_to_stream(content, sink);
    const int64_t size = static_cast<int64_t>(GMIME_STREAM_NULL(sink)->written);
    g_object_unref(sink);
    return size;
}

// Called by g_mime_message_foreach for the parts of the message, with the ParsedMail as data. The
// first non-empty plain text and the first HTML part become the bodies; a further text part falls
// through to the attachments.
void collect(GMimeObject* parent, GMimeObject* part, gpointer data) {
    (void)parent;
    auto* parsed = static_cast<ParsedMail*>(data);
    if (GMIME_IS_MESSAGE_PART(part)) return;  // a forwarded message stays inside its part
    // Multipart containers carry no content of their own; their children arrive in separate calls.
    if (!GMIME_IS_PART(part)) return;
    GMimeContentType* type = g_mime_object_get_content_type(part);
    const std::string mime = ownedText(g_mime_content_type_get_mime_type(type));
    const char* filename = g_mime_part_get_filename(GMIME_PART(part));
    // A filename is enough to make a part an attachment, so a named text file doesn't become the
    // body.
    const bool attachment = g_mime_part_is_attachment(GMIME_PART(part)) || filename;
    if (!attachment && GMIME_IS_TEXT_PART(part)) {
        const std::string text = unixLines(validUtf8(ownedText(g_mime_text_part_get_text(GMIME_TEXT_PART(part)))));
        if (g_mime_content_type_is_type(type, "text", "plain") && parsed->text.empty()) {
            parsed->text = text;
            return;
        }
        if (g_mime_content_type_is_type(type, "text", "html") && !parsed->html) {
            parsed->html = text;
            return;
        }
    }
    parsed->attachments.push_back(
        {validUtf8(filename ? filename : "attachment"), validUtf8(mime), decodedSize(GMIME_PART(part))});
}

}  // namespace

ParsedMail parseMail(const std::string& data) {
    initialiseMime();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(data.data(), data.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    // The message keeps its own references to what it needs, so parser and stream can go before
    // the early return below.
    g_object_unref(parser);
    g_object_unref(stream);
    ParsedMail parsed;
    if (!message) return parsed;
    if (const char* s = g_mime_message_get_subject(message)) parsed.subject = validUtf8(s);
    // The address lists belong to the message, so they are read before it is released and are not
    // freed here.
    parsed.from = validUtf8(addresses(g_mime_message_get_from(message)));
    parsed.to = validUtf8(addresses(g_mime_message_get_to(message)));
    g_mime_message_foreach(message, collect, &parsed);
    g_object_unref(message);
    return parsed;
}

}  // namespace quillhaven::standin
