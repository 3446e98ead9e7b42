/*
 * Writes amounts and time stamps the way the active language expects, and reads amounts back from
 * text. Amounts go from tzsText() through localeGrouped(), which picks the separator and group
 * sizes, to groupDigits(), which applies them. Dates go from localDate() through localTime(),
 * which converts to the local zone, to formatLocal(), which rewrites the pattern first when the
 * language is Swahili. Other languages depend on the process's C locale, so that has to be set
 * before these functions are called.
 */
#include "ui/core/money.hpp"

#include <glib.h>

#include <climits>
#include <clocale>

#include "ui/core/i18n.hpp"

namespace quillhaven {

// `grouping` follows the lconv convention: each byte is a group size counted from the right, and
// the last one repeats. 1234567 with "\3" becomes 1,234,567; with "\3\2" it becomes 12,34,567.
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
        // An empty grouping or a size of CHAR_MAX ends the grouping, and so does a group that
        // would take all remaining digits; the rest goes in front without a separator, so none
        // ever leads.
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
    // Swahili as Tanzania writes it: 12,500.
    if (activeLanguage() == "sw") return groupDigits(value, ",", "\3");
    // localeconv() returns storage that a later setlocale() or localeconv() may overwrite; the
    // strings are used up before this function returns.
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
        // These two values are GLib's marks for invalid and for incomplete UTF-8; they must be
        // caught before g_utf8_next_char() steps on.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return std::nullopt;
        at = g_utf8_next_char(at);
        int digit = -1;
        if (c >= '0' && c <= '9') digit = static_cast<int>(c - '0');
        else if (c >= 0x0660 && c <= 0x0669) digit = static_cast<int>(c - 0x0660);
        else if (c >= 0x06F0 && c <= 0x06F9) digit = static_cast<int>(c - 0x06F0);
        if (digit >= 0) {
            // At most 12 digits, leading zeros included, which keeps the multiplication below far
            // from overflowing.
            if (++digits > 12) return std::nullopt;
            value = value * 10 + digit;
            lastWasDigit = true;
            continue;
        }
        const bool separator = c == ' ' || c == 0x00A0 || c == 0x202F || c == ',' || c == 0x066C;
        // Separators only between digits (leading and trailing spaces are trimmed).
        if (separator && (c == ' ' || lastWasDigit)) {
            // Clearing the flag makes the next separator other than a plain space need a digit
            // first: "12,500" gives 12500, while ",500" and "1,,5" are refused.
            if (c != ' ') lastWasDigit = false;
            continue;
        }
        // Signs and decimal points end up here, so a parsed amount is a whole number and not
        // negative.
        return std::nullopt;
    }
    return value;
}

std::string localDate(const std::string& iso) { return localTime(iso, "%x"); }

namespace {

constexpr const char* kSwahiliMonths[] = {"Januari", "Februari", "Machi",    "Aprili",  "Mei",      "Juni",
                                          "Julai",   "Agosti",   "Septemba", "Oktoba",  "Novemba",  "Desemba"};
constexpr const char* kSwahiliMonthsShort[] = {"Jan", "Feb", "Mac", "Apr", "Mei", "Jun",
                                               "Jul", "Ago", "Sep", "Okt", "Nov", "Des"};
// Monday first, as g_date_time_get_day_of_week counts (1 = Monday).
constexpr const char* kSwahiliDays[] = {"Jumatatu", "Jumanne", "Jumatano", "Alhamisi",
                                        "Ijumaa",   "Jumamosi", "Jumapili"};

// The pattern with the names and the locale's composite formats spelt out in Swahili, so that
// g_date_time_format only has numbers left to fill in. Times are on the 24-hour clock.
std::string swahiliPattern(GDateTime* at, std::string_view pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        std::size_t j = i + 1;
        std::string flags;
        // Flags between "%" and the letter are collected so that the default case can put them
        // back: "%-d" stays "%-d". The replaced conversions drop them.
        while (j < pattern.size() && std::string_view("-_0^#").find(pattern[j]) != std::string_view::npos)
            flags += pattern[j++];
        if (j >= pattern.size()) {
            out += pattern.substr(i);
            break;
        }
        // GLib counts months and weekdays from 1, the tables from 0.
        const int month = g_date_time_get_month(at) - 1;
        const int day = g_date_time_get_day_of_week(at) - 1;
        switch (pattern[j]) {
            case 'B': out += kSwahiliMonths[month]; break;
            case 'b':
            case 'h': out += kSwahiliMonthsShort[month]; break;
            case 'A':
            // The short weekday uses the full name too, as there is no table of short ones.
            case 'a': out += kSwahiliDays[day]; break;
            case 'x':
            case 'D': out += "%d/%m/%Y"; break;
            case 'X':
            case 'T': out += "%H:%M:%S"; break;
            case 'r':
            case 'R': out += "%H:%M"; break;
            // The inner pattern contains no %c, so the recursion goes one level deep.
            case 'c': out += swahiliPattern(at, "%A, %-d %B %Y %H:%M:%S"); break;
            case 'p':
            // A 24-hour clock has no AM/PM, so the marker vanishes; formatLocal() trims a space it
            // leaves at the end.
            case 'P': break;
            case 'I': out += "%H"; break;
            case 'l': out += "%k"; break;
            default: out += "%" + flags + pattern[j];
        }
        // Continues after the conversion letter, so the second "%" of "%%" is not taken for a new
        // conversion.
        i = j;
    }
    return out;
}

}  // namespace

// Borrows `local`, which the caller still has to release.
std::string formatLocal(GDateTime* local, const char* pattern) {
    if (!local) return {};
    std::string swahili;
    if (activeLanguage() == "sw") {
        swahili = swahiliPattern(local, pattern);
        // `pattern` now points into `swahili`, which therefore has to live until the formatting is
        // done.
        pattern = swahili.c_str();
    }
    gchar* text = g_date_time_format(local, pattern);
    if (!text) return {};
    std::string out = text;
    g_free(text);
    // A trailing space left by a dropped AM/PM marker.
    while (!out.empty() && out.back() == ' ' && !swahili.empty()) out.pop_back();
    return out;
}

std::string localTime(const std::string& iso, const char* pattern) {
    // With no default zone GLib rejects text that names none, so such a time stamp is returned
    // unchanged, as is one that cannot be parsed.
    GDateTime* at = g_date_time_new_from_iso8601(iso.c_str(), nullptr);
    if (!at) return iso;
    GDateTime* local = g_date_time_to_local(at);
    g_date_time_unref(at);
    if (!local) return iso;
    std::string out = formatLocal(local, pattern);
    g_date_time_unref(local);
    return out.empty() ? iso : out;
}

}  // namespace quillhaven
