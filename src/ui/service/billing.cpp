/*
 * Reads the wallet balance and starts top-ups, either through a checkout address or by phone.
 * Amounts travel as whole numbers in both directions, and the service's message is read from the
 * envelope beside the data.
 */
#include "ui/service/billing.hpp"

#include "ui/core/json_read.hpp"
#include "ui/service/call.hpp"

namespace quillhaven::service {

Task<long long> walletBalance(ApiClient& api) {
    const nlohmann::json envelope = co_await signedIn(api, "GET", "/api/billing/balance");
    co_return json::integer(dataOf(envelope), "balance_tzs");
}

Task<TopUpAnswer> startTopUp(ApiClient& api, long long amountTzs) {
    const nlohmann::json body{{"amount_tzs", amountTzs}};
    const nlohmann::json envelope = co_await signedIn(api, "POST", "/api/billing/topup", body.dump());
    // Read through a reference, so the envelope stays in a named local until the answer is filled.
    const nlohmann::json& data = dataOf(envelope);
    TopUpAnswer answer;
    // Addresses are kept exactly as given: they are checked before anything opens them.
    answer.checkout_url = json::optStr(data, "checkout_url");
    answer.payment_link_url = json::optStr(data, "payment_link_url");
    answer.message = json::shown(envelope, "message");
    co_return answer;
}

// Only the message comes back, as this way of paying returns no address to open.
Task<std::string> startPhoneTopUp(ApiClient& api, long long amountTzs) {
    const nlohmann::json body{{"amount_tzs", amountTzs}};
    const nlohmann::json envelope = co_await signedIn(api, "POST", "/api/billing/topup/phone", body.dump());
    co_return json::shown(envelope, "message");
}

}  // namespace quillhaven::service
