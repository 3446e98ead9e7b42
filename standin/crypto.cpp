#include "crypto.hpp"

#include <glib.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace quillhaven::standin {

namespace {

// The fuzzing build lowers the cost, so that a sign-in it reaches takes microseconds.
#ifndef QUILLHAVEN_STANDIN_PASSWORD_ITERATIONS
#define QUILLHAVEN_STANDIN_PASSWORD_ITERATIONS 40000
#endif
// Sets the cost of new hashes only. A stored hash is checked with the count written in it, so
// changing this leaves existing passwords valid.
constexpr unsigned kPasswordIterations = QUILLHAVEN_STANDIN_PASSWORD_ITERATIONS;
constexpr size_t kDigestSize = 32;

// Writes the high nibble first, so the byte 0xA7 becomes "a7". The output is twice the input size,
// and empty for no bytes.
std::string toHex(const unsigned char* data, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0xF]);
    }
    return out;
}

struct HmacDeleter {
    void operator()(GHmac* hmac) const { g_hmac_unref(hmac); }
};
using HmacPtr = std::unique_ptr<GHmac, HmacDeleter>;

// The result is as long as one SHA-256 digest, so a single PBKDF2 block is enough. The password is
// keyed in once, and each round starts from a copy of that state instead of hashing the key again.
std::string pbkdf2(std::string_view password, std::string_view salt, unsigned iterations) {
    HmacPtr keyed(g_hmac_new(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(password.data()),
                             password.size()));
    unsigned char u[kDigestSize];
    unsigned char result[kDigestSize];
    gsize length = kDigestSize;
    {
        HmacPtr first(g_hmac_copy(keyed.get()));
        g_hmac_update(first.get(), reinterpret_cast<const guchar*>(salt.data()), salt.size());
        // PBKDF2 appends the block number to the salt as a big-endian 32-bit integer, and block
        // numbers start at 1.
        const guchar blockIndex[4] = {0, 0, 0, 1};
        g_hmac_update(first.get(), blockIndex, sizeof blockIndex);
        g_hmac_get_digest(first.get(), u, &length);
    }
    std::memcpy(result, u, kDigestSize);
    // Starts at 1 because the salted digest above was the first iteration; a count of 1 skips the
    // loop.
    for (unsigned i = 1; i < iterations; ++i) {
        HmacPtr round(g_hmac_copy(keyed.get()));
        g_hmac_update(round.get(), u, kDigestSize);
        // g_hmac_get_digest reads this as the buffer size and overwrites it with the digest
        // length, so it is set again before the call.
        length = kDigestSize;
        g_hmac_get_digest(round.get(), u, &length);
        for (size_t j = 0; j < kDigestSize; ++j) result[j] ^= u[j];
    }
    return toHex(result, kDigestSize);
}

// Compares without an early exit, so the time taken does not reveal the matching prefix.
bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

std::string randomHex(size_t byteCount) {
    std::vector<unsigned char> bytes(byteCount);
    size_t filled = 0;
    while (filled < byteCount) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // continues behind what is already filled.
        const ssize_t got = getrandom(bytes.data() + filled, byteCount - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("no random source available");
        }
        filled += static_cast<size_t>(got);
    }
    return toHex(bytes.data(), bytes.size());
}

std::string hmacSha256Hex(std::string_view key, std::string_view data) {
    gchar* hex = g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size(),
                                         reinterpret_cast<const guchar*>(data.data()), data.size());
    std::string out(hex);
    g_free(hex);
    return out;
}

std::string sha256Hex(std::string_view data) {
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                             reinterpret_cast<const guchar*>(data.data()),
                                             data.size());
    std::string out(hex);
    g_free(hex);
    return out;
}

std::string hashPassword(std::string_view password) {
    // The salt goes into the derivation as its 32 hex characters, not as 16 raw bytes;
    // verifyPassword passes the same text.
    const std::string salt = randomHex(16);
    return "pbkdf2-sha256$" + std::to_string(kPasswordIterations) + "$" + salt + "$" +
           pbkdf2(password, salt, kPasswordIterations);
}

bool verifyPassword(std::string_view password, const std::string& stored) {
    // Allowing five pieces lets a surplus "$" show up as a fifth part, which the count of four
    // then refuses.
    gchar** parts = g_strsplit(stored.c_str(), "$", 5);
    bool ok = false;
    if (g_strv_length(parts) == 4 && std::strcmp(parts[0], "pbkdf2-sha256") == 0) {
        // Text that is not a number parses as 0 and is refused. The upper bound limits the work a
        // stored value can demand and makes the cast to unsigned lossless.
        const guint64 iterations = g_ascii_strtoull(parts[1], nullptr, 10);
        if (iterations > 0 && iterations <= 10'000'000)
            ok = sameText(pbkdf2(password, parts[2], static_cast<unsigned>(iterations)), parts[3]);
    }
    g_strfreev(parts);
    return ok;
}

const std::string& decoyPasswordHash() {
    static const std::string decoy = hashPassword(randomHex(16));
    return decoy;
}

std::string base64Encode(const std::vector<unsigned char>& data) {
    gchar* encoded = g_base64_encode(data.data(), data.size());
    std::string out(encoded);
    g_free(encoded);
    return out;
}

std::optional<std::vector<unsigned char>> base64Decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (g_ascii_isspace(c)) continue;
        if (!(g_ascii_isalnum(c) || c == '+' || c == '/' || c == '=')) return std::nullopt;
        clean.push_back(c);
    }
    if (clean.size() % 4 != 0) return std::nullopt;
    const auto padding = clean.find('=');
    if (padding != std::string::npos) {
        // Padding may fill only the last two places: "QQ==" has its first '=' at 2 and passes,
        // "Q===" has it at 1 and fails.
        if (padding < clean.size() - 2) return std::nullopt;
        if (clean.find_first_not_of('=', padding) != std::string::npos) return std::nullopt;
    }
    if (clean.empty()) return std::vector<unsigned char>{};
    gsize length = 0;
    guchar* decoded = g_base64_decode(clean.c_str(), &length);
    std::vector<unsigned char> out(decoded, decoded + length);
    g_free(decoded);
    return out;
}

int64_t nowSeconds() { return g_get_real_time() / G_USEC_PER_SEC; }

std::string isoTime(int64_t unixSeconds) {
    GDateTime* time = g_date_time_new_from_unix_utc(unixSeconds);
    // GLib returns null for a time outside the years it can represent; the answer is then an empty
    // string.
    if (!time) return {};
    gchar* text = g_date_time_format(time, "%Y-%m-%dT%H:%M:%SZ");
    std::string out(text ? text : "");
    g_free(text);
    g_date_time_unref(time);
    return out;
}

}  // namespace quillhaven::standin
