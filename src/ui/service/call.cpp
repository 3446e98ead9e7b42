/*
 * Sends requests through the ApiClient with or without the stored token, and hands out the data
 * part of the answers.
 */
#include "ui/service/call.hpp"

#include "ui/core/json_read.hpp"

namespace quillhaven::service {

namespace {

RequestOptions optionsFor(std::string method, std::optional<std::string> body) {
    RequestOptions options;
    options.method = std::move(method);
    options.body = std::move(body);
    return options;
}

}  // namespace

std::optional<std::string> storedToken(ApiClient& api) {
    auto token = api.getToken();
    // An empty stored token counts as no token, so the request gets nullopt instead of an empty
    // string.
    if (token && token->empty()) return std::nullopt;
    return token;
}

Task<nlohmann::json> signedIn(ApiClient& api, std::string method, std::string path, std::optional<std::string> body) {
    RequestOptions options = optionsFor(std::move(method), std::move(body));
    co_return co_await api.request(std::move(path), std::move(options), storedToken(api));
}

Task<nlohmann::json> anonymous(ApiClient& api, std::string method, std::string path, std::optional<std::string> body) {
    RequestOptions options = optionsFor(std::move(method), std::move(body));
    co_return co_await api.request(std::move(path), std::move(options), std::nullopt);
}

const nlohmann::json& dataOf(const nlohmann::json& envelope) {
    // The result refers into the envelope, which must outlive it, or to this shared null, which
    // lives until the program ends.
    static const nlohmann::json none;
    const nlohmann::json* data = json::field(envelope, "data");
    return data ? *data : none;
}

}  // namespace quillhaven::service
