#pragma once
// The wallet: its balance and the two ways of topping it up.

#include <string>

#include "ui/core/account_records.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/task.hpp"

namespace quillhaven::service {

// GET /api/billing/balance: `balance_tzs`.
Task<long long> walletBalance(ApiClient& api);
// POST /api/billing/topup with `amount_tzs`: where to pay, and the service's message.
Task<TopUpAnswer> startTopUp(ApiClient& api, long long amountTzs);
// POST /api/billing/topup/phone with `amount_tzs`: the service's message (may be empty).
Task<std::string> startPhoneTopUp(ApiClient& api, long long amountTzs);

}  // namespace quillhaven::service
