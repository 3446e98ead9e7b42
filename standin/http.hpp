#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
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

// What a request may carry. A body past the limit is refused (413) from its headers, before it
// is read. Compose's 20 MB of attachments are 28 MB in Base64, so a send at its limit still fits.
inline constexpr size_t kMaxRequestBodyBytes = 32 * 1024 * 1024;
// The request line and headers together (431 past it).
inline constexpr size_t kMaxRequestHeaderBytes = 16 * 1024;
// An address fits a mail path of 256 octets with its angle brackets; a local part is at most 64.
inline constexpr size_t kMaxAddressLength = 254;
inline constexpr size_t kMaxLocalPartLength = 64;

struct Reply;

// Slow, self-contained work a handler hands to a worker thread (password hashing), so the
// service keeps answering meanwhile. `work` touches nothing shared (no database); `finish` runs
// back on the main loop afterwards and makes the answer.
struct Deferred {
    std::function<void()> work;
    std::function<Reply()> finish;
};

struct Reply {
    unsigned status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Set when the answer comes from deferred work instead of the fields above.
    std::shared_ptr<Deferred> deferred;

    static Reply json(unsigned status, const Json& value);
    static Reply html(unsigned status, std::string page);
    static Reply redirect(const std::string& location);
    static Reply later(std::function<void()> work, std::function<Reply()> finish);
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

// Reads `page` and `per_page` from the query: page from 1, per_page 1..maxPerPage. A page whose
// first row lies past what a 64-bit offset can count is refused (422).
Pagination pageRequest(const Request& request, int64_t defaultPerPage, int64_t maxPerPage);

// Envelope answers.
Reply success(Json data, const std::string& message = {}, unsigned status = 200);
Reply successMessage(const std::string& message);
Reply pagedSuccess(Json items, const Pagination& page);
Reply failure(unsigned status, const std::string& message, const std::string& code = {});

// Compact JSON text; invalid UTF-8 in stored text is replaced rather than refused.
std::string jsonText(const Json& value);

// The request body as a JSON object. An empty body counts as {}. Anything that is not a JSON
// object, or text holding a NUL character anywhere in it, throws ApiFailure 400.
Json bodyObject(const Request& request);

// Typed field readers: a missing, null or wrongly typed field reads as nullopt.
std::optional<std::string> stringField(const Json& object, const char* key);
std::optional<int64_t> intField(const Json& object, const char* key);

std::string trim(std::string_view text);
std::string lowerAscii(std::string_view text);
std::string escapeHtml(std::string_view text);
// A plain "local@domain.tld" check within the lengths of a mail path (254, local part 64), with
// no control characters or spaces; enough to refuse obvious typing mistakes.
bool looksLikeEmail(std::string_view text);
// True when `text` holds a C0 control character or DEL; line breaks and tabs count too unless
// `allowLineBreaks`.
bool hasControlCharacter(std::string_view text, bool allowLineBreaks = false);
// Refuses (422, with `what` in the message) a one-line field holding a control character or
// longer than `maxCharacters` characters.
void requireOneLine(std::string_view text, const std::string& what, size_t maxCharacters);
// Text from a request as it may appear inside an error message: at most 64 characters, control
// characters replaced.
std::string shownText(std::string_view text);
// The text after the last "@", lower-cased.
std::string domainOf(std::string_view address);
std::optional<int64_t> parseId(std::string_view text);
// The path a request is routed by: empty and "." segments dropped, ".." taking back the segment
// before, no trailing "/". "//__standin/faults" and "/api/../__standin/faults" are both the control
// path they look like, so no check is ever made on a spelling the router reads otherwise.
std::string routePath(std::string_view path);

}  // namespace quillhaven::standin
