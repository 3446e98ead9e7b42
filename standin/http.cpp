/*
 * Builds the replies that handlers return, reads and checks what they take from requests, and
 * holds the text helpers they share. A handler can parse its body with bodyObject, pick values
 * with stringField or intField, and wrap the result with success or pagedSuccess. The JSON
 * builders all end in jsonText, so they share one way of writing text. Unusable bodies, page
 * numbers and one-line texts throw ApiFailure, while the field and format helpers answer with an
 * empty optional or false and leave the error to the caller.
 */
#include "http.hpp"

#include <algorithm>
#include <charconv>

namespace quillhaven::standin {

Reply Reply::json(unsigned status, const Json& value) {
    Reply reply;
    reply.status = status;
    reply.body = jsonText(value);
    return reply;
}

Reply Reply::html(unsigned status, std::string page) {
    Reply reply;
    reply.status = status;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = std::move(page);
    return reply;
}

// Only stores the two functions; neither runs here. Copies of the reply share the same Deferred
// through the shared_ptr.
Reply Reply::later(std::function<void()> work, std::function<Reply()> finish) {
    Reply reply;
    reply.deferred = std::make_shared<Deferred>(Deferred{std::move(work), std::move(finish)});
    return reply;
}

// Location is sent as given, so callers must have encoded the query values in it.
Reply Reply::redirect(const std::string& location) {
    Reply reply;
    reply.status = 302;
    reply.contentType = "text/plain; charset=utf-8";
    reply.headers.emplace_back("Location", location);
    return reply;
}

// Values that do not parse or are below 1 are ignored in favour of the defaults, and a per_page
// above the limit is lowered to it: 500 with a limit of 100 gives 100.
Pagination pageRequest(const Request& request, int64_t defaultPerPage, int64_t maxPerPage) {
    Pagination page;
    page.perPage = defaultPerPage;
    if (auto it = request.query.find("page"); it != request.query.end())
        if (auto value = parseId(it->second); value && *value >= 1) page.page = *value;
    if (auto it = request.query.find("per_page"); it != request.query.end())
        if (auto value = parseId(it->second); value && *value >= 1)
            page.perPage = std::min(*value, maxPerPage);
    // The offset is computed only to see whether it fits. Page 999999999999999999 with 100 per
    // page would start near 10^20, beyond int64_t, and gives 422 instead of overflowing.
    int64_t offset = 0;
    if (__builtin_mul_overflow(page.page - 1, page.perPage, &offset))
        throw ApiFailure(422, "page is past the last page that can exist.", "VALIDATION_ERROR");
    return page;
}

Reply success(Json data, const std::string& message, unsigned status) {
    Json envelope = {{"success", true}, {"data", std::move(data)}};
    if (!message.empty()) envelope["message"] = message;
    return Reply::json(status, envelope);
}

Reply successMessage(const std::string& message) {
    return Reply::json(200, Json{{"success", true}, {"message", message}});
}

Reply pagedSuccess(Json items, const Pagination& page) {
    return Reply::json(200, Json{{"success", true},
                                 {"data", std::move(items)},
                                 {"pagination",
                                  {{"page", page.page},
                                   {"per_page", page.perPage},
                                   {"total", page.total},
                                   {"total_pages", page.totalPages()}}}});
}

// The message appears both at the top level and in the single errors entry, while a non-empty code
// goes only into the entry.
Reply failure(unsigned status, const std::string& message, const std::string& code) {
    Json item = {{"message", message}};
    if (!code.empty()) item["code"] = code;
    return Reply::json(status,
                       Json{{"success", false}, {"message", message}, {"errors", Json::array({item})}});
}

// Writes compact JSON and leaves non-ASCII text as UTF-8. Invalid UTF-8 is replaced with U+FFFD,
// where the default handler would throw while the reply is being built.
std::string jsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Searches nested arrays and objects as well, and object keys along with values.
bool holdsNul(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return value.get_ref<const std::string&>().find('\0') != std::string::npos;
        case Json::value_t::array:
            return std::any_of(value.begin(), value.end(), holdsNul);
        case Json::value_t::object:
            for (const auto& [key, item] : value.items())
                if (key.find('\0') != std::string::npos || holdsNul(item)) return true;
            return false;
        default:
            return false;
    }
}

}  // namespace

Json bodyObject(const Request& request) {
    // An empty or blank body counts as an empty object, so the handler reports its own missing
    // field. The sign-in route, for example, answers 422 and not 400.
    if (std::all_of(request.body.begin(), request.body.end(),
                    [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }))
        return Json::object();
    Json parsed = Json::parse(request.body, nullptr, false);
    if (parsed.is_discarded())
        throw ApiFailure(400, "The request body is not valid JSON.", "INVALID_JSON");
    if (!parsed.is_object())
        throw ApiFailure(400, "The request body must be a JSON object.", "INVALID_JSON");
    // No field of the service takes a NUL: it would cut the text short in mail and in logs.
    if (holdsNul(parsed))
        throw ApiFailure(400, "The request holds a NUL character, which no field accepts.", "INVALID_TEXT");
    return parsed;
}

// An absent field, a null and a value of another type all give nullopt.
std::optional<std::string> stringField(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Accepts 7 as well as "7", but not 7.0. A JSON number may be negative, while a string goes
// through parseId and may not, so callers must check the range they need.
std::optional<int64_t> intField(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_string()) return parseId(it->get<std::string>());
    return std::nullopt;
}

std::string trim(std::string_view text) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Changes only A to Z, so the bytes of UTF-8 characters stay intact and the result does not depend
// on the locale.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Escapes both kinds of quotes, so the result fits in quoted attributes as well as in text.
std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// A plausibility check, not the full mail grammar: one '@' with text before it, and a domain with
// a dot inside. The domain "x.y" passes; "x", ".x" and "x.y." do not. The limits count bytes.
bool looksLikeEmail(std::string_view text) {
    if (text.size() > kMaxAddressLength) return false;
    const auto at = text.find('@');
    if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos)
        return false;
    const auto domain = text.substr(at + 1);
    const auto dot = domain.find('.');
    if (dot == std::string_view::npos || dot == 0 || domain.back() == '.') return false;
    if (at > kMaxLocalPartLength || hasControlCharacter(text)) return false;
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return c == ' ' || c == ',' || c == ';' || c == '<' || c == '>'; });
}

bool hasControlCharacter(std::string_view text, bool allowLineBreaks) {
    return std::any_of(text.begin(), text.end(), [allowLineBreaks](char c) {
        // Where char is signed, UTF-8 bytes are negative and would pass for control characters
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (allowLineBreaks && (c == '\n' || c == '\r' || c == '\t')) return false;
        return byte < 0x20 || byte == 0x7F;
    });
}

void requireOneLine(std::string_view text, const std::string& what, size_t maxCharacters) {
    if (hasControlCharacter(text))
        throw ApiFailure(422, what + " cannot contain line breaks or control characters.", "VALIDATION_ERROR");
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes: an accented letter
    // stored in two bytes counts once.
    const auto characters =
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    if (static_cast<size_t>(characters) > maxCharacters)
        throw ApiFailure(422, what + " can be at most " + std::to_string(maxCharacters) + " characters long.",
                         "VALIDATION_ERROR");
}

std::string shownText(std::string_view text) {
    constexpr size_t kShown = 64;
    std::string out;
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool starts = (byte & 0xC0) != 0x80;
        // Cuts only where a character starts, so no UTF-8 sequence is split. A text of 64
        // characters is shown whole; the start of a 65th brings the ellipsis.
        if (starts && ++characters > kShown) {
            out += "\u2026";
            break;
        }
        if (byte < 0x20 || byte == 0x7F)
            out += "\uFFFD";
        else
            out.push_back(text[i]);
    }
    return out;
}

// Takes what follows the last '@', in lower case so that domains compare equal; without an '@' the
// result is empty.
std::string domainOf(std::string_view address) {
    const auto at = address.rfind('@');
    return at == std::string_view::npos ? std::string() : lowerAscii(address.substr(at + 1));
}

std::optional<int64_t> parseId(std::string_view text) {
    // Eighteen digits stay below the int64_t maximum of about 9.2 * 10^18, so no accepted length
    // can overflow.
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "12a" is refused instead of being read as 12.
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// Brings different spellings of a path to one form: "/a//b/../c/" becomes "/a/c". A ".." at the
// root is dropped, so the result never climbs above it.
std::string routePath(std::string_view path) {
    std::vector<std::string_view> segments;
    size_t start = 0;
    while (start <= path.size()) {
        // After the last slash find gives npos, and min turns that into the end of the path, so
        // the last segment is handled like the others.
        const size_t slash = std::min(path.find('/', start), path.size());
        const auto segment = path.substr(start, slash - start);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto segment : segments) {
        out += '/';
        out += segment;
    }
    return out.empty() ? "/" : out;
}

}  // namespace quillhaven::standin
