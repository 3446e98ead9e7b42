/*
 * Serves an account's contact details and compliance profile: changing and confirming an email
 * address or phone number, editing the profile and exporting a summary. The handlers hold the
 * database, the accounts, the site address and the outbox by reference, so all four must outlive
 * the router. Both contact details take one path: the new value is stored with its verified time
 * cleared, a secret goes out, and a later request bringing it back sets the time. An email's
 * secret is a link token kept by Accounts; a phone's is a code whose hash sendCode stores and the
 * verify handler spends.
 */
#include "account_billing.hpp"
#include "crypto.hpp"
#include "router.hpp"

#include <glib.h>

#include <cstdio>

namespace quillhaven::standin {

namespace {

// In seconds. The message written by sendCode says "10 minutes" in fixed words, so the two change
// together.
constexpr int64_t kCodeLifetime = 10 * 60;
// Wrong tries allowed for one code. The count sits in the code's own row, not on the account.
constexpr int64_t kCodeAttempts = 5;
// The PATCH handler's error text repeats this limit as a number.
constexpr int64_t kMaximumRetentionDays = 3650;

// International form: "+" and 8 to 15 digits; a local Tanzanian "0…" number gains +255.
std::optional<std::string> internationalPhone(std::string_view text) {
    // "0712 345 678" gives ten digits with a leading 0, so the 0 is swapped for 255 and the result
    // is "+255712345678". "+255 712-345-678" keeps its digits as they are. "255712345678" has
    // neither mark and is refused, as is a plus that comes after a digit.
    std::string digits;
    bool plus = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') digits.push_back(c);
        else if (c == '+' && digits.empty() && !plus) plus = true;
        else if (c != ' ' && c != '-' && c != '(' && c != ')') return std::nullopt;
    }
    if (!plus && digits.size() == 10 && digits.front() == '0') digits = "255" + digits.substr(1);
    else if (!plus) return std::nullopt;
    // The length test comes first, so front() isn't called on an empty string. A number such as
    // "+0712345678" is refused here: the plus kept it out of the local branch, and its leading 0
    // is no country code.
    if (digits.size() < 8 || digits.size() > 15 || digits.front() == '0') return std::nullopt;
    return "+" + digits;
}

// The code is kept only as a hash tied to its account.
std::string codeHash(int64_t userId, const std::string& code) {
    // Account 7 with code 012345 hashes "7:012345", so the same code gives another account another
    // hash. Storing and checking both go through here because the two texts have to match exactly.
    return sha256Hex(std::to_string(userId) + ":" + code);
}

// Built as text, digit by digit, so leading zeros survive: 004213 stays six characters long, as
// the verify handler's length test expects. The upper bound of g_random_int_range is exclusive,
// which makes 10 the right one for the digits 0 to 9.
std::string sixDigits() {
    std::string code;
    for (int i = 0; i < 6; ++i) code += static_cast<char>('0' + g_random_int_range(0, 10));
    return code;
}

// The title is escaped here, but content goes in as markup. A caller that puts a request's value
// into it has to escape that value first, as the confirmation form does with its token.
std::string accountPage(const std::string& title, const std::string& content) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" + escapeHtml(title) + "</title><style>"
           "body{font-family:system-ui,sans-serif;background:#eef2f6;color:#14202b;"
           "display:flex;min-height:100vh;align-items:center;justify-content:center;margin:0}"
           "main{background:#fff;border-radius:12px;padding:2rem;max-width:26rem;"
           "box-shadow:0 4px 24px rgba(0,0,0,.08)}"
           "button{background:#1f5f99;color:#fff;border:0;border-radius:8px;padding:.7rem 1.2rem;"
           "font-size:1rem;width:100%;cursor:pointer}p{line-height:1.5}"
           "</style></head><body><main>" + content + "</main></body></html>\n";
}

// A missing field and a body that GLib can't parse both come back as an empty string, so the
// caller needs a single test. Percent escapes are decoded, and "+" becomes a space.
std::string formField(const std::string& body, const char* key) {
    GHashTable* fields = g_uri_parse_params(body.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
    std::string value;
    if (fields) {
        // The table owns the string it returns, so the text is copied before the table is
        // released.
        if (auto* found = static_cast<const char*>(g_hash_table_lookup(fields, key))) value = found;
        g_hash_table_unref(fields);
    }
    return value;
}

// used_at marks a code that was entered as well as one that was replaced, so the verify handler's
// search for a row without it finds the newest code. The table gets only the hash; the plain
// digits live in the message and the log line.
void sendCode(Database& db, AccountOutbox& outbox, int64_t userId, const std::string& phone) {
    const std::string code = sixDigits();
    const int64_t now = nowSeconds();
    // A new code replaces every earlier one.
    db.prepare("UPDATE phone_codes SET used_at = ?1 WHERE user_id = ?2 AND used_at IS NULL").bindAll(now, userId).run();
    db.prepare("INSERT INTO phone_codes (user_id, phone_number, code_hash, expires_at, created_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5)")
        .bindAll(userId, phone, codeHash(userId, code), now + kCodeLifetime, now)
        .run();
    TextMessage message{phone, "Your Quillhaven verification code is " + code + ". It expires in 10 minutes.", now};
    // Logged before the push below, which moves the text out of message.
    std::fprintf(stderr, "quillhaven-standin: text message to %s: %s\n", phone.c_str(), message.text.c_str());
    outbox.textMessages.push_back(std::move(message));
}

bool validDate(const std::string& text) {
    // The length is settled first, so the fixed positions read here and in the loop are inside the
    // string.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return false;
    GDate* date = g_date_new();
    g_date_set_parse(date, text.c_str());
    // std::stoi can't throw here, because the loop above has let through nothing but digits in
    // these places.
    const int year = std::stoi(text.substr(0, 4)), month = std::stoi(text.substr(5, 2)), day = std::stoi(text.substr(8, 2));
    g_date_free(date);
    // g_date_valid_dmy knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 and
    // 2024-04-31 don't. Year 0000 fails as well.
    return month >= 1 && month <= 12 && day >= 1 && g_date_valid_dmy(static_cast<GDateDay>(day),
                                                                     static_cast<GDateMonth>(month),
                                                                     static_cast<GDateYear>(year));
}

// Reads the profile and creates it on first use, so even a GET may write. The new row names only
// the user and a time; its other columns take the table's defaults, and updated_at starts as the
// account's creation time. The user has to exist, since the row is made from the users table.
Json complianceProfile(Database& db, int64_t userId) {
    db.prepare("INSERT OR IGNORE INTO compliance_profiles (user_id, updated_at) "
               "SELECT id, created_at FROM users WHERE id = ?1")
        .bindAll(userId)
        .run();
    auto query = db.prepare("SELECT pdpc_registered, pdpc_certificate_number, pdpc_registered_at, "
                            "default_retention_days, updated_at FROM compliance_profiles WHERE user_id = ?1");
    query.bindAll(userId);
    query.step();
    Json out = {{"pdpc_registered", query.getInt(0) != 0},
                {"pdpc_certificate_number", nullptr},
                {"pdpc_registered_at", nullptr},
                {"default_retention_days", query.getInt(3)},
                {"updated_at", isoTime(query.getInt(4))}};
    // Both keys are already in the reply as null, so a client finds them there whether or not a
    // value is stored.
    if (auto text = query.getOptionalText(1)) out["pdpc_certificate_number"] = *text;
    if (auto text = query.getOptionalText(2)) out["pdpc_registered_at"] = *text;
    return out;
}

// The statement has to select one number and take the user id as ?1. COUNT(*) yields a row even
// when nothing matches.
int64_t countOf(Database& db, const char* sql, int64_t userId) {
    auto query = db.prepare(sql);
    query.bindAll(userId);
    return query.step() ? query.getInt(0) : 0;
}

}  // namespace

// The site is captured by reference and its base read when a request arrives, so the address may
// be filled in after the routes are registered.
void addAccountRoutes(Router& router, ServiceContext& context, const PublicSite& site, AccountOutbox& outbox) {
    Database& db = context.db;
    Accounts& accounts = context.accounts;

    // A changed address is unverified until the link sent to it is opened.
    router.add("POST", "/api/auth/email", Access::SignedIn, [&db, &accounts, &site](Request& request) {
        const std::string email = trim(stringField(bodyObject(request), "email").value_or(""));
        if (!looksLikeEmail(email)) throw ApiFailure(422, "Enter a valid email address.", "VALIDATION_ERROR");
        const Json user = accounts.currentUser(request.userId);
        // Finding the caller's own account is no conflict; that is how an unverified address can
        // be sent a fresh link.
        if (auto owner = accounts.findByEmail(email); owner && *owner != request.userId)
            throw ApiFailure(409, "An account with this email already exists.", "EMAIL_TAKEN");
        const bool same = user["email"].is_string() && lowerAscii(user["email"].get<std::string>()) == lowerAscii(email);
        if (same && !user["email_verified_at"].is_null())
            throw ApiFailure(409, "This email address is already verified on your account.", "ALREADY_VERIFIED");
        // This has to come before the mail is sent: sendVerificationMail takes the recipient from
        // the users row.
        db.prepare("UPDATE users SET email = ?1, email_verified_at = NULL WHERE id = ?2").bindAll(email, request.userId).run();
        accounts.sendVerificationMail(request.userId);
        // The newest system mail is the one just queued. currentUser above has already thrown if
        // the account is gone, the case in which no mail would be added.
        const std::string token = accounts.systemMail().back().token;
        std::fprintf(stderr, "quillhaven-standin: verification link for %s: %s/account/confirm-email?token=%s\n",
                     email.c_str(), site.base.c_str(), token.c_str());
        return successMessage("Verification email sent to " + email + ".");
    });

    // Opening the link only shows a form and leaves the token unspent; the button's POST spends
    // it. A link without a token still gets the page, and the POST then answers 400.
    router.add("GET", "/account/confirm-email", Access::Public, [](Request& request) {
        const auto it = request.query.find("token");
        const std::string token = it == request.query.end() ? std::string() : it->second;
        return Reply::html(200, accountPage("Confirm your email address",
            "<h1>Confirm your email address</h1><p>Confirm that this address belongs to your Quillhaven account.</p>"
            "<form method=\"post\" action=\"/account/confirm-email\">"
            "<input type=\"hidden\" name=\"token\" value=\"" + escapeHtml(token) + "\">"
            "<button type=\"submit\">Confirm email address</button></form>"));
    });

    router.add("POST", "/account/confirm-email", Access::Public, [&accounts](Request& request) {
        // Public, so the token alone says which account is meant. It works once: pressing the
        // button again finds it used and shows the "invalid or has expired" page.
        const std::string token = formField(request.body, "token");
        if (token.empty() || !accounts.verifyEmail(token))
            return Reply::html(400, accountPage("Confirm your email address",
                "<h1>This link is invalid or has expired</h1><p>Send a new verification email from Quillhaven.</p>"));
        return Reply::html(200, accountPage("Email address confirmed",
            "<h1>Email address confirmed</h1><p>You can return to Quillhaven.</p>"));
    });

    router.add("POST", "/api/auth/phone", Access::SignedIn, [&db, &accounts, &outbox](Request& request) {
        const auto phone = internationalPhone(trim(stringField(bodyObject(request), "phone_number").value_or("")));
        if (!phone)
            throw ApiFailure(422, "Enter the phone number in international form, for example +255712345678.",
                             "VALIDATION_ERROR");
        const Json user = accounts.currentUser(request.userId);
        // The stored number goes through the same conversion, so spacing or a local form doesn't
        // make it look new. A stored number that can't be converted gives an empty optional, which
        // differs from the one entered.
        const bool same = user["phone_number"].is_string() && internationalPhone(user["phone_number"].get<std::string>()) == phone;
        if (same && !user["phone_verified_at"].is_null())
            throw ApiFailure(409, "This phone number is already verified.", "ALREADY_VERIFIED");
        // The verified time is cleared even when the number is the same and unverified; the person
        // then simply gets another code.
        db.prepare("UPDATE users SET phone_number = ?1, phone_verified_at = NULL WHERE id = ?2")
            .bindAll(*phone, request.userId)
            .run();
        sendCode(db, outbox, request.userId, *phone);
        return successMessage("Verification code sent to " + *phone + ".");
    });

    router.add("POST", "/api/auth/phone/resend", Access::SignedIn, [&db, &accounts, &outbox](Request& request) {
        // Takes no number from the request: the code goes to the one on the account. The code sent
        // before stops working, because sendCode ends it.
        const Json user = accounts.currentUser(request.userId);
        if (!user["phone_number"].is_string())
            throw ApiFailure(422, "Add a phone number first.", "NO_PHONE");
        if (!user["phone_verified_at"].is_null())
            throw ApiFailure(409, "This phone number is already verified.", "ALREADY_VERIFIED");
        sendCode(db, outbox, request.userId, user["phone_number"].get<std::string>());
        return successMessage("A new verification code was sent.");
    });

    router.add("POST", "/api/auth/phone/verify", Access::SignedIn, [&db](Request& request) {
        std::string code;
        // Spaces are dropped, so "482 913" is read as 482913. Other characters stay and make the
        // check fail.
        for (char c : stringField(bodyObject(request), "code").value_or(""))
            if (c != ' ') code += c;
        // Holds reading the row, counting a try and marking success together as one unit.
        Transaction transaction(db);
        auto query = db.prepare("SELECT id, phone_number, code_hash, expires_at, attempts FROM phone_codes "
                                "WHERE user_id = ?1 AND used_at IS NULL ORDER BY id DESC LIMIT 1");
        query.bindAll(request.userId);
        if (!query.step())
            throw ApiFailure(400, "There is no code to check. Request a new verification code.", "NO_CODE");
        const int64_t id = query.getInt(0);
        const std::string phone = query.getText(1);
        // A code is over at the very second it expires: one made at 1000 works up to 1599 and is
        // refused at 1600.
        if (query.getInt(3) <= nowSeconds())
            throw ApiFailure(400, "This code has expired. Request a new verification code.", "CODE_EXPIRED");
        // Checked before the code itself, so after five wrong tries even the right code is
        // refused. The fifth wrong one still gets INVALID_CODE; the sixth request gets this
        // answer.
        if (query.getInt(4) >= kCodeAttempts)
            throw ApiFailure(429, "Too many wrong codes. Request a new verification code.", "TOO_MANY_ATTEMPTS");
        // A code of the wrong length costs a try too.
        if (code.size() != 6 || codeHash(request.userId, code) != query.getText(2)) {
            db.prepare("UPDATE phone_codes SET attempts = attempts + 1 WHERE id = ?1").bindAll(id).run();
            // Committed before the throw, so that the try is counted although the request fails.
            transaction.commit();
            throw ApiFailure(400, "That code is not correct. Check the text message and try again.", "INVALID_CODE");
        }
        const int64_t now = nowSeconds();
        db.prepare("UPDATE phone_codes SET used_at = ?1 WHERE id = ?2").bindAll(now, id).run();
        // Matches on the number the code was sent to, so a code can't verify a different number
        // that has since been put on the account.
        db.prepare("UPDATE users SET phone_verified_at = ?1 WHERE id = ?2 AND phone_number = ?3")
            .bindAll(now, request.userId, phone)
            .run();
        transaction.commit();
        return successMessage("Phone verified.");
    });

    router.add("GET", "/api/compliance/profile", Access::SignedIn, [&db](Request& request) {
        return success(complianceProfile(db, request.userId));
    });

    // Keys left out stay as they are; null clears the certificate number or the date.
    router.add("PATCH", "/api/compliance/profile", Access::SignedIn, [&db](Request& request) {
        const Json body = bodyObject(request);
        // Called for its side effect: it makes sure the row exists, without which the updates
        // below would change nothing.
        complianceProfile(db, request.userId);
        // The commit comes after the last key has been checked, so a bad value in one key is not
        // meant to leave the others half saved.
        Transaction transaction(db);
        if (body.contains("pdpc_registered")) {
            if (!body["pdpc_registered"].is_boolean())
                throw ApiFailure(422, "pdpc_registered must be true or false.", "VALIDATION_ERROR");
            db.prepare("UPDATE compliance_profiles SET pdpc_registered = ?1 WHERE user_id = ?2")
                .bindAll(int64_t{body["pdpc_registered"].get<bool>()}, request.userId)
                .run();
        }
        if (body.contains("pdpc_certificate_number")) {
            std::optional<std::string> number;
            if (!body["pdpc_certificate_number"].is_null()) {
                number = trim(stringField(body, "pdpc_certificate_number").value_or(""));
                if (number->size() > 100) throw ApiFailure(422, "The certificate number is too long.", "VALIDATION_ERROR");
                // Blank text counts as no number and is stored as NULL, the same as sending null.
                if (number->empty()) number.reset();
            }
            db.prepare("UPDATE compliance_profiles SET pdpc_certificate_number = ?1 WHERE user_id = ?2")
                .bindAll(number, request.userId)
                .run();
        }
        if (body.contains("pdpc_registered_at")) {
            std::optional<std::string> date;
            if (!body["pdpc_registered_at"].is_null()) {
                // Unlike the certificate number, an empty string isn't taken as "clear": it fails
                // validDate and gives 422. Clearing the date takes null.
                date = stringField(body, "pdpc_registered_at").value_or("");
                if (!validDate(*date))
                    throw ApiFailure(422, "Enter the registration date as year-month-day.", "VALIDATION_ERROR");
            }
            db.prepare("UPDATE compliance_profiles SET pdpc_registered_at = ?1 WHERE user_id = ?2")
                .bindAll(date, request.userId)
                .run();
        }
        if (body.contains("default_retention_days")) {
            // Whole JSON numbers only: 30 passes, while 30.5, "30" and null end in the error
            // below. Null can't clear this setting as it does the two above.
            const auto days = body["default_retention_days"].is_number_integer()
                                  ? std::optional<int64_t>(body["default_retention_days"].get<int64_t>())
                                  : std::nullopt;
            if (!days || *days < 1 || *days > kMaximumRetentionDays)
                throw ApiFailure(422, "Retention must be a whole number of days from 1 to 3650.", "VALIDATION_ERROR");
            db.prepare("UPDATE compliance_profiles SET default_retention_days = ?1 WHERE user_id = ?2")
                .bindAll(*days, request.userId)
                .run();
        }
        // Moves forward on each accepted request, even one whose body names none of the keys.
        db.prepare("UPDATE compliance_profiles SET updated_at = ?1 WHERE user_id = ?2").bindAll(nowSeconds(), request.userId).run();
        transaction.commit();
        return success(complianceProfile(db, request.userId), "Compliance profile saved.");
    });

    router.add("GET", "/api/compliance/audit-export", Access::SignedIn, [&db, &accounts](Request& request) {
        const int64_t userId = request.userId;
        Json addresses = Json::array();
        // The LEFT JOIN keeps addresses that have no matching domain row; they are listed with a
        // null domain. Messages are counted per address, so an address without mail shows 0.
        auto query = db.prepare(
            "SELECT a.id, a.local_part, a.label, d.domain, a.created_at, "
            "(SELECT COUNT(*) FROM inbound_messages m WHERE m.address_id = a.id) "
            "FROM inbound_addresses a LEFT JOIN inbound_domains d ON d.id = a.domain_id "
            "WHERE a.user_id = ?1 ORDER BY a.id");
        query.bindAll(userId);
        while (query.step())
            addresses.push_back({{"id", query.getInt(0)},
                                 {"local_part", query.getText(1)},
                                 {"label", query.getText(2)},
                                 {"domain", query.getOptionalText(3) ? Json(*query.getOptionalText(3)) : Json(nullptr)},
                                 {"created_at", isoTime(query.getInt(4))},
                                 {"message_count", query.getInt(5)}});
        // message_count here is the total over the user's addresses, counted by its own query.
        // address_count is the length of the list built above, so those two can't disagree.
        Json data = {
            {"generated_at", isoTime(nowSeconds())},
            {"account", accounts.currentUser(userId)},
            {"message_count", countOf(db,
                "SELECT COUNT(*) FROM inbound_messages m JOIN inbound_addresses a ON a.id = m.address_id "
                "WHERE a.user_id = ?1", userId)},
            {"address_count", static_cast<int64_t>(addresses.size())},
            {"sending_domain_count", countOf(db, "SELECT COUNT(*) FROM sending_domains WHERE user_id = ?1", userId)},
            {"sent_count", countOf(db, "SELECT COUNT(*) FROM outbound_emails WHERE user_id = ?1", userId)},
            {"wallet", {{"balance_tzs", walletBalance(db, userId)}}},
            {"compliance", complianceProfile(db, userId)},
            {"addresses", addresses},
        };
        return success(data);
    });

    // Test control: the text messages "sent" so far, newest last.
    router.add("GET", "/__standin/text-messages", Access::Loopback, [&outbox](Request& request) {
        // With "to" given, only messages to exactly that number are listed; without it, all of
        // them.
        const auto it = request.query.find("to");
        Json list = Json::array();
        for (const auto& message : outbox.textMessages)
            if (it == request.query.end() || it->second == message.to)
                list.push_back({{"to", message.to}, {"text", message.text}, {"created_at", isoTime(message.createdAt)}});
        return success(list);
    });
}

}  // namespace quillhaven::standin
