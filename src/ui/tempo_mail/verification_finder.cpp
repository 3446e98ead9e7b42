/*
 * Picks likely verification codes and links out of a message by looking at the words around them.
 * findVerification() chooses the plain text, or the HTML reduced to text when the plain text is
 * blank, and passes it to findCodes() together with the subject. Links come from the same body:
 * findLinksInText() scans running text, and findLinksInHtml() reads anchors first and then the
 * text. Candidates from both routes pass through considerLink(), and codes and links alike are
 * stored by addOnce(), which sets the limit and drops duplicates. The helpers compare in lower
 * case against the word tables, so table entries must be lower case too.
 */
#include "ui/tempo_mail/verification_finder.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace quillhaven {

namespace {

// Applies to each body separately and bounds the scanning work for very large messages. The
// subject is not cut.
constexpr std::size_t kReadAtMost = 64 * 1024;
constexpr std::size_t kMostOfEach = 3;
// Counted in words on each side of a candidate, not in characters.
constexpr int kNearWords = 6;

// Changes ASCII letters only and keeps the byte length. The link and HTML scanners depend on this:
// they search the lowered copy and use the positions found in the original text.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// These tests work on plain bytes without the locale, so bytes above 127, as in UTF-8 text, are
// simply none of these classes.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

// The empty check matters because all_of() is true for an empty range, and a word made of
// punctuation alone has an empty core.
bool allDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); }

// Matches the whole word exactly, so the caller must pass it already lowered.
template <std::size_t N>
bool oneOf(const std::string& word, const std::array<std::string_view, N>& words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Compared with whole words, so each form needs its own entry: "code" does not cover "codes".
constexpr std::array<std::string_view, 17> kCodeWords = {
    "code",    "codes", "otp",    "pin",      "passcode",    "verification", "verify",   "one-time", "2fa",
    "nambari", "namba", "msimbo", "nenosiri", "uthibitisho", "kuthibitisha", "kuhakiki", "token"};
constexpr std::array<std::string_view, 28> kMonths = {
    "january",  "february", "march", "april", "may",     "june",     "july",  "august", "september", "october",
    "november", "december", "jan",   "feb",   "mar",     "apr",      "jun",   "jul",    "aug",       "sep",
    "sept",     "oct",      "nov",   "dec",   "januari", "februari", "machi", "desemba"};
constexpr std::array<std::string_view, 8> kMoreMonths = {"aprili", "mei",      "juni",   "julai",
                                                         "agosti", "septemba", "oktoba", "novemba"};
// A number directly before or after one of these is taken as an amount, as in "5000 tzs".
constexpr std::array<std::string_view, 9> kCurrencies = {"tzs", "tsh",      "tshs", "usd", "ksh",
                                                         "kes", "shilingi", "$",    "sh"};
// Looked for before the number only: directly in front, or one word further when "no", "number" or
// "#" stands between.
constexpr std::array<std::string_view, 14> kNumberNames = {"order",   "invoice", "ref", "reference", "ticket",
                                                           "account", "acct",    "oda", "ankara",    "akaunti",
                                                           "simu",    "phone",   "tel", "mobile"};
// Searched as parts of words, unlike the other tables. "verif" finds both "verify" and
// "verification", also inside an address path.
constexpr std::array<std::string_view, 10> kLinkWords = {"verif",   "confirm",     "activat",  "thibitish", "hakiki",
                                                         "amilish", "uthibitisho", "validate", "washa",     "activate"};

bool isMonth(const std::string& w) { return oneOf(w, kMonths) || oneOf(w, kMoreMonths); }

bool speaksOfVerifying(std::string_view text) {
    const std::string l = lower(text);
    return std::any_of(kLinkWords.begin(), kLinkWords.end(),
                       [&](std::string_view w) { return l.find(w) != std::string::npos; });
}

// Named and numeric character references that verification mail uses; others stay as written.
std::string decodeEntities(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kNamed = {{{"&amp;", "&"},
                                                                                             {"&nbsp;", " "},
                                                                                             {"&lt;", "<"},
                                                                                             {"&gt;", ">"},
                                                                                             {"&quot;", "\""},
                                                                                             {"&#39;", "'"},
                                                                                             {"&#x2F;", "/"}}};
    // Goes through the text once and does not read its own output again: "&amp;lt;" becomes "&lt;"
    // and stays so.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&')
            for (const auto& [name, value] : kNamed)
                if (text.substr(i, name.size()) == name) {
                    out += value;
                    i += name.size();
                    replaced = true;
                    break;
                }
        if (!replaced) out += text[i++];
    }
    return out;
}

// The HTML's text: style and script blocks dropped, every tag one space, references decoded.
std::string htmlText(std::string_view html) {
    std::string out;
    // The block names are searched in the lowered copy, so "<STYLE>" is recognised too.
    const std::string l = lower(html);
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] != '<') {
            out += html[i++];
            continue;
        }
        for (std::string_view block : {std::string_view("style"), std::string_view("script")}) {
            if (l.compare(i + 1, block.size(), block) == 0) {
                const std::size_t close = l.find("</" + std::string(block), i);
                // Jumps to the closing tag, which the code below then consumes like any other tag.
                // A block that is never closed swallows the rest of the input.
                i = close == std::string::npos ? html.size() : close;
                break;
            }
        }
        const std::size_t end = html.find('>', i);
        // A "<" without any later ">" is not a tag, so the rest is kept as text.
        if (end == std::string_view::npos) {
            out.append(html.substr(i));
            break;
        }
        // The space keeps neighbouring cells or lines from running together. It can also split a
        // number: "123<b>456</b>" becomes "123 456", which findCodes() joins again.
        out += ' ';
        i = end + 1;
    }
    return decodeEntities(out);
}

// findCodes() reads the value from core and the sentence boundaries from endsSentence.
struct Word {
    std::string raw;   // as written
    std::string core;  // without the punctuation around it
    bool endsSentence = false;
};

constexpr std::string_view kAround = ",;:!?.()[]{}\"'`*<>“”‘’«»";

bool isAround(char c) { return kAround.find(c) != std::string_view::npos; }

// Splits at white space, then peels punctuation from both ends. "(123456)." gives the core
// "123456" with endsSentence set, because the full stop is met while peeling from the back.
// Punctuation inside a word stays, so "12:30" is not a plain number.
std::vector<Word> words(std::string_view text) {
    std::vector<Word> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !isSpace(text[i])) ++i;
        if (start == i) break;
        Word w;
        w.raw = std::string(text.substr(start, i - start));
        std::size_t a = 0, b = w.raw.size();
        // Typographic quotes are several bytes; peel ASCII punctuation and whole UTF-8 quotes.
        const auto peelFront = [&] {
            for (std::string_view q : {"“", "”", "‘", "’", "«", "»"})
                if (w.raw.compare(a, q.size(), q) == 0 && b - a >= q.size()) {
                    a += q.size();
                    return true;
                }
            if (a < b && isAround(w.raw[a])) {
                ++a;
                return true;
            }
            return false;
        };
        const auto peelBack = [&] {
            for (std::string_view q : {"“", "”", "‘", "’", "«", "»"})
                if (b - a >= q.size() && w.raw.compare(b - q.size(), q.size(), q) == 0) {
                    b -= q.size();
                    return true;
                }
            if (b > a && isAround(w.raw[b - 1])) {
                if (w.raw[b - 1] == '.' || w.raw[b - 1] == '!' || w.raw[b - 1] == '?') w.endsSentence = true;
                --b;
                return true;
            }
            return false;
        };
        while (peelFront()) {
        }
        while (peelBack()) {
        }
        w.core = w.raw.substr(a, b - a);
        out.push_back(std::move(w));
    }
    return out;
}

// Accepts capitals and digits mixed, with hyphens only inside: "AB-12" passes, while "ab12",
// "ABCD" and "123-456" do not. Requiring both kinds keeps out ordinary words in capitals.
bool letterDigitCode(const std::string& s) {
    if (s.size() < 4 || s.size() > 10 || s.front() == '-' || s.back() == '-') return false;
    bool letter = false, digit = false;
    for (char c : s) {
        if (isUpper(c))
            letter = true;
        else if (isDigit(c))
            digit = true;
        else if (c != '-')
            return false;
    }
    return letter && digit;
}

// Once the list is full, later finds are dropped, so the order of scanning decides which ones are
// kept.
void addOnce(std::vector<std::string>& list, std::string item) {
    if (list.size() < kMostOfEach && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(std::move(item));
}

// Walks the words once. Plain numbers are judged as a run together with their neighbours, mixed
// codes one by one, and both need a code word nearby.
void findCodes(std::string_view text, std::vector<std::string>& codes) {
    const std::vector<Word> all = words(text);
    std::vector<std::string> lowered;
    lowered.reserve(all.size());
    for (const auto& w : all) lowered.push_back(lower(w.core));
    // Sentence numbers: a code and its word must share a sentence.
    std::vector<int> sentence(all.size());
    for (std::size_t i = 0, s = 0; i < all.size(); ++i) {
        sentence[i] = static_cast<int>(s);
        // The number rises after the word that carries the mark, so that word still belongs to the
        // sentence it ends.
        if (all[i].endsSentence) ++s;
    }
    const auto nearCodeWord = [&](std::size_t from, std::size_t to) {
        // Clamped at zero before subtracting, since the index is unsigned. The upper bound needs
        // at least one word, which holds because this is called only from the loop over the words.
        const std::size_t lo = from >= kNearWords ? from - kNearWords : 0;
        const std::size_t hi = std::min(all.size() - 1, to + kNearWords);
        for (std::size_t k = lo; k <= hi; ++k) {
            // Skips the candidate itself, so it cannot vouch for itself.
            if (k >= from && k <= to) continue;
            if (sentence[k] != sentence[from] && sentence[k] != sentence[to]) continue;
            if (oneOf(lowered[k], kCodeWords)) return true;
        }
        return false;
    };
    // A plain number, not a number of something else.
    const auto numberWord = [&](std::size_t i) {
        return allDigits(all[i].core) && all[i].raw.find('+') == std::string::npos;
    };
    // Both give an empty string at the ends of the text, which matches no entry in the tables.
    const auto before = [&](std::size_t i) { return i > 0 ? lowered[i - 1] : std::string(); };
    const auto after = [&](std::size_t i) { return i + 1 < all.size() ? lowered[i + 1] : std::string(); };

    for (std::size_t i = 0; i < all.size(); ++i) {
        const Word& w = all[i];
        if (numberWord(i)) {
            // The whole run of numbers that stand together ("0712 345 678", "15, 2026").
            std::size_t end = i;
            while (end + 1 < all.size() && numberWord(end + 1) && sentence[end + 1] == sentence[i]) ++end;
            std::string code;
            // A number standing alone needs four to eight digits. "Your code is 123456" passes,
            // with "code" two words before it.
            if (end == i && w.core.size() >= 4 && w.core.size() <= 8) {
                code = w.core;
                // Four digits starting with 19 or 20 are read as a year only beside a month or a
                // word for year. "May 2026" is dropped, but "code 2026" remains possible.
                const bool year =
                    w.core.size() == 4 && (w.core.rfind("19", 0) == 0 || w.core.rfind("20", 0) == 0) &&
                    (isMonth(before(i)) || isMonth(after(i)) || before(i) == "mwaka" || before(i) == "year");
                if (year) code.clear();
            } else if (end == i + 1 && w.core.size() == 3 && all[end].core.size() == 3) {
                // Exactly two groups of three are joined, so "123 456" gives "123456". Other runs
                // leave code empty: "0712 345 678" has three groups, and "15, 2026" has the wrong
                // lengths.
                code = w.core + all[end].core;
            }
            // Rules out amounts and reference numbers even when a code word is near. In "order no
            // 123456" the word before is "no" and the one before that is "order".
            const bool named = oneOf(before(i), kCurrencies) || oneOf(after(end), kCurrencies) ||
                               oneOf(before(i), kNumberNames) ||
                               (i >= 2 && oneOf(lowered[i - 2], kNumberNames) &&
                                (before(i) == "no" || before(i) == "number" || before(i) == "#"));
            if (!code.empty() && !named && nearCodeWord(i, end)) addOnce(codes, code);
            // Skips the whole run, also when it was refused, so its later parts are not tried as
            // codes of their own.
            i = end;
            continue;
        }
        if (letterDigitCode(w.core) && nearCodeWord(i, i)) addOnce(codes, w.core);
    }
}

// The address at `start` up to white space or a character that cannot end it in running text.
std::string addressAt(std::string_view text, std::size_t start) {
    std::size_t end = start;
    while (end < text.size() && !isSpace(text[end]) &&
           std::string_view("<>\"'`").find(text[end]) == std::string_view::npos)
        ++end;
    std::string address(text.substr(start, end - start));
    while (!address.empty() && std::string_view(".,;:!?)]}").find(address.back()) != std::string_view::npos)
        address.pop_back();
    return address;
}

// An https address with a host; the part after the host.
bool httpsAddress(const std::string& address, std::string* path) {
    if (lower(address.substr(0, 8)) != "https://") return false;
    const std::size_t hostEnd = address.find_first_of("/?#", 8);
    if (hostEnd == 8) return false;
    if (path) *path = hostEnd == std::string::npos ? std::string() : address.substr(hostEnd);
    return true;
}

void considerLink(const std::string& address, std::string_view words, std::vector<std::string>& links) {
    std::string path;
    if (!httpsAddress(address, &path)) return;
    if (speaksOfVerifying(path) || speaksOfVerifying(words)) addOnce(links, address);
}

void findLinksInText(std::string_view text, std::vector<std::string>& links) {
    const std::string l = lower(text);
    std::size_t from = 0;
    while ((from = l.find("https://", from)) != std::string::npos) {
        const std::string address = addressAt(text, from);
        // The words before the address, back to the start of its sentence or line.
        std::size_t start = from;
        // Looks back at most 160 bytes and stays on the same line, so that wording far away does
        // not vouch for the link.
        while (start > 0 && text[start - 1] != '\n' && from - start < 160) {
            const char c = text[start - 1];
            // A mark ends the sentence only when white space follows it, so the dots in
            // "example.com" do not stop the search.
            if ((c == '.' || c == '!' || c == '?') && start < from && isSpace(text[start])) break;
            --start;
        }
        considerLink(address, text.substr(start, from - start), links);
        // Continues after the address just read, so an https address nested in its query is not
        // taken as a second link. The step is at least the length of the scheme, which keeps the
        // loop moving.
        from += std::max<std::size_t>(address.size(), 8);
    }
}

void findLinksInHtml(std::string_view html, std::vector<std::string>& links) {
    const std::string l = lower(html);
    std::size_t from = 0;
    // Also stops at other tags that begin with "<a", such as "<abbr>". Without an href before the
    // tag's end the address stays empty and nothing is added.
    while ((from = l.find("<a", from)) != std::string::npos) {
        const std::size_t tagEnd = l.find('>', from);
        if (tagEnd == std::string::npos) break;
        std::size_t href = l.find("href", from);
        std::string address;
        if (href != std::string::npos && href < tagEnd) {
            std::size_t v = l.find('=', href);
            if (v != std::string::npos && v < tagEnd) {
                ++v;
                while (v < tagEnd && isSpace(html[v])) ++v;
                // Zero stands for an unquoted value, which ends at white space or at the end of
                // the tag instead of at a matching quote.
                const char quote = html[v] == '"' || html[v] == '\'' ? html[v] : 0;
                const std::size_t start = quote ? v + 1 : v;
                std::size_t end = start;
                while (end < tagEnd && (quote ? html[end] != quote : !isSpace(html[end]))) ++end;
                // Attributes carry references too: "?a=1&amp;b=2" must become "?a=1&b=2" before
                // the address is used or compared with duplicates.
                address = decodeEntities(html.substr(start, end - start));
                while (!address.empty() && isSpace(address.front())) address.erase(address.begin());
            }
        }
        // An anchor that is never closed takes everything after it as its wording.
        const std::size_t close = l.find("</a", tagEnd);
        const std::string_view inner =
            html.substr(tagEnd + 1, (close == std::string::npos ? html.size() : close) - tagEnd - 1);
        if (!address.empty()) considerLink(address, htmlText(inner), links);
        from = tagEnd + 1;
    }
    // Addresses written out as text in the HTML count too.
    findLinksInText(htmlText(html), links);
}

}  // namespace

// The views are read only during the call, and the results are copies, so the caller's strings
// need not outlive it.
VerificationFindings findVerification(std::string_view subject, std::string_view textBody, std::string_view htmlBody) {
    VerificationFindings found;
    textBody = textBody.substr(0, kReadAtMost);
    htmlBody = htmlBody.substr(0, kReadAtMost);
    // A text part holding nothing but white space counts as absent, so the HTML is used instead.
    const bool useText = textBody.find_first_not_of(" \t\r\n") != std::string_view::npos;
    const std::string body = useText ? std::string(textBody) : htmlText(htmlBody);
    // The full stop closes the subject's last word as a sentence, so "code" at the end of a
    // subject does not vouch for a number that opens the body. The subject comes first, so its
    // codes take the first places.
    findCodes(std::string(subject) + ".\n" + body, found.codes);
    if (useText)
        findLinksInText(textBody, found.links);
    else
        findLinksInHtml(htmlBody, found.links);
    return found;
}

}  // namespace quillhaven
