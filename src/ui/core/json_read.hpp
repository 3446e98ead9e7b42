/*
 * Looks up one key of a JSON object and converts it to a C++ value, by way of field(), which folds
 * a non-object, a missing key and an explicit null into one null pointer. The readers differ in
 * how far they convert: str() and integer() cross between numbers and text, while optStr(),
 * optShown(), boolean() and list() accept just their own JSON type.
 */
#pragma once
// Tolerant readers for the service's JSON: absent, null or mistyped fields never throw; they
// yield the given fallback.

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <string>

#include "ui/core/shown_text.hpp"

namespace quillhaven::json {

using nlohmann::json;

// The pointer leads into `j` itself, so it must not outlive the document or a change to it.
inline const json* field(const json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return nullptr;
    return &*it;
}

inline std::string str(const json& j, const char* key, std::string fallback = {}) {
    const json* v = field(j, key);
    if (!v) return fallback;
    if (v->is_string()) return v->get<std::string>();
    // An id sent as 42 reads as "42"; fractions and booleans take the fallback.
    if (v->is_number_integer()) return std::to_string(v->get<long long>());
    return fallback;
}

// A text field that is shown to people: as str(), without bidirectional controls.
inline std::string shown(const json& j, const char* key, std::string fallback = {}) {
    return withoutBidiControls(str(j, key, std::move(fallback)));
}

inline std::optional<std::string> optShown(const json& j, const char* key) {
    const json* v = field(j, key);
    if (!v || !v->is_string()) return std::nullopt;
    return withoutBidiControls(v->get_ref<const std::string&>());
}

// Stricter than str(): a number gives nullopt, while an empty string still counts as present.
inline std::optional<std::string> optStr(const json& j, const char* key) {
    const json* v = field(j, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

inline long long integer(const json& j, const char* key, long long fallback = 0) {
    const json* v = field(j, key);
    if (!v) return fallback;
    if (v->is_number_integer()) return v->get<long long>();
    if (v->is_number_float()) {
        const double d = v->get<double>();
        return std::isfinite(d) ? static_cast<long long>(d) : fallback;
    }
    if (v->is_string()) {
        try {
            std::size_t used = 0;
            const std::string s = v->get<std::string>();
            const long long n = std::stoll(s, &used);
            // The whole string must be the number: "42" gives 42, "42px" the fallback. stoll
            // throws on empty or overflowing text, which the catch turns into the fallback too.
            if (used == s.size()) return n;
        } catch (...) {
        }
    }
    return fallback;
}

inline bool boolean(const json& j, const char* key, bool fallback = false) {
    const json* v = field(j, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// Returns a reference, either into `j` or to the shared static empty array, so a caller can loop
// without a null check but must keep `j` alive meanwhile.
inline const json& list(const json& j, const char* key) {
    static const json empty = json::array();
    const json* v = field(j, key);
    return v && v->is_array() ? *v : empty;
}

}  // namespace quillhaven::json
