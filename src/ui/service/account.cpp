/*
 * Sends the account's profile, contact and compliance requests, all under the signed-in session.
 * Each function writes its arguments as a JSON body where it has one, awaits the call, and either
 * reads a record from the answer's data or drops the answer.
 */
#include "ui/service/account.hpp"

#include "ui/service/call.hpp"

namespace quillhaven::service {

// Both fields are sent every time, so an empty string goes out as an empty value and is not left
// out.
Task<CurrentUser> updateProfile(ApiClient& api, std::string name, std::string companyName) {
    const nlohmann::json body{{"name", name}, {"company_name", companyName}};
    const nlohmann::json envelope = co_await signedIn(api, "PATCH", "/api/auth/me", body.dump());
    co_return CurrentUser::fromJson(dataOf(envelope));
}

// Returns nothing from the answer; a caller that shows the account has to fetch it again.
Task<void> changeEmail(ApiClient& api, std::string email) {
    const nlohmann::json body{{"email", email}};
    co_await signedIn(api, "POST", "/api/auth/email", body.dump());
}

Task<void> changePhone(ApiClient& api, std::string phoneNumber) {
    const nlohmann::json body{{"phone_number", phoneNumber}};
    co_await signedIn(api, "POST", "/api/auth/phone", body.dump());
}

Task<void> verifyPhone(ApiClient& api, std::string code) {
    const nlohmann::json body{{"code", code}};
    co_await signedIn(api, "POST", "/api/auth/phone/verify", body.dump());
}

Task<void> resendPhoneCode(ApiClient& api) { co_await signedIn(api, "POST", "/api/auth/phone/resend"); }

Task<ComplianceProfile> complianceProfile(ApiClient& api) {
    const nlohmann::json envelope = co_await signedIn(api, "GET", "/api/compliance/profile");
    co_return ComplianceProfile::fromJson(dataOf(envelope));
}

// Which fields are sent is decided by the update's own toJson.
Task<ComplianceProfile> updateComplianceProfile(ApiClient& api, ComplianceUpdate update) {
    const nlohmann::json envelope =
        co_await signedIn(api, "PATCH", "/api/compliance/profile", update.toJson().dump());
    co_return ComplianceProfile::fromJson(dataOf(envelope));
}

// Returned as plain JSON without a record type, so no field is lost on the way to the caller.
Task<nlohmann::json> auditExport(ApiClient& api) {
    const nlohmann::json envelope = co_await signedIn(api, "GET", "/api/compliance/audit-export");
    co_return dataOf(envelope);
}

}  // namespace quillhaven::service
