#pragma once
// The wallet (balance, hosted checkout, mobile money) and the account's contact details and
// compliance profile.

#include "service.hpp"

#include <string>
#include <vector>

namespace quillhaven::standin {

// Where this stand-in can be reached from the person's browser ("http://127.0.0.1:<port>"),
// known once the server listens; the checkout and confirmation pages are addressed under it.
struct PublicSite {
    std::string base;
};

// A text message the service "sends" (one-time codes). Kept in memory for tests, and printed to
// the log, which is how a person running the demo reads it.
struct TextMessage {
    std::string to;
    std::string text;
    int64_t createdAt = 0;
};

struct AccountOutbox {
    std::vector<TextMessage> textMessages;
};

inline constexpr int64_t kMinimumTopUpTzs = 2000;
inline constexpr int64_t kTopUpStepTzs = 500;
inline constexpr int64_t kMaximumTopUpTzs = 10'000'000;

void addBillingRoutes(Router& router, ServiceContext& context, const PublicSite& site);
void addAccountRoutes(Router& router, ServiceContext& context, const PublicSite& site,
                      AccountOutbox& outbox);

// Completes a pending mobile-money request (the newest pending one when `topUpId` is 0); the
// credited top-up as JSON. Throws ApiFailure when there is nothing to complete.
Json confirmMobilePayment(Database& db, int64_t topUpId);
int64_t walletBalance(Database& db, int64_t userId);

// `quillhaven-standin confirm-payment [--port N] [--id ID]`.
int runConfirmPaymentCommand(int argc, char** argv);

}  // namespace quillhaven::standin
