#pragma once
// The account's own details: profile, contact verification, and the compliance profile with the
// account audit export.

#include <nlohmann/json.hpp>

#include <string>

#include "ui/core/account_records.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/records.hpp"
#include "ui/core/task.hpp"

namespace quillhaven::service {

// PATCH /api/auth/me with `name` and `company_name`: the updated account.
Task<CurrentUser> updateProfile(ApiClient& api, std::string name, std::string companyName);
// POST /api/auth/email.
Task<void> changeEmail(ApiClient& api, std::string email);
// POST /api/auth/phone: the service texts a one-time code to the number.
Task<void> changePhone(ApiClient& api, std::string phoneNumber);
// POST /api/auth/phone/verify.
Task<void> verifyPhone(ApiClient& api, std::string code);
// POST /api/auth/phone/resend.
Task<void> resendPhoneCode(ApiClient& api);
// GET /api/compliance/profile.
Task<ComplianceProfile> complianceProfile(ApiClient& api);
// PATCH /api/compliance/profile: the updated profile.
Task<ComplianceProfile> updateComplianceProfile(ApiClient& api, ComplianceUpdate update);
// GET /api/compliance/audit-export: the export object, whole.
Task<nlohmann::json> auditExport(ApiClient& api);

}  // namespace quillhaven::service
