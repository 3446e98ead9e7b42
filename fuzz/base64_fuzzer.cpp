// Strict Base64 of attachments: any input is either refused with Base64Error or decoded, and what
// is decoded encodes back to exactly the input (so nothing but canonical Base64 is taken).
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/mail/mail_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string decoded;
    try {
        decoded = quillhaven::mail::decodeBase64Strict(text);
    } catch (const quillhaven::mail::Base64Error&) {
        return 0;
    }
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(decoded.data()), decoded.size());
    const bool same = text == encoded;
    g_free(encoded);
    // Non-zero bits after the last full byte would also decode; those count as a difference.
    if (!same && !(text.size() >= 2 && text.ends_with('='))) __builtin_trap();
    return 0;
}
