/*
 * Converts wallet and compliance records between JSON and plain structs. Reading goes through the
 * json helpers with defaults, and two local helpers turn unusable numbers and empty texts into
 * absent values. Writing leaves out empty texts, so a save carries just the ones that were filled
 * in.
 */
#include "ui/core/account_records.hpp"

#include "ui/core/json_read.hpp"

#include <limits>

namespace quillhaven {

namespace {

std::optional<long long> optInteger(const nlohmann::json& j, const char* key) {
    const nlohmann::json* v = json::field(j, key);
    if (!v || !(v->is_number() || v->is_string())) return std::nullopt;
    // The smallest long long doubles as the fallback that marks failure, so a real 0 or -1 still
    // comes through as a value. The minimum itself reads as absent.
    constexpr long long kNone = std::numeric_limits<long long>::min();
    const long long n = json::integer(j, key, kNone);
    if (n == kNone) return std::nullopt;
    return n;
}

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> TopUpAnswer::paymentAddress() const {
    // Presence decides, not content: a checkout_url that holds an empty string is still returned.
    if (checkout_url) return checkout_url;
    return payment_link_url;
}

ComplianceProfile ComplianceProfile::fromJson(const nlohmann::json& j) {
    ComplianceProfile p;
    p.pdpc_registered = json::boolean(j, "pdpc_registered");
    p.pdpc_certificate_number = json::optShown(j, "pdpc_certificate_number");
    p.pdpc_registered_at = nonEmpty(json::optShown(j, "pdpc_registered_at"));
    p.default_retention_days = json::integer(j, "default_retention_days", 90);
    p.updated_at = nonEmpty(json::optShown(j, "updated_at"));
    return p;
}

nlohmann::json ComplianceUpdate::toJson() const {
    nlohmann::json body = {{"pdpc_registered", pdpc_registered}};
    if (!pdpc_certificate_number.empty()) body["pdpc_certificate_number"] = pdpc_certificate_number;
    if (!pdpc_registered_at.empty()) body["pdpc_registered_at"] = pdpc_registered_at;
    body["default_retention_days"] = default_retention_days;
    return body;
}

ActivitySnapshot ActivitySnapshot::fromJson(const nlohmann::json& j) {
    ActivitySnapshot s;
    s.message_count = optInteger(j, "message_count");
    s.address_count = optInteger(j, "address_count");
    s.generated_at = nonEmpty(json::optShown(j, "generated_at"));
    return s;
}

}  // namespace quillhaven
