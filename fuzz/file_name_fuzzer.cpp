// A file name from the network reduced to a plain one before a save dialog offers it: never a path,
// never empty, never hidden or "..", never a control or bidirectional-text control character.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/mail/mail_text.hpp"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

bool hasControl(const std::string& name) {
    for (const char* p = name.c_str(); *p;) {
        const gunichar c = g_utf8_get_char_validated(p, -1);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
        if (c < 0x20 || c == 0x7F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
            c == 0x200F || c == 0x061C)
            return true;
        p = g_utf8_next_char(p);
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string given(reinterpret_cast<const char*>(data), size);
    const std::string name = quillhaven::mail::plainFileName(given);
    require(!name.empty());
    require(name.find('/') == std::string::npos && name.find('\\') == std::string::npos);
    require(name.find('\0') == std::string::npos);
    require(name.front() != '.' && name.front() != ' ');
    if (g_utf8_validate(given.data(), static_cast<gssize>(given.size()), nullptr)) require(!hasControl(name));
    return 0;
}
