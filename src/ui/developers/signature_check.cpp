/*
 * Recomputes the HMAC-SHA256 of the payload and compares it with the digits after the scheme
 * prefix. The signature's shape is checked first, so a malformed one ends as Unreadable before
 * anything is hashed.
 */
#include "ui/developers/signature_check.hpp"

#include <glib.h>

#include <string>

namespace quillhaven {

namespace {

constexpr std::string_view kScheme = "sha256=";

char lowerHex(char c) { return (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

SignatureMatch checkSignature(std::string_view secret, std::string_view payload, std::string_view signature) {
    if (signature.substr(0, kScheme.size()) != kScheme) return SignatureMatch::Unreadable;
    // Cannot throw: the prefix test above has shown that the text holds at least these 7
    // characters.
    const std::string_view given = signature.substr(kScheme.size());
    if (given.size() != 64) return SignatureMatch::Unreadable;
    for (char c : given)
        if (!isHex(c)) return SignatureMatch::Unreadable;
    gchar* computed =
        g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(secret.data()), secret.size(),
                                reinterpret_cast<const guchar*>(payload.data()), payload.size());
    // Every digit compared, whatever the first difference.
    unsigned difference = 0;
    // GLib returns 64 lower-case hex digits, so the length check keeps computed[i] in range, and
    // lowerHex makes 'A' against 'a' XOR to 0.
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned>(lowerHex(given[i]) ^ computed[i]);
    g_free(computed);
    return difference == 0 ? SignatureMatch::Matches : SignatureMatch::DoesNotMatch;
}

}  // namespace quillhaven
