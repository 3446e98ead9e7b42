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

Reply Reply::redirect(const std::string& location) {
    Reply reply;
    reply.status = 302;
    reply.contentType = "text/plain; charset=utf-8";
    reply.headers.emplace_back("Location", location);
    return reply;
}

Pagination pageRequest(const Request& request, int64_t defaultPerPage, int64_t maxPerPage) {
    Pagination page;
    page.perPage = defaultPerPage;
    if (auto it = request.query.find("page"); it != request.query.end())
        if (auto value = parseId(it->second); value && *value >= 1) page.page = *value;
    if (auto it = request.query.find("per_page"); it != request.query.end())
        if (auto value = parseId(it->second); value && *value >= 1)
            page.perPage = std::min(*value, maxPerPage);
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

Reply failure(unsigned status, const std::string& message, const std::string& code) {
    Json item = {{"message", message}};
    if (!code.empty()) item["code"] = code;
    return Reply::json(status,
                       Json{{"success", false}, {"message", message}, {"errors", Json::array({item})}});
}

std::string jsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json bodyObject(const Request& request) {
    if (std::all_of(request.body.begin(), request.body.end(),
                    [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }))
        return Json::object();
    Json parsed = Json::parse(request.body, nullptr, false);
    if (parsed.is_discarded())
        throw ApiFailure(400, "The request body is not valid JSON.", "INVALID_JSON");
    if (!parsed.is_object())
        throw ApiFailure(400, "The request body must be a JSON object.", "INVALID_JSON");
    return parsed;
}

std::optional<std::string> stringField(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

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

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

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

bool looksLikeEmail(std::string_view text) {
    const auto at = text.find('@');
    if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos)
        return false;
    const auto domain = text.substr(at + 1);
    const auto dot = domain.find('.');
    if (dot == std::string_view::npos || dot == 0 || domain.back() == '.') return false;
    return std::none_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ';' ||
               c == '<' || c == '>';
    });
}

std::string domainOf(std::string_view address) {
    const auto at = address.rfind('@');
    return at == std::string_view::npos ? std::string() : lowerAscii(address.substr(at + 1));
}

std::optional<int64_t> parseId(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

}  // namespace quillhaven::standin
