#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::standin {

// `byteCount` bytes from the kernel's random source, as lower-case hex.
std::string randomHex(size_t byteCount);

std::string sha256Hex(std::string_view data);
// HMAC-SHA256 of `data` keyed with `key`, as lower-case hex.
std::string hmacSha256Hex(std::string_view key, std::string_view data);

// PBKDF2-HMAC-SHA256 with a random salt, stored as "pbkdf2-sha256$<iterations>$<salt>$<hash>".
std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view password, const std::string& stored);
// A stored hash of a random password, of the same cost as a real one: a sign-in for an account
// that does not exist is checked against it, so it takes as long as one that does.
const std::string& decoyPasswordHash();

std::string base64Encode(const std::vector<unsigned char>& data);
// Standard Base64 only; white space is tolerated, anything else is refused.
std::optional<std::vector<unsigned char>> base64Decode(std::string_view text);

int64_t nowSeconds();
// "2025-03-05T10:15:00Z"
std::string isoTime(int64_t unixSeconds);

}  // namespace quillhaven::standin
