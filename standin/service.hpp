#pragma once

#include "http.hpp"
#include "options.hpp"
#include "sqlite_db.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "crypto.hpp"
#include "http.hpp"
#include "options.hpp"
#include "sqlite_db.hpp"

namespace quillhaven::standin {

class Router;

struct SessionTokens {
    std::string token;
    std::string refreshToken;
    Json toJson() const { return Json{{"token", token}, {"refresh_token", refreshToken}}; }
};

// A message the service itself "sends" (verification links). Kept in memory so tests can read
// the link the way a person would read their mail.
struct SystemMail {
    std::string to;
    std::string subject;
    std::string textBody;
    std::string token;
    int64_t createdAt = 0;
};

// Accounts, their tokens and the mail the service sends to them.
class Accounts {
public:
    // Makes the decoy password hash now, so no sign-in waits for it.
    Accounts(Database& db, const Options& options) : db_(db), options_(options) { decoyPasswordHash(); }

    SessionTokens startSession(int64_t userId);
    std::optional<int64_t> authenticate(const std::string& accessToken);
    // Exchanges a refresh token for a new pair; the old refresh token stops working.
    std::optional<SessionTokens> refresh(const std::string& refreshToken);
    // Ends every access token now (and every refresh token too when asked).
    int expireAccessTokens(bool alsoRefreshTokens = false);

    // The account a sign-in names and the hash its password is checked against; for no such
    // account, the decoy hash, so the check costs the same either way.
    struct PasswordCheck {
        std::optional<int64_t> userId;
        std::string hash;
    };
    PasswordCheck passwordCheckFor(const std::string& identifier);
    std::optional<int64_t> findByEmail(const std::string& email);
    int64_t create(const std::string& name, const std::string& email, const std::string& passwordHash,
                   const std::string& companyName);
    void sendVerificationMail(int64_t userId);
    // Marks the owner's e-mail verified; false when the token is unknown, used or expired.
    bool verifyEmail(const std::string& token);
    Json currentUser(int64_t userId);

    const std::vector<SystemMail>& systemMail() const { return systemMail_; }

private:
    std::string issueToken(int64_t userId, const char* kind, int64_t ttl);

    Database& db_;
    const Options& options_;
    std::vector<SystemMail> systemMail_;
};

// What every family of routes needs.
struct ServiceContext {
    Database& db;
    const Options& options;
    Accounts& accounts;
};

void addAuthRoutes(Router& router, ServiceContext& context);
// The stand-in's Google: consent page, token endpoint (PKCE) and POST /api/auth/google.
void addGoogleRoutes(Router& router, ServiceContext& context);
// `given` when it is an http:// address on this computer (where a native client listens for a
// sign-in's return), with characters a Location header cannot carry escaped; nothing otherwise.
std::optional<std::string> loopbackReturnAddress(const std::string& given);
void addReceivingRoutes(Router& router, ServiceContext& context);
void addSendingRoutes(Router& router, ServiceContext& context);
// A domain row as the service answers it. Receiving columns: id, domain, verification_token,
// verified_at, mx_host, mx_value, mx_priority, a_host, a_value, created_at. Sending columns: id,
// domain, status, dkim_host, dkim_value, spf_host, spf_value, dmarc_host, dmarc_value, cname_host,
// cname_value, created_at.
Json inboundDomainJson(Statement& row);
Json sendingDomainJson(const Statement& row);
// Creating, checking and deleting domains, addresses, workspaces, mailboxes and sender identities.
void addDomainRoutes(Router& router, ServiceContext& context);
// POST /chat: the help agent (no credentials, outside /api/).
void addAgentRoutes(Router& router);

// Temporary inboxes: /api/tempo/mailboxes and the messages of one.
void addTempoRoutes(Router& router, ServiceContext& context);
// The reply agent's settings per receiving address and its trial drafts: /api/agent/configs/...
void addAutomationRoutes(Router& router, ServiceContext& context);

// A received message as the seed and the delivery control store it.
struct IncomingAttachment {
    std::string filename;
    std::string contentType;
    std::vector<unsigned char> data;
};
struct IncomingMail {
    int64_t addressId = 0;
    std::string fromAddr;
    std::string subject;
    std::optional<std::string> textBody;
    std::optional<std::string> htmlBody;
    int64_t receivedAt = 0;
    bool isRead = false;
    std::vector<IncomingAttachment> attachments;
};
int64_t storeInboundMessage(Database& db, const Options& options, const IncomingMail& mail);
// Told of every message stored from now on (webhooks and SMS alerts follow arrivals); empty to stop.
using ArrivalObserver = std::function<void(int64_t messageId, int64_t addressId)>;
void setArrivalObserver(ArrivalObserver observer);
// The full "local@domain" of an inbound address, or nullopt when there is no such address.
std::optional<std::string> inboundAddressText(Database& db, const Options& options, int64_t addressId);

// The domain temporary addresses live on: "tempo." and the service's own mail domain.
std::string tempoDomain(const Options& options);
// Stores mail for the temporary inbox with this address: {id, tempo_mailbox_id}, or null when no
// temporary inbox ever had the address. An expired one refuses the mail (ApiFailure 410).
Json deliverToTempo(Database& db, const std::string& address, const IncomingMail& mail);

}  // namespace quillhaven::standin
