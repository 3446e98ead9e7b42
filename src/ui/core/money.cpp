#include "ui/core/money.hpp"

#include <glib.h>

#include <climits>
#include <clocale>

namespace quillhaven {

std::string groupDigits(long long value, std::string_view separator, std::string_view grouping) {
    const bool negative = value < 0;
    // Through unsigned, so the most negative value has a magnitude too.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    size_t end = digits.size();
    size_t g = 0;
    int size = grouping.empty() ? 0 : static_cast<unsigned char>(grouping[0]);
    while (end > 0) {
        if (size <= 0 || size == CHAR_MAX || static_cast<size_t>(size) >= end) {
            out.insert(0, digits.substr(0, end));
            break;
        }
        out.insert(0, std::string(separator) + digits.substr(end - static_cast<size_t>(size), static_cast<size_t>(size)));
        end -= static_cast<size_t>(size);
        if (g + 1 < grouping.size()) size = static_cast<unsigned char>(grouping[++g]);
    }
    return negative ? "-" + out : out;
}

std::string localeGrouped(long long value) {
    const std::lconv* conventions = std::localeconv();
    const char* separator = conventions && conventions->thousands_sep ? conventions->thousands_sep : "";
    const char* grouping = conventions && conventions->grouping ? conventions->grouping : "";
    return groupDigits(value, separator, grouping);
}

std::string tzsText(long long value) { return localeGrouped(value) + " TZS"; }

std::optional<long long> parseAmount(std::string_view text) {
    long long value = 0;
    int digits = 0;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    bool lastWasDigit = false;
    while (at < end) {
        const gunichar c = g_utf8_get_char_validated(at, end - at);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return std::nullopt;
        at = g_utf8_next_char(at);
        int digit = -1;
        if (c >= '0' && c <= '9') digit = static_cast<int>(c - '0');
        else if (c >= 0x0660 && c <= 0x0669) digit = static_cast<int>(c - 0x0660);
        else if (c >= 0x06F0 && c <= 0x06F9) digit = static_cast<int>(c - 0x06F0);
        if (digit >= 0) {
            if (++digits > 12) return std::nullopt;
            value = value * 10 + digit;
            lastWasDigit = true;
            continue;
        }
        const bool separator = c == ' ' || c == 0x00A0 || c == 0x202F || c == ',' || c == 0x066C;
        // Separators only between digits (leading and trailing spaces are trimmed).
        if (separator && (c == ' ' || lastWasDigit)) {
            if (c != ' ') lastWasDigit = false;
            continue;
        }
        return std::nullopt;
    }
    return value;
}

std::string localDate(const std::string& iso) { return localTime(iso, "%x"); }

std::string localTime(const std::string& iso, const char* pattern) {
    GDateTime* at = g_date_time_new_from_iso8601(iso.c_str(), nullptr);
    if (!at) return iso;
    GDateTime* local = g_date_time_to_local(at);
    g_date_time_unref(at);
    if (!local) return iso;
    gchar* text = g_date_time_format(local, pattern);
    g_date_time_unref(local);
    if (!text) return iso;
    std::string out = text;
    g_free(text);
    return out;
}

}  // namespace quillhaven
