/*
 * Splits pasted text into unique addresses and rejected pieces, and words the message that names
 * the rejected ones. parseRecipients walks the text once and holds words and quoted names back
 * until a bracketed address, a separator or the end of the text settles what they are. The settled
 * pieces go to a Collector, which tests them with looksLikeAddress and drops repeats. Tokens are
 * views into the caller's text; copies are made only when the Collector stores a piece.
 */
#include "ui/mail/recipient_list.hpp"

#include <glib.h>

#include <algorithm>
#include <unordered_set>

#include "ui/core/i18n.hpp"

namespace quillhaven::mail {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isSeparator(char c) { return isSpace(c) || c == ',' || c == ';'; }

// Makes the key by which addresses are compared. Only A to Z change, so the bytes of multi-byte
// UTF-8 characters stay as they are.
std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trimmedView(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

class Collector {
public:
    void address(std::string_view piece) {
        const std::string_view text = trimmedView(piece);
        if (text.empty()) return;
        if (!looksLikeAddress(text)) return invalidPiece(text);
        if (seen_.insert(asciiLower(text)).second) out_.addresses.emplace_back(text);
    }
    void invalidPiece(std::string_view piece) {
        // Rejected pieces are compared exactly, so Foo and foo are both reported.
        if (seenInvalid_.insert(std::string(piece)).second) out_.invalid.emplace_back(piece);
    }
    // Moves the result out, so it is called once, after the last piece.
    RecipientList take() { return std::move(out_); }

private:
    RecipientList out_;
    std::unordered_set<std::string> seen_;
    std::unordered_set<std::string> seenInvalid_;
};

// A piece of one entry: a bare word, a quoted name or an address in angle brackets.
struct Token {
    enum class Kind { Word, Quoted, Angle } kind;
    std::string_view text;  // for Quoted and Angle, with their marks
    std::string_view inner;
};

// A long piece cut to its first 60 characters and "…".
std::string shortened(const std::string& piece) {
    constexpr glong kLongest = 60;
    // Pieces that failed the UTF-8 check in looksLikeAddress also arrive here, and the character
    // functions below need valid input. The repaired copy passes this test, so the function calls
    // itself at most once.
    if (!g_utf8_validate(piece.data(), static_cast<gssize>(piece.size()), nullptr)) {
        gchar* valid = g_utf8_make_valid(piece.data(), static_cast<gssize>(piece.size()));
        std::string fixed = valid;
        g_free(valid);
        return shortened(fixed);
    }
    // Counts characters, not bytes, so the cut never splits one: 60 characters come back whole, 61
    // become the first 60 and the ellipsis.
    if (g_utf8_strlen(piece.data(), static_cast<gssize>(piece.size())) <= kLongest) return piece;
    const char* end = g_utf8_offset_to_pointer(piece.data(), kLongest);
    return std::string(piece.data(), end) + "…";
}

}  // namespace

bool looksLikeAddress(std::string_view address) {
    if (address.empty() || address.size() > 254) return false;
    if (!g_utf8_validate(address.data(), static_cast<gssize>(address.size()), nullptr)) return false;
    for (const char c : address) {
        // Where char is signed, bytes from 0x80 up are negative and would count as control
        // characters; unsigned, they pass and non-ASCII addresses are accepted.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || isSpace(c)) return false;
        if (std::string_view("<>()[],;:\"\\").find(c) != std::string_view::npos) return false;
    }
    const std::size_t at = address.find('@');
    // The index of the @ is also the local part's length in bytes, so 64 is accepted and 65 is
    // not.
    if (at == std::string_view::npos || at == 0 || at > 64 || address.find('@', at + 1) != std::string_view::npos)
        return false;
    const std::string_view local = address.substr(0, at);
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) return false;
    const std::string_view domain = address.substr(at + 1);
    if (domain.empty() || domain.find('.') == std::string_view::npos) return false;
    std::size_t start = 0;
    // The test is "<=" so that a trailing dot leaves one last, empty label to reject. For mail.org
    // (8 bytes) the labels are mail and org, then start becomes 9 and the loop ends; for mail.org.
    // start becomes 9, equal to the size, and the empty label fails.
    while (start <= domain.size()) {
        const std::size_t dot = std::min(domain.find('.', start), domain.size());
        const std::string_view label = domain.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        start = dot + 1;
    }
    return true;
}

RecipientList parseRecipients(std::string_view text) {
    Collector collector;
    std::vector<Token> pending;  // words and quoted names not yet known to be a name or an address
    // Settles an entry that had no bracketed address after these pieces: each word is tested by
    // itself, so two plain words give two rejected pieces, while a quoted name is rejected whole,
    // with its quotes.
    const auto flush = [&] {
        for (const Token& t : pending) {
            if (t.kind == Token::Kind::Quoted)
                collector.invalidPiece(t.text);
            else
                collector.address(t.text);
        }
        pending.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ',' || c == ';' || c == '\n' || c == '\r') {
            flush();  // an entry ends here
            ++i;
        } else if (isSpace(c)) {
            // White space other than a line end parts words but keeps the entry open, so a name of
            // several words can still be followed by its address.
            ++i;
        } else if (c == '"') {
            std::size_t end = text.find('"', i + 1);
            // Without a closing quote the piece runs to the end of the text.
            end = end == std::string_view::npos ? text.size() : end + 1;
            pending.push_back({Token::Kind::Quoted, text.substr(i, end - i), text.substr(i + 1, end - i - 1)});
            i = end;
        } else if (c == '<' && text.find('>', i + 1) != std::string_view::npos) {
            const std::size_t end = text.find('>', i + 1);
            const std::string_view inner = text.substr(i + 1, end - i - 1);
            // What came before it in the entry is its display name, except for plain addresses.
            for (const Token& t : pending)
                if (t.kind == Token::Kind::Word && t.text.find('@') != std::string_view::npos)
                    collector.address(t.text);
            // The words of a display name are dropped here without being reported.
            pending.clear();
            // An empty pair of brackets is reported with its marks, since address() would drop the
            // blank text silently.
            if (trimmedView(inner).empty())
                collector.invalidPiece(text.substr(i, end - i + 1));
            else
                collector.address(inner);
            i = end + 1;
        } else {
            std::size_t end = i;
            // A bracket ends a word unless it is the word's first character. That exception takes
            // in an opening bracket that is never closed; without it end would stay at i and the
            // outer loop would never advance.
            while (end < text.size() && !isSeparator(text[end]) && text[end] != '"' && !(text[end] == '<' && end > i))
                ++end;
            pending.push_back({Token::Kind::Word, text.substr(i, end - i), {}});
            i = end;
        }
    }
    // The last entry needs no separator after it.
    flush();
    return collector.take();
}

std::string invalidRecipientsText(const std::vector<std::string>& invalid, std::size_t named) {
    if (invalid.empty()) return {};
    // At least one piece is named even when the caller asks for 0. With 7 rejected pieces and
    // named at 5, five are quoted and the text says 2 more.
    const std::size_t shown = std::min(invalid.size(), std::max<std::size_t>(named, 1));
    std::string pieces;
    for (std::size_t k = 0; k < shown; ++k) {
        if (k > 0) pieces += ", ";
        pieces += "“" + shortened(invalid[k]) + "”";
    }
    if (invalid.size() > shown)
        // TRANSLATORS: %1 is a list of quoted pieces of text, %2 how many more are not shown.
        return fill(_("These are not email addresses: %1 and %2 more."),
                    {pieces, std::to_string(invalid.size() - shown)});
    // TRANSLATORS: %1 is one quoted piece of text, or a list of them.
    return fill(ngettext_("This is not an email address: %1.", "These are not email addresses: %1.",
                          static_cast<unsigned long>(invalid.size())),
                {pieces});
}

}  // namespace quillhaven::mail
