/*
 * Copies text byte by byte and leaves out the three-byte sequences of the bidirectional controls.
 */
#include "ui/core/shown_text.hpp"

namespace quillhaven {

std::string withoutBidiControls(std::string_view text) {
    // All nine controls are E2 80 AA..AE and E2 81 A6..A9 in UTF-8.
    if (text.find('\xE2') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A sequence cut off at the end of the text is kept, since both following bytes must exist
        // before they are read.
        if (text[i] == '\xE2' && i + 2 < text.size()) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
                // Together with the loop's own step this passes three bytes: 61 E2 80 AE 62 comes
                // out as 61 62.
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace quillhaven
