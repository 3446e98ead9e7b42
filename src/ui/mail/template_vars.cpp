#include "ui/mail/template_vars.hpp"

#include <algorithm>


namespace quillhaven {

namespace {

bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Appends the names of `text` that `names` does not hold yet. Placeholders are searched left to
// right without overlapping; a failed attempt moves on by one character, so "{{{a}}}" holds "a".
void collect(std::string_view text, std::vector<std::string>& names) {
    std::size_t pos = 0;
    while (pos + 1 < text.size()) {
        const std::size_t open = text.find("{{", pos);
        if (open == std::string_view::npos) return;
        std::size_t cursor = open + 2;
        while (cursor < text.size() && isSpace(text[cursor])) ++cursor;
        const std::size_t nameStart = cursor;
        while (cursor < text.size() && isNameChar(text[cursor])) ++cursor;
        const std::size_t nameEnd = cursor;
        while (cursor < text.size() && isSpace(text[cursor])) ++cursor;
        if (nameEnd == nameStart || text.substr(cursor, 2) != "}}") {
            pos = open + 1;
            continue;
        }
        std::string name(text.substr(nameStart, nameEnd - nameStart));
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
        pos = cursor + 2;
    }
}

}  // namespace

std::vector<std::string> templateVariables(std::string_view text) {
    std::vector<std::string> names;
    collect(text, names);
    return names;
}

std::vector<std::string> templateVariables(const Template& t) {
    std::vector<std::string> names;
    collect(t.subject, names);
    collect(t.text_body.value_or(""), names);
    collect(t.html_body.value_or(""), names);
    return names;
}

}  // namespace quillhaven
