/*
 * Keeps user accounts and the tokens that act for them, in the users and tokens tables. Tokens are
 * made by issueToken, which stores a hash and hands out the plain value; authenticate, refresh and
 * verifyEmail hash what they are given and look for a live row of their own kind. A token is live
 * while expires_at is greater than the current second. Verification mail is queued in systemMail_
 * by sendVerificationMail, and its token comes back through verifyEmail.
 */
#include "crypto.hpp"
#include "service.hpp"

namespace quillhaven::standin {

namespace {

// Phone numbers are compared in international form: "0712 345 678" and "+255712345678" are the
// same Tanzanian number.
std::string normalizePhone(std::string_view text) {
    // An empty result means "not a phone number". A leading plus is skipped and not required, so
    // "255712345678" also becomes "+255712345678". Letters, or a plus after a digit, give an empty
    // result.
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') digits.push_back(c);
        else if (c == '+' && digits.empty()) continue;
        else if (c != ' ' && c != '-' && c != '(' && c != ')') return {};
    }
    if (digits.size() == 10 && digits.front() == '0') return "+255" + digits.substr(1);
    if (digits.size() < 8) return {};
    return "+" + digits;
}

}  // namespace

// The plain token exists only in the return value; the table can't give it back. The kind is
// stored because lookups filter on it, which keeps a refresh token from passing as an access
// token.
std::string Accounts::issueToken(int64_t userId, const char* kind, int64_t ttl) {
    const std::string token = randomHex(32);
    const int64_t now = nowSeconds();
    db_.prepare("INSERT INTO tokens (user_id, kind, token_hash, expires_at, created_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5)")
        .bindAll(userId, kind, sha256Hex(token), now + ttl, now)
        .run();
    return token;
}

SessionTokens Accounts::startSession(int64_t userId) {
    return SessionTokens{issueToken(userId, "access", options_.accessTokenTtl),
                         issueToken(userId, "refresh", options_.refreshTokenTtl)};
}

// Unknown, expired and wrong-kind tokens all give the same empty result.
std::optional<int64_t> Accounts::authenticate(const std::string& accessToken) {
    auto query = db_.prepare(
        "SELECT user_id FROM tokens WHERE token_hash = ?1 AND kind = 'access' AND expires_at > ?2");
    query.bindAll(sha256Hex(accessToken), nowSeconds());
    if (!query.step()) return std::nullopt;
    return query.getInt(0);
}

// Trades a refresh token for a new session. The first use stamps used_at; a repeat is still
// accepted within the grace period, so two requests sent at once with the same token can both
// succeed.
std::optional<SessionTokens> Accounts::refresh(const std::string& refreshToken) {
    Transaction transaction(db_);
    const int64_t now = nowSeconds();
    auto query = db_.prepare(
        "SELECT id, user_id, used_at FROM tokens "
        "WHERE token_hash = ?1 AND kind = 'refresh' AND expires_at > ?2");
    query.bindAll(sha256Hex(refreshToken), now);
    if (!query.step()) return std::nullopt;
    const int64_t tokenId = query.getInt(0);
    const int64_t userId = query.getInt(1);
    if (auto usedAt = query.getOptionalInt(2)) {
        // With a grace of 30 and a first use at 1000, a repeat at 1030 works and one at 1031
        // doesn't. used_at isn't moved by repeats, so they can't stretch the period. A grace of 0
        // refuses every repeat.
        if (options_.refreshReuseGrace <= 0 || now - *usedAt > options_.refreshReuseGrace)
            return std::nullopt;
    } else {
        db_.prepare("UPDATE tokens SET used_at = ?1 WHERE id = ?2").bindAll(now, tokenId).run();
    }
    SessionTokens session = startSession(userId);
    transaction.commit();
    return session;
}

// Ends tokens by moving their expiry to now, which the "greater than" tests in the lookups already
// treat as expired. Tokens that had run out are left alone and not counted in the result.
int Accounts::expireAccessTokens(bool alsoRefreshTokens) {
    const int64_t now = nowSeconds();
    db_.prepare(alsoRefreshTokens
                    ? "UPDATE tokens SET expires_at = ?1 WHERE kind IN ('access', 'refresh') AND expires_at > ?1"
                    : "UPDATE tokens SET expires_at = ?1 WHERE kind = 'access' AND expires_at > ?1")
        .bindAll(now)
        .run();
    return db_.changes();
}

Accounts::PasswordCheck Accounts::passwordCheckFor(const std::string& identifier) {
    PasswordCheck check;
    if (identifier.find('@') != std::string::npos) {
        auto query = db_.prepare("SELECT id, password_hash FROM users WHERE email = ?1");
        query.bindAll(trim(identifier));
        if (query.step()) {
            check.userId = query.getInt(0);
            check.hash = query.getText(1);
        }
    } else if (const std::string phone = normalizePhone(identifier); !phone.empty()) {
        // Stored numbers may be written in different forms, so each is normalised and compared
        // here instead of in SQL. The first match wins.
        auto query = db_.prepare(
            "SELECT id, password_hash, phone_number FROM users WHERE phone_number IS NOT NULL");
        while (query.step()) {
            if (normalizePhone(query.getText(2)) == phone) {
                check.userId = query.getInt(0);
                check.hash = query.getText(1);
                break;
            }
        }
    }
    // An unknown identifier still gets a hash to check a password against. The sign that an
    // account was found is userId, not the hash.
    if (!check.userId) check.hash = decoyPasswordHash();
    return check;
}

std::optional<int64_t> Accounts::findByEmail(const std::string& email) {
    auto query = db_.prepare("SELECT id FROM users WHERE email = ?1");
    query.bindAll(trim(email));
    if (!query.step()) return std::nullopt;
    return query.getInt(0);
}

int64_t Accounts::create(const std::string& name, const std::string& email, const std::string& passwordHash,
                         const std::string& companyName) {
    // A blank company name is stored as NULL, not as empty text.
    std::optional<std::string> company;
    if (!trim(companyName).empty()) company = trim(companyName);
    db_.prepare(
           "INSERT INTO users (name, email, password_hash, company_name, created_at) "
           "VALUES (?1, ?2, ?3, ?4, ?5)")
        .bindAll(trim(name), trim(email), passwordHash, company, nowSeconds())
        .run();
    return db_.lastInsertId();
}

void Accounts::sendVerificationMail(int64_t userId) {
    auto query = db_.prepare("SELECT email FROM users WHERE id = ?1");
    query.bindAll(userId);
    // Returns without queuing anything when there is no such user, so a caller that reads the
    // newest mail has to know the account exists.
    if (!query.step()) return;
    SystemMail mail;
    mail.to = query.getText(0);
    mail.token = issueToken(userId, "email_verification", options_.verificationTokenTtl);
    mail.subject = "Verify your Quillhaven email address";
    // The 24 hours are fixed text, while the real lifetime comes from options_; changing one calls
    // for changing the other.
    mail.textBody = "Karibu! Open this link in Quillhaven to verify your email address:\n"
                    "/verify-email?token=" + mail.token + "\n\nThe link is valid for 24 hours.";
    mail.createdAt = nowSeconds();
    systemMail_.push_back(std::move(mail));
}

// Spends the token and marks the address in one transaction, so neither is stored without the
// other.
bool Accounts::verifyEmail(const std::string& token) {
    Transaction transaction(db_);
    const int64_t now = nowSeconds();
    auto query = db_.prepare(
        "SELECT id, user_id FROM tokens WHERE token_hash = ?1 AND kind = 'email_verification' "
        "AND expires_at > ?2 AND used_at IS NULL");
    query.bindAll(sha256Hex(token), now);
    if (!query.step()) return false;
    const int64_t tokenId = query.getInt(0);
    const int64_t userId = query.getInt(1);
    db_.prepare("UPDATE tokens SET used_at = ?1 WHERE id = ?2").bindAll(now, tokenId).run();
    // COALESCE keeps the first verified time: an address verified at 1000 still says 1000 after
    // another token is used at 2000.
    db_.prepare("UPDATE users SET email_verified_at = COALESCE(email_verified_at, ?1) WHERE id = ?2")
        .bindAll(now, userId)
        .run();
    transaction.commit();
    return true;
}

// Missing values appear as null under their keys rather than being left out, so callers can index
// a key and test it directly.
Json Accounts::currentUser(int64_t userId) {
    auto query = db_.prepare(
        "SELECT id, name, email, phone_number, email_verified_at, phone_verified_at, company_name, "
        "created_at FROM users WHERE id = ?1");
    query.bindAll(userId);
    if (!query.step()) throw ApiFailure(404, "This account no longer exists.", "NOT_FOUND");
    // The return type is spelled out because the two branches return different types, text and
    // nullptr.
    const auto optionalText = [&](int column) -> Json {
        if (auto text = query.getOptionalText(column)) return *text;
        return nullptr;
    };
    const auto optionalTime = [&](int column) -> Json {
        if (auto time = query.getOptionalInt(column)) return isoTime(*time);
        return nullptr;
    };
    return Json{{"id", query.getInt(0)},
                {"name", optionalText(1)},
                {"email", optionalText(2)},
                {"phone_number", optionalText(3)},
                {"email_verified_at", optionalTime(4)},
                {"phone_verified_at", optionalTime(5)},
                {"company_name", optionalText(6)},
                {"created_at", isoTime(query.getInt(7))}};
}

}  // namespace quillhaven::standin
