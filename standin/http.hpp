#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::standin {

using Json = nlohmann::json;

struct Request {
    std::string method;
    // Decoded path without a trailing "/" ("/api/domains/" and "/api/domains" are one route).
    std::string path;
    std::map<std::string, std::string> query;
    std::string body;
    bool hasAuthorization = false;
    std::optional<std::string> bearer;
    bool fromLoopback = false;

    // Filled by the router: the numeric path segments in order, and the signed-in account.
    std::vector<int64_t> ids;
    int64_t userId = 0;
};

struct Reply {
    unsigned status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    static Reply json(unsigned status, const Json& value);
    static Reply html(unsigned status, std::string page);
    static Reply redirect(const std::string& location);
};

// A refused request: handlers throw it and the dispatcher answers with the error envelope.
class ApiFailure : public std::runtime_error {
public:
    ApiFailure(unsigned status, std::string message, std::string code = {})
        : std::runtime_error(message), status_(status), code_(std::move(code)) {}
    unsigned status() const { return status_; }
    const std::string& code() const { return code_; }

private:
    unsigned status_;
    std::string code_;
};

struct Pagination {
    int64_t page = 1;
    int64_t perPage = 20;
    int64_t total = 0;
    int64_t totalPages() const { return total == 0 ? 1 : (total + perPage - 1) / perPage; }
    int64_t offset() const { return (page - 1) * perPage; }
};

// Reads `page` and `per_page` from the query: page from 1, per_page 1..maxPerPage.
Pagination pageRequest(const Request& request, int64_t defaultPerPage, int64_t maxPerPage);

// Envelope answers.
Reply success(Json data, const std::string& message = {}, unsigned status = 200);
Reply successMessage(const std::string& message);
Reply pagedSuccess(Json items, const Pagination& page);
Reply failure(unsigned status, const std::string& message, const std::string& code = {});

// Compact JSON text; invalid UTF-8 in stored text is replaced rather than refused.
std::string jsonText(const Json& value);

// The request body as a JSON object. An empty body counts as {}. Anything that is not a JSON
// object throws ApiFailure 400.
Json bodyObject(const Request& request);

// Typed field readers: a missing, null or wrongly typed field reads as nullopt.
std::optional<std::string> stringField(const Json& object, const char* key);
std::optional<int64_t> intField(const Json& object, const char* key);

std::string trim(std::string_view text);
std::string lowerAscii(std::string_view text);
std::string escapeHtml(std::string_view text);
// A plain "local@domain.tld" check; enough to refuse obvious typing mistakes.
bool looksLikeEmail(std::string_view text);
// The text after the last "@", lower-cased.
std::string domainOf(std::string_view address);
std::optional<int64_t> parseId(std::string_view text);

}  // namespace quillhaven::standin
