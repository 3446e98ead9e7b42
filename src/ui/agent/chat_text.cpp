/*
 * Copies text while counting the characters since the last whitespace, and adds a break when a
 * count reaches the limit.
 */
#include "ui/agent/chat_text.hpp"

namespace quillhaven::chat {

std::string withBreakOpportunities(std::string_view text, std::size_t every) {
    std::string out;
    out.reserve(text.size() + text.size() / (every ? every : 1) * 3);
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool startsCharacter = (c & 0xC0) != 0x80;
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            run = 0;
        } else if (startsCharacter) {
            // With `every` at 200, a run of 450 characters gets breaks after 200 and 400; zero
            // adds none.
            if (every && run == every) {
                out += "\u200B";
                run = 0;
            }
            ++run;
        }
        out += text[i];
    }
    return out;
}

}  // namespace quillhaven::chat
