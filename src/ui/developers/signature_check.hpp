#pragma once
// Checks a webhook delivery's signature on this machine: the HMAC-SHA256 of the delivered body
// keyed with the secret the user pastes, against the signature the endpoint was sent. The
// secret never leaves the process.

#include <string_view>

namespace quillhaven {

enum class SignatureMatch {
    Matches,
    DoesNotMatch,
    Unreadable,  // the signature is not "sha256=" and 64 hex digits
};

SignatureMatch checkSignature(std::string_view secret, std::string_view payload, std::string_view signature);

}  // namespace quillhaven
