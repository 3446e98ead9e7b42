#pragma once
// What every service function shares: the signed-in request, and the envelope's data.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "ui/core/api_client.hpp"
#include "ui/core/task.hpp"

namespace quillhaven::service {

// The stored access token, or none when there is none or it is empty.
std::optional<std::string> storedToken(ApiClient& api);

// A request with the stored token (read now, just before the call).
Task<nlohmann::json> signedIn(ApiClient& api, std::string method, std::string path,
                              std::optional<std::string> body = std::nullopt);
// A request without any token (sign-in and registration answers belong to their screen).
Task<nlohmann::json> anonymous(ApiClient& api, std::string method, std::string path,
                               std::optional<std::string> body = std::nullopt);

// The envelope's `data`, or null.
const nlohmann::json& dataOf(const nlohmann::json& envelope);

}  // namespace quillhaven::service
