/*
 * Runs a wallet in Tanzanian shillings: a signed-in user asks for a top-up, which is stored as a
 * row in topups, and the wallet is credited once that row is marked paid. A top-up is settled
 * either by the form on the hosted checkout page or, for mobile money, by confirmMobilePayment.
 * Both paths check for the pending status, mark the row paid and add the amount inside one
 * transaction, so confirming twice credits once. The loopback wallet control stands apart: it sets
 * a balance directly and leaves no top-up row.
 */
#include "account_billing.hpp"
#include "crypto.hpp"
#include "router.hpp"

#include <glib.h>
#include <libsoup/soup.h>

#include <cstdio>

namespace quillhaven::standin {

namespace {

// Groups the digits in threes and puts the sign back afterwards, so a minus is not counted as a
// digit. 1250000 becomes "1,250,000 TZS".
std::string formatTzs(int64_t amount) {
    std::string digits = std::to_string(amount < 0 ? -amount : amount);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the number of digits left is a multiple of three. For the seven
        // digits of 1250000 that is at i = 1 and i = 4. The i > 0 test stops "500" from starting
        // with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return (amount < 0 ? "-" : "") + out + " TZS";
}

// The title is escaped here, but content is inserted as ready HTML. Callers must pass anything
// that comes from a request or the database through escapeHtml themselves.
std::string checkoutPage(const std::string& title, const std::string& content) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" + escapeHtml(title) + "</title><style>"
           "body{font-family:system-ui,sans-serif;background:#eef4f1;color:#14231c;"
           "display:flex;min-height:100vh;align-items:center;justify-content:center;margin:0}"
           "main{background:#fff;border-radius:12px;padding:2rem;max-width:26rem;"
           "box-shadow:0 4px 24px rgba(0,0,0,.08)}"
           "button{background:#1f7a55;color:#fff;border:0;border-radius:8px;padding:.7rem 1.2rem;"
           "font-size:1rem;width:100%;cursor:pointer}p{line-height:1.5}.amount{font-size:2rem;font-weight:700}"
           "</style></head><body><main>" + content + "</main></body></html>\n";
}

// Reads one field of a URL-encoded form body. A body that cannot be parsed and a missing field
// both give an empty string, which findCheckout treats as an unknown session.
std::string formField(const std::string& body, const char* key) {
    GHashTable* fields = g_uri_parse_params(body.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
    std::string value;
    if (fields) {
        // The table owns the string it returns, so it is copied into value before the table is
        // released.
        if (auto* found = static_cast<const char*>(g_hash_table_lookup(fields, key))) value = found;
        g_hash_table_unref(fields);
    }
    return value;
}

// The amount of a top-up request: whole shillings, at least the minimum, in steps the payment
// provider accepts.
int64_t topUpAmount(const Json& body) {
    const auto it = body.find("amount_tzs");
    if (it == body.end() || it->is_null())
        throw ApiFailure(422, "Enter an amount in TZS.", "VALIDATION_ERROR");
    int64_t amount = 0;
    if (it->is_number_integer()) {
        amount = it->get<int64_t>();
    } else if (it->is_number_float()) {
        // JSON clients may write a whole amount as 5000.0, so a float is accepted when it equals
        // its own truncated value: 5000.0 passes, 2500.5 is refused.
        const double value = it->get<double>();
        if (value != static_cast<double>(static_cast<int64_t>(value)) || value > 1e15 || value < -1e15)
            throw ApiFailure(422, "Enter a whole number of shillings.", "VALIDATION_ERROR");
        amount = static_cast<int64_t>(value);
    } else {
        throw ApiFailure(422, "Enter the amount as a number of shillings.", "VALIDATION_ERROR");
    }
    // The messages here spell out the limits as text, so they have to be changed together with the
    // constants. An amount can pass both limits and still fail the step: 2750 leaves 250 when
    // divided by 500.
    if (amount < kMinimumTopUpTzs)
        throw ApiFailure(422, "The smallest top-up is 2,000 TZS.", "AMOUNT_TOO_SMALL");
    if (amount > kMaximumTopUpTzs)
        throw ApiFailure(422, "The largest top-up is 10,000,000 TZS.", "AMOUNT_TOO_LARGE");
    if (amount % kTopUpStepTzs != 0)
        throw ApiFailure(422, "Top-ups are made in steps of 500 TZS.", "AMOUNT_STEP");
    return amount;
}

// Adds to the balance and creates the wallet row on a user's first credit. It does not look at any
// top-up, so callers must mark the top-up paid in the same transaction; otherwise the money could
// be added without the record, or added again.
void credit(Database& db, int64_t userId, int64_t amount) {
    db.prepare("INSERT INTO wallets (user_id, balance_tzs) VALUES (?1, ?2) "
               "ON CONFLICT(user_id) DO UPDATE SET balance_tzs = balance_tzs + ?2")
        .bindAll(userId, amount)
        .run();
}

// The client's view of a top-up, or null when the id is unknown. balance_tzs is the wallet's
// balance at the moment of the call, not the balance right after this top-up was paid.
Json topUpJson(Database& db, int64_t id) {
    auto query = db.prepare("SELECT id, method, amount_tzs, status, created_at, completed_at, user_id "
                            "FROM topups WHERE id = ?1");
    query.bindAll(id);
    if (!query.step()) return nullptr;
    Json out = {{"id", query.getInt(0)},
                {"method", query.getText(1)},
                {"amount_tzs", query.getInt(2)},
                {"status", query.getText(3)},
                {"created_at", isoTime(query.getInt(4))},
                {"completed_at", nullptr}};
    // Null until the top-up is paid.
    if (auto done = query.getOptionalInt(5)) out["completed_at"] = isoTime(*done);
    out["balance_tzs"] = walletBalance(db, query.getInt(6));
    return out;
}

}  // namespace

// A user who has not been credited yet has no wallet row, which counts as a balance of 0.
int64_t walletBalance(Database& db, int64_t userId) {
    auto query = db.prepare("SELECT balance_tzs FROM wallets WHERE user_id = ?1");
    query.bindAll(userId);
    return query.step() ? query.getInt(0) : 0;
}

// Settles a mobile-money request: a positive id picks that request, anything else picks the newest
// pending one. It throws 404 when nothing matches and 409 when the request is already settled, in
// both cases before anything is written.
Json confirmMobilePayment(Database& db, int64_t topUpId) {
    Transaction transaction(db);
    // The query by id does not filter on the status, so a request that is already paid can be told
    // apart from one that does not exist. The other query filters, as it has to skip the paid
    // ones.
    auto query = db.prepare(
        topUpId > 0 ? "SELECT id, user_id, amount_tzs, status FROM topups WHERE method = 'phone' AND id = ?1"
                    : "SELECT id, user_id, amount_tzs, status FROM topups WHERE method = 'phone' "
                      "AND status = 'pending' ORDER BY id DESC LIMIT 1");
    // The query for the newest request has no parameter to bind.
    if (topUpId > 0) query.bindAll(topUpId);
    if (!query.step())
        throw ApiFailure(404, topUpId > 0 ? "There is no mobile-money request with this id."
                                          : "There is no pending mobile-money request.", "NOT_FOUND");
    const int64_t id = query.getInt(0);
    const int64_t userId = query.getInt(1);
    const int64_t amount = query.getInt(2);
    // Checked inside the transaction, before the update and the credit. This is what stops a
    // repeated confirmation from adding the amount again.
    if (query.getText(3) != "pending")
        throw ApiFailure(409, "This mobile-money request is already paid.", "ALREADY_PAID");
    db.prepare("UPDATE topups SET status = 'paid', completed_at = ?1 WHERE id = ?2").bindAll(nowSeconds(), id).run();
    credit(db, userId, amount);
    transaction.commit();
    std::fprintf(stderr, "quillhaven-standin: mobile-money request %lld paid, %s credited\n",
                 static_cast<long long>(id), formatTzs(amount).c_str());
    // Read after the commit, so the answer shows the paid status and the new balance.
    return topUpJson(db, id);
}

// The handlers hold references to the database, the accounts, the options and the site, all of
// which must outlive the router.
void addBillingRoutes(Router& router, ServiceContext& context, const PublicSite& site) {
    Database& db = context.db;
    Accounts& accounts = context.accounts;
    const Options& options = context.options;

    router.add("GET", "/api/billing/balance", Access::SignedIn, [&db](Request& request) {
        return success(Json{{"balance_tzs", walletBalance(db, request.userId)}, {"currency", "TZS"}});
    });

    router.add("POST", "/api/billing/topup", Access::SignedIn, [&db, &site](Request& request) {
        const int64_t amount = topUpAmount(bodyObject(request));
        // The checkout session travels in the page's address; only its hash is kept.
        const std::string session = randomHex(24);
        db.prepare("INSERT INTO topups (user_id, method, amount_tzs, checkout_hash, created_at) "
                   "VALUES (?1, 'checkout', ?2, ?3, ?4)")
            .bindAll(request.userId, amount, sha256Hex(session), nowSeconds())
            .run();
        // Must be read before the connection inserts anything else. topUpJson needs the id to
        // describe the new row.
        const int64_t id = db.lastInsertId();
        Json data = topUpJson(db, id);
        // This answer is the one place the plain session is given out. It cannot be rebuilt from
        // the stored hash, so a person who loses the link has to start a new top-up.
        data["checkout_url"] = site.base + "/billing/checkout?session=" + session;
        return success(data, "Continue to the payment page to complete your top-up.", 201);
    });

    router.add("POST", "/api/billing/topup/phone", Access::SignedIn, [&db, &accounts](Request& request) {
        const int64_t amount = topUpAmount(bodyObject(request));
        const Json user = accounts.currentUser(request.userId);
        // Both are needed: a number that is stored but not verified is refused as well.
        if (!user["phone_number"].is_string() || user["phone_verified_at"].is_null())
            throw ApiFailure(422, "Verify your phone number in account settings before paying with mobile money.",
                             "PHONE_NOT_VERIFIED");
        const std::string phone = user["phone_number"].get<std::string>();
        // The number is copied into the top-up, so the request keeps the one it was made with even
        // if the account's number changes later.
        db.prepare("INSERT INTO topups (user_id, method, amount_tzs, phone_number, created_at) "
                   "VALUES (?1, 'phone', ?2, ?3, ?4)")
            .bindAll(request.userId, amount, phone, nowSeconds())
            .run();
        const int64_t id = db.lastInsertId();
        // Nothing in this handler contacts a phone. The request waits until confirmMobilePayment
        // settles it, so the log gives the exact command for this id.
        std::fprintf(stderr,
                     "quillhaven-standin: mobile-money request %lld: %s to %s; confirm it with "
                     "`quillhaven-standin confirm-payment --id %lld`\n",
                     static_cast<long long>(id), formatTzs(amount).c_str(), phone.c_str(),
                     static_cast<long long>(id));
        return success(topUpJson(db, id),
                       "Payment request sent to " + phone + ". Confirm it on your phone to add " +
                           formatTzs(amount) + ".",
                       201);
    });

    // The hosted checkout: a page in the person's browser, on this computer only.
    const auto findCheckout = [&db](const std::string& session) -> std::optional<int64_t> {
        // A missing query parameter or form field arrives here as an empty string and is turned
        // away before any lookup.
        if (session.empty()) return std::nullopt;
        auto query = db.prepare("SELECT id FROM topups WHERE checkout_hash = ?1 AND method = 'checkout'");
        // The session is hashed the same way as when the top-up was created, since the hash is all
        // the table can be searched by.
        query.bindAll(sha256Hex(session));
        if (!query.step()) return std::nullopt;
        return query.getInt(0);
    };
    const auto unknownCheckout = [] {
        return Reply::html(404, checkoutPage("Quillhaven checkout",
            "<h1>This payment link is not valid</h1><p>Start the top-up again from Quillhaven.</p>"));
    };

    // Shows the amount and a Pay button but changes nothing; the wallet is credited by the POST
    // below. Opening or reloading the link therefore does not pay.
    router.add("GET", "/billing/checkout", Access::Public, [&db, findCheckout, unknownCheckout](Request& request) {
        const auto it = request.query.find("session");
        const auto id = findCheckout(it == request.query.end() ? std::string() : it->second);
        if (!id) return unknownCheckout();
        const Json topUp = topUpJson(db, *id);
        if (topUp["status"] == "paid")
            return Reply::html(200, checkoutPage("Quillhaven checkout",
                "<h1>Already paid</h1><p>This top-up has been paid. You can return to Quillhaven.</p>"));
        // The session goes into a hidden field because the POST handler reads it from the form
        // body, not from the address. Using it->second is fine here: an id was found, so the
        // parameter was present.
        return Reply::html(200, checkoutPage("Quillhaven checkout",
            "<h1>Top up your Quillhaven wallet</h1><p class=\"amount\">" +
            escapeHtml(formatTzs(topUp["amount_tzs"].get<int64_t>())) + "</p>"
            "<form method=\"post\" action=\"/billing/checkout\">"
            "<input type=\"hidden\" name=\"session\" value=\"" + escapeHtml(it->second) + "\">"
            "<button type=\"submit\">Pay</button></form>"));
    });

    router.add("POST", "/billing/checkout", Access::Public, [&db, findCheckout, unknownCheckout](Request& request) {
        const auto id = findCheckout(formField(request.body, "session"));
        if (!id) return unknownCheckout();
        // The status is read again inside the transaction, because the page may have been open for
        // a while or the button pressed twice.
        Transaction transaction(db);
        auto query = db.prepare("SELECT user_id, amount_tzs, status FROM topups WHERE id = ?1");
        query.bindAll(*id);
        query.step();
        const int64_t userId = query.getInt(0);
        const int64_t amount = query.getInt(1);
        // A top-up that is already paid skips the update and the credit but still gets the
        // "Payment received" page, so a second press looks the same to the person and adds
        // nothing.
        if (query.getText(2) == "pending") {
            db.prepare("UPDATE topups SET status = 'paid', completed_at = ?1 WHERE id = ?2")
                .bindAll(nowSeconds(), *id)
                .run();
            credit(db, userId, amount);
        }
        transaction.commit();
        return Reply::html(200, checkoutPage("Quillhaven checkout",
            "<h1>Payment received</h1><p>" + escapeHtml(formatTzs(amount)) +
            " was added to your wallet. You can return to Quillhaven.</p>"));
    });

    // Test controls.
    router.add("POST", "/__standin/confirm-payment", Access::Loopback, [&db](Request& request) {
        const Json body = bodyObject(request);
        // A body without an id passes 0, which confirmMobilePayment takes as the newest pending
        // request.
        return success(confirmMobilePayment(db, intField(body, "id").value_or(0)));
    });
    // Sets the balance to the given figure where credit() adds to it: with 3000 in the wallet, a
    // value of 5000 leaves 5000, not 8000. Without an email it acts on the demo account.
    router.add("POST", "/__standin/wallet", Access::Loopback, [&db, &accounts, &options](Request& request) {
        const Json body = bodyObject(request);
        const auto balance = intField(body, "balance_tzs");
        if (!balance || *balance < 0)
            throw ApiFailure(400, "balance_tzs must be a whole number from 0.", "VALIDATION_ERROR");
        const auto userId = accounts.findByEmail(stringField(body, "email").value_or(options.demoEmail));
        if (!userId) throw ApiFailure(404, "There is no account with this email address.", "NOT_FOUND");
        db.prepare("INSERT INTO wallets (user_id, balance_tzs) VALUES (?1, ?2) "
                   "ON CONFLICT(user_id) DO UPDATE SET balance_tzs = ?2")
            .bindAll(*userId, *balance)
            .run();
        return success(Json{{"balance_tzs", *balance}});
    });
}

}  // namespace quillhaven::standin
