#pragma once
// Wallet and compliance records: the answers of the top-up requests, the compliance profile with
// its update, and the account activity snapshot (the audit export) the dashboard reads.
// Each struct has a user-provided constructor (GCC 12 coroutine temporaries, see records.hpp).

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quillhaven {

// The answer of POST /api/billing/topup.
struct TopUpAnswer {
    TopUpAnswer() {}
    std::optional<std::string> checkout_url;
    std::optional<std::string> payment_link_url;
    std::string message;  // the envelope's message, empty when none

    // checkout_url, or payment_link_url when that is absent or null.
    std::optional<std::string> paymentAddress() const;
};

// GET /api/compliance/profile.
struct ComplianceProfile {
    ComplianceProfile() {}
    bool pdpc_registered = false;
    std::optional<std::string> pdpc_certificate_number;
    std::optional<std::string> pdpc_registered_at;
    long long default_retention_days = 90;
    std::optional<std::string> updated_at;

    static ComplianceProfile fromJson(const nlohmann::json& j);
};

// The body of PATCH /api/compliance/profile: an empty certificate number or date is left out.
struct ComplianceUpdate {
    ComplianceUpdate() {}
    bool pdpc_registered = false;
    std::string pdpc_certificate_number;
    std::string pdpc_registered_at;  // year-month-day
    long long default_retention_days = 90;

    nlohmann::json toJson() const;
};

// The three fields of the account audit export the dashboard shows.
struct ActivitySnapshot {
    ActivitySnapshot() {}
    std::optional<long long> message_count;
    std::optional<long long> address_count;
    std::optional<std::string> generated_at;

    static ActivitySnapshot fromJson(const nlohmann::json& j);
};

}  // namespace quillhaven
