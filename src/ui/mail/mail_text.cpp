#include "ui/mail/mail_text.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/money.hpp"
#include "ui/core/shown_text.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace quillhaven::mail {

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(text[at + i]) != lowerAscii(prefix[i])) return false;
    return true;
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':';
}

// Whether `<name` (not followed by more name characters) begins at `at`.
bool tagStartsAt(std::string_view html, std::size_t at, std::string_view opener) {
    if (!startsWithNoCase(html, at, opener)) return false;
    const std::size_t after = at + opener.size();
    return after >= html.size() || !isNameChar(html[after]);
}

// Where `<name` (not followed by more name characters) begins at or after `from`, or npos.
std::size_t findTagStart(std::string_view html, std::size_t from, std::string_view opener) {
    while (from < html.size()) {
        const std::size_t lt = html.find('<', from);
        if (lt == std::string_view::npos || tagStartsAt(html, lt, opener)) return lt;
        from = lt + 1;
    }
    return std::string_view::npos;
}

// Where the element whose opening tag begins at `start` ends: just after the ">" of the next
// closing tag (`closer` is "</name"), or npos when the element is never closed.
std::size_t elementEnd(std::string_view html, std::size_t start, std::string_view closer) {
    const std::size_t openEnd = html.find('>', start);
    if (openEnd == std::string_view::npos) return openEnd;
    const std::size_t close = findTagStart(html, openEnd + 1, closer);
    const std::size_t closeEnd = close == std::string_view::npos ? close : html.find('>', close);
    return closeEnd == std::string_view::npos ? closeEnd : closeEnd + 1;
}

// The elements whose content is no text for a reader: style sheets and scripts.
struct NonTextElement {
    std::string_view opener, closer;
};
constexpr std::array<NonTextElement, 2> kNonTextElements = {{{"<style", "</style"}, {"<script", "</script"}}};

// The length in bytes of the UTF-8 sequence that starts with `lead` (1 for stray bytes).
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// The first `count` characters of a UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) at += sequenceLength(static_cast<unsigned char>(text[at]));
    return text.substr(0, std::min(at, text.size()));
}

struct GDateTimeDeleter {
    void operator()(GDateTime* dt) const { g_date_time_unref(dt); }
};
using DateTime = std::unique_ptr<GDateTime, GDateTimeDeleter>;

DateTime localTime(std::chrono::system_clock::time_point t) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
    GDateTime* utc = g_date_time_new_from_unix_utc(us / 1000000);
    if (!utc) return nullptr;
    GDateTime* withMicros = g_date_time_add(utc, us % 1000000);
    g_date_time_unref(utc);
    if (!withMicros) return nullptr;
    GDateTime* local = g_date_time_to_local(withMicros);
    g_date_time_unref(withMicros);
    return DateTime(local);
}

bool sameDay(GDateTime* a, GDateTime* b) {
    return g_date_time_get_year(a) == g_date_time_get_year(b) &&
           g_date_time_get_day_of_year(a) == g_date_time_get_day_of_year(b);
}

bool isBidiControl(gunichar c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

bool isControl(gunichar c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

constexpr std::size_t kMaxFileNameBytes = 255;

}  // namespace

std::string replaceTagsLinear(std::string_view html) {
    const std::size_t lastClose = html.rfind('>');
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t lt = html.find('<', i);
        // No ">" after this "<" means no tag from here on: the rest is text.
        if (lt == std::string_view::npos || lastClose == std::string_view::npos || lt > lastClose) {
            out.append(html.substr(i));
            break;
        }
        out.append(html.substr(i, lt - i));
        const std::size_t gt = html.find('>', lt + 1);
        out += ' ';
        i = gt + 1;
    }
    return out;
}

std::string inboxPreview(const InboundMessage& message) {
    std::string_view source;
    bool html = false;
    if (message.text_body && !message.text_body->empty()) {
        source = *message.text_body;
    } else if (message.html_body && !message.html_body->empty()) {
        source = *message.html_body;
        html = true;
    }
    // Only the start of a long body can reach the preview; a tag costs at least one character of
    // output, so 4 bytes per character plus one tag search bounds what has to be read. Style and
    // script elements of an HTML body are dropped whole, as the reader drops them.
    std::string reduced;
    const std::size_t lastClose = source.rfind('>');
    std::size_t i = 0, produced = 0;
    while (i < source.size() && produced < kPreviewLength) {
        if (source[i] == '<' && lastClose != std::string_view::npos && i < lastClose) {
            if (html) {
                const auto skipped = std::find_if(kNonTextElements.begin(), kNonTextElements.end(),
                                                  [&](const auto& e) { return tagStartsAt(source, i, e.opener); });
                const std::size_t end =
                    skipped == kNonTextElements.end() ? std::string_view::npos : elementEnd(source, i, skipped->closer);
                if (end != std::string_view::npos) {
                    i = end;
                    continue;
                }
            }
            reduced += ' ';
            ++produced;
            i = source.find('>', i + 1) + 1;
            continue;
        }
        const std::size_t len = std::min(sequenceLength(static_cast<unsigned char>(source[i])), source.size() - i);
        reduced.append(source.substr(i, len));
        i += len;
        ++produced;
    }
    // One line beside the sender and subject: a direction control in the body must not act on it.
    reduced = withoutBidiControls(reduced);
    return reduced.empty() ? std::string(_(kEmptyPreview)) : firstCharacters(reduced, kPreviewLength);
}

std::string removeElements(std::string_view html, std::string_view name) {
    const std::string opener = "<" + std::string(name);
    const std::string closer = "</" + std::string(name);
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t start = findTagStart(html, i, opener);
        if (start == std::string_view::npos) break;
        const std::size_t end = elementEnd(html, start, closer);
        if (end == std::string_view::npos) break;
        out.append(html.substr(i, start - i));
        i = end;
    }
    if (i < html.size()) out.append(html.substr(i));
    return out;
}

std::string decodeBasicEntities(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, char>, 4> kReferences = {
        {{"&nbsp;", ' '}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}}};
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        i = amp;
        bool decoded = false;
        for (const auto& [reference, character] : kReferences) {
            if (startsWithNoCase(text, amp, reference)) {
                out += character;
                i = amp + reference.size();
                decoded = true;
                break;
            }
        }
        if (!decoded) out += text[i++];
    }
    return out;
}

std::string htmlToText(std::string_view html) {
    return decodeBasicEntities(replaceTagsLinear(removeElements(removeElements(html, "style"), "script")));
}

std::string bodyText(const InboundMessage& message) {
    if (message.text_body && !message.text_body->empty()) return *message.text_body;
    if (message.html_body) return htmlToText(*message.html_body);
    return {};
}

std::string_view utf8Prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    // Step back over continuation bytes so no character is cut in half.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string breakLongLines(std::string text, std::size_t longest) {
    if (longest == 0) return text;
    std::string out;
    std::size_t lineStart = 0;  // in `text`; `text` before it is in `out` once something was broken
    std::size_t copied = 0;
    while (lineStart < text.size()) {
        const std::size_t newline = text.find('\n', lineStart);
        const std::size_t lineEnd = newline == std::string::npos ? text.size() : newline;
        if (lineEnd - lineStart <= longest) {
            if (newline == std::string::npos) break;
            lineStart = newline + 1;
            continue;
        }
        // Break this line: after the last space or tab in its first `longest` bytes, else at a
        // character boundary.
        const std::string_view window(text.data() + lineStart, longest);
        std::size_t cut = window.find_last_of(" \t");
        cut = cut == std::string_view::npos || cut == 0 ? utf8Prefix(std::string_view(text).substr(lineStart), longest).size()
                                                        : cut + 1;
        if (cut == 0) cut = longest;  // not UTF-8: any byte boundary will do
        if (out.empty()) out.reserve(text.size() + text.size() / longest + 1);
        out.append(text, copied, lineStart + cut - copied);
        out += '\n';
        copied = lineStart = lineStart + cut;
    }
    if (copied == 0) return text;
    out.append(text, copied, std::string::npos);
    return out;
}

ShownBody shownBodyText(const InboundMessage& message, std::size_t limit) {
    ShownBody shown;
    std::string reduced;
    std::string_view full;
    if (message.text_body && !message.text_body->empty()) {
        full = *message.text_body;
    } else if (message.html_body) {
        // Only the start of a long HTML body can reach the reader: reducing 30 MB of markup to
        // show its first megabyte took longer than a frame may. Markup is rarely more than
        // eight times its text.
        const std::string_view html = *message.html_body;
        const std::string_view start = utf8Prefix(html, limit * 8);
        shown.truncated = start.size() < html.size();
        reduced = htmlToText(start);
        full = reduced;
    }
    const std::string_view prefix = utf8Prefix(full, limit);
    shown.truncated = shown.truncated || prefix.size() < full.size();
    shown.text = breakLongLines(std::string(prefix));
    return shown;
}

std::string shortTimeLabel(std::chrono::system_clock::time_point then, std::chrono::system_clock::time_point now) {
    if (then > now || now - then < std::chrono::seconds(60)) return _("Just now");
    const DateTime local = localTime(then);
    const DateTime today = localTime(now);
    if (!local || !today) return {};
    if (sameDay(local.get(), today.get())) {
        return timeAgoInWords(then, now, false);
    }
    const DateTime yesterday(g_date_time_add_days(today.get(), -1));
    if (yesterday && sameDay(local.get(), yesterday.get())) return _("Yesterday");
    return formatLocal(local.get(), "%b %-d");
}

std::string shortTimeLabel(const std::string& iso, std::chrono::system_clock::time_point now) {
    const auto at = parseTimestamp(iso);
    return at ? shortTimeLabel(*at, now) : std::string();
}

std::string localDateTime(const std::string& iso) {
    const auto at = parseTimestamp(iso);
    if (!at) return iso;
    const DateTime local = localTime(*at);
    if (!local) return iso;
    const std::string out = formatLocal(local.get(), "%c");
    return out.empty() ? iso : out;
}

std::string initials(std::string_view from) {
    std::string out;
    std::size_t i = 0;
    while (i < from.size()) {
        if (from[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t len = std::min(sequenceLength(static_cast<unsigned char>(from[i])), from.size() - i);
        out.append(from.substr(i, len));
        const std::size_t space = from.find(' ', i);
        if (space == std::string_view::npos) break;
        i = space;
    }
    return out;
}

std::string sizeInMegabytes(long long bytes) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f MB", static_cast<double>(bytes) / 1048576.0);
    return buffer;
}

std::string replySubject(const std::string& displaySubject) {
    if (startsWithNoCase(displaySubject, 0, "re:")) return displaySubject;
    return "Re: " + displaySubject;
}

std::string trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t b = 0, e = text.size();
    while (b < e && isSpace(text[b])) ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

std::string foldForSearch(std::string_view text) {
    const std::string t = trimmed(text);
    // Fast path: ASCII needs no tables.
    if (std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out = t;
        for (char& c : out) c = lowerAscii(c);
        return out;
    }
    gchar* valid = g_utf8_make_valid(t.data(), static_cast<gssize>(t.size()));
    gchar* lower = g_utf8_strdown(valid, -1);
    std::string out = lower;
    g_free(lower);
    g_free(valid);
    return out;
}

std::string plainFileName(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    gchar* valid = g_utf8_make_valid(name.data(), static_cast<gssize>(name.size()));
    std::string kept;
    for (const gchar* p = valid; *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (isControl(c) || isBidiControl(c)) continue;
        kept.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
    }
    g_free(valid);
    const std::size_t first = kept.find_first_not_of(". ");
    kept = first == std::string::npos ? std::string() : kept.substr(first);
    while (!kept.empty() && kept.back() == ' ') kept.pop_back();
    // TRANSLATORS: the file name offered for an attachment that came without a usable one.
    if (kept.empty()) return _("attachment");
    if (kept.size() > kMaxFileNameBytes) {
        // Keep a short extension; shorten the stem.
        const std::size_t dot = kept.rfind('.');
        const std::string ext = (dot != std::string::npos && kept.size() - dot <= 16) ? kept.substr(dot) : "";
        kept = std::string(utf8Prefix(kept, kMaxFileNameBytes - ext.size())) + ext;
    }
    return kept;
}

std::string decodeBase64Strict(std::string_view encoded) {
    static const std::array<signed char, 256> kValues = [] {
        std::array<signed char, 256> table{};
        table.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        return table;
    }();
    if (encoded.size() % 4 != 0)
        // TRANSLATORS: why a received attachment could not be saved: completes "Could not save
        // “<file>”: …." (this text and the next three).
        throw Base64Error(_("the content is cut short (its Base64 length is not a multiple of 4)"));
    std::size_t padding = 0;
    if (!encoded.empty() && encoded.back() == '=') ++padding;
    if (encoded.size() >= 2 && encoded[encoded.size() - 2] == '=') ++padding;
    const std::size_t dataLength = encoded.size() - padding;
    std::string out;
    out.reserve(encoded.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < dataLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(encoded[i]);
        const int value = kValues[c];
        if (value < 0) {
            if (c == '=') throw Base64Error(_("the content has Base64 padding in the middle"));
            throw Base64Error(fill(_("the content has a character that is not Base64 at position %1"), {std::to_string(i + 1)}));
        }
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // The bits left over from a padded group must be zero: anything else is not what an encoder
    // writes, so the text was damaged.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) throw Base64Error(_("the content has malformed Base64 padding"));
    return out;
}

}  // namespace quillhaven::mail
