// Domains, receiving addresses, workspaces with their hosted mailboxes, and sender identities:
// what creates, checks and deletes them. A check really asks DNS for the records it wants.

#include <glib.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "crypto.hpp"
#include "dns_check.hpp"
#include "router.hpp"
#include "service.hpp"

namespace quillhaven::standin {

namespace {

// inboundDomain selects these columns and hands the row straight to inboundDomainJson, so change
// the list and that function together. The same goes for kSendingColumns and sendingDomainJson.
constexpr const char* kInboundColumns =
    "id, domain, verification_token, verified_at, mx_host, mx_value, mx_priority, a_host, a_value, created_at";
constexpr const char* kSendingColumns =
    "id, domain, status, dkim_host, dkim_value, spf_host, spf_value, dmarc_host, dmarc_value, cname_host, "
    "cname_value, created_at";
// The mail host and its address are copied into each receiving domain's row when it is added.
// Changing them here affects only domains added later; existing rows keep asking for the old
// records.
constexpr const char* kMailHost = "mx1.quillhaven.co.tz";
constexpr const char* kMailHostAddress = "41.59.82.14";
// The password change route repeats this number in its error text, so the two must change
// together.
constexpr size_t kMinMailboxPassword = 12;

// It always throws, so code after an `if (...) invalid(...)` may rely on the condition being met,
// as domainName does when it dereferences `text`.
void invalid(const std::string& message) { throw ApiFailure(422, message, "VALIDATION_ERROR"); }

// A domain name in the form the service keeps: trimmed, lower case, without a closing dot; each
// label 1 to 63 of a-z, 0-9 and "-" (international names arrive in their xn-- form), at most 253.
std::string domainName(const Json& body) {
    auto text = stringField(body, "domain");
    if (!text) invalid("Enter a domain name.");
    std::string name = lowerAscii(trim(*text));
    if (!name.empty() && name.back() == '.') name.pop_back();
    bool ok = !name.empty() && name.size() <= 253;
    size_t start = 0;
    // The loop runs while start is at most the size, not below it, so that a dot at the end still
    // yields an empty label and fails. "example.co.tz" gives labels at 0, 8 and 11, then start
    // becomes 14 and the loop ends. "a..b" fails at its empty second label, and "example.." fails
    // too, since only one closing dot was removed.
    while (ok && start <= name.size()) {
        const size_t dot = std::min(name.find('.', start), name.size());
        const std::string_view label(name.data() + start, dot - start);
        // The empty test comes first because front() and back() need at least one character.
        ok = !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
             std::all_of(label.begin(), label.end(), [](char c) {
                 return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
             });
        start = dot + 1;
    }
    if (!ok) invalid("Enter a valid domain name, such as example.co.tz.");
    return name;
}

// Both name the local part of an address, so both stop at its 64 characters.
bool isAddressName(std::string_view text) {
    return !text.empty() && text.size() <= kMaxLocalPartLength && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Wider than isAddressName: it also takes capitals, ".", "_" and "+". Sender names are stored as
// typed, so the sender route has to ignore case itself when it looks for duplicates.
bool isSenderName(std::string_view text) {
    return !text.empty() && text.size() <= kMaxLocalPartLength && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '+' || c == '-';
    });
}

// This is the ownership check as well as the read: another account's id gives the same 404 as an
// id that does not exist. Routes call it before statements that filter by id alone.
Json inboundDomain(Database& db, int64_t userId, int64_t id) {
    auto query = db.prepare(std::string("SELECT ") + kInboundColumns +
                            " FROM inbound_domains WHERE id = ?1 AND user_id = ?2");
    query.bindAll(id, userId);
    if (!query.step()) throw ApiFailure(404, "Receiving domain not found.", "NOT_FOUND");
    return inboundDomainJson(query);
}

Json sendingDomain(Database& db, int64_t userId, int64_t id) {
    auto query = db.prepare(std::string("SELECT ") + kSendingColumns +
                            " FROM sending_domains WHERE id = ?1 AND user_id = ?2");
    query.bindAll(id, userId);
    if (!query.step()) throw ApiFailure(404, "Sending domain not found.", "NOT_FOUND");
    return sendingDomainJson(query);
}

// The statement must take the user id as ?1 and the text as ?2; the selected value is ignored, and
// only whether a row comes back counts.
bool exists(Database& db, const char* sql, int64_t userId, const std::string& text) {
    auto query = db.prepare(sql);
    query.bindAll(userId, text);
    return query.step();
}

// Checks every record of a domain; throws with the ones DNS does not hold yet.
void requireRecords(const Options& options, const std::string& domain, const Json& records) {
    std::vector<ExpectedRecord> expected;
    for (const auto& record : records) {
        ExpectedRecord e;
        // The record type is raised to upper case here because the DNS checker compares type names
        // exactly; "mx" would be reported as unsupported.
        for (char c : record.value("type", std::string())) e.type += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        e.name = queryName(record.value("host", ""), domain);
        e.value = record.value("value", "");
        expected.push_back(std::move(e));
    }
    // All failures are gathered before throwing, so the user sees every record still to be
    // published in one message, for example "MX example.com (not found); A mail.example.com
    // (different value)".
    std::string missing;
    for (const auto& result : DnsChecker(options.dnsServer).check(expected)) {
        if (result.found) continue;
        if (!missing.empty()) missing += "; ";
        missing += result.record.type + " " + result.record.name + " (" + result.problem + ")";
    }
    if (!missing.empty())
        throw ApiFailure(422, "DNS records are not published yet: " + missing + ".", "DNS_NOT_VERIFIED");
}

// Columns are read by position: id, domain, name, is_primary, created_at. Both workspace queries
// select them in this order and must keep to it.
Json workspaceJson(Statement& row) {
    return Json{{"id", row.getInt(0)},
                {"domain", row.getText(1)},
                {"name", row.getText(2)},
                {"is_primary", row.getInt(3) != 0},
                {"created_at", isoTime(row.getInt(4))}};
}

Json mailboxJson(Statement& row) {
    // Columns: id, workspace_id, local_part, domain, created_at
    return Json{{"id", row.getInt(0)},
                {"workspace_id", row.getInt(1)},
                {"local_part", row.getText(2)},
                {"domain", row.getText(3)},
                {"created_at", isoTime(row.getInt(4))}};
}

// Mailbox routes call this first, because their own queries filter by workspace id and not by
// user.
void requireWorkspace(Database& db, int64_t userId, int64_t id) {
    auto query = db.prepare("SELECT 1 FROM workspaces WHERE id = ?1 AND user_id = ?2");
    query.bindAll(id, userId);
    if (!query.step()) throw ApiFailure(404, "Workspace not found.", "NOT_FOUND");
}

struct Mailbox {
    int64_t id = 0;
    // Empty until a password has been issued; sign-in is then refused whatever is entered.
    std::optional<std::string> passwordHash;
    // Set when a password is issued and cleared when the mailbox user changes it.
    bool mustChange = false;
};

// The mailbox with this full address, in any workspace of any account (sign-in uses no account),
// or only in `workspaceId` when given.
std::optional<Mailbox> findMailbox(Database& db, const std::string& address, std::optional<int64_t> workspaceId) {
    const auto at = address.rfind('@');
    if (at == std::string::npos) return std::nullopt;
    auto query = db.prepare(
        "SELECT m.id, m.password_hash, m.must_change FROM workspace_mailboxes m JOIN workspaces w ON "
        "w.id = m.workspace_id WHERE m.local_part = ?1 AND w.domain = ?2 AND (?3 IS NULL OR w.id = ?3)");
    query.bindAll(lowerAscii(trim(address.substr(0, at))), lowerAscii(trim(address.substr(at + 1))), workspaceId);
    if (!query.step()) return std::nullopt;
    return Mailbox{query.getInt(0), query.getOptionalText(1), query.getInt(2) != 0};
}

// Checks a mailbox sign-in on a worker, then answers with `then`; every refusal reads the same,
// whatever was wrong, and takes as long (an unknown mailbox is checked against the decoy hash).
Reply afterMailboxSignIn(Database& db, const Json& body, const char* passwordKey,
                         std::function<Reply(const Mailbox&)> then) {
    const std::string address = stringField(body, "address").value_or("");
    const std::string password = stringField(body, passwordKey).value_or("");
    auto mailbox = findMailbox(db, address, std::nullopt);
    // A mailbox without a password also gets the decoy hash, so the costly check runs in every
    // case and its duration does not tell the cases apart.
    const std::string hash = mailbox && mailbox->passwordHash ? *mailbox->passwordHash : decoyPasswordHash();
    // The worker step writes the result and the answering step reads it. Shared ownership keeps it
    // alive between them, after this function has returned.
    auto verified = std::make_shared<bool>(false);
    return Reply::later([hash, password, verified] { *verified = verifyPassword(password, hash); },
                        [mailbox, verified, then = std::move(then)] {
                            // A good `verified` alone is not enough, because the hash checked may
                            // have been the decoy. The order also matters: the mailbox is tested
                            // before its hash is read.
                            if (!mailbox || !mailbox->passwordHash || !*verified)
                                throw ApiFailure(401, "The mailbox address or password is not correct.",
                                                 "INVALID_CREDENTIALS");
                            // `then` may itself return a delayed reply, as the password change
                            // does to hash the new password.
                            return then(*mailbox);
                        });
}

// A password of 16 letters and digits, in groups of four ("h7Kq-2mXz-…").
std::string newMailboxPassword() {
    static constexpr char kAlphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    const std::string random = randomHex(32);
    std::string out;
    for (size_t i = 0; i < 16; ++i) {
        if (i > 0 && i % 4 == 0) out += '-';
        // Each character uses four hex digits, so 16 of them need 64 digits from randomHex. "00ff"
        // is 255, and 255 % 57 is 27, which picks "C". With 65536 possible values the remainder
        // favours some characters only very slightly. The -1 in the divisor leaves out the closing
        // null of the array.
        const unsigned value = static_cast<unsigned>(std::stoul(random.substr(i * 4, 4), nullptr, 16));
        out += kAlphabet[value % (sizeof kAlphabet - 1)];
    }
    return out;
}

void addInboundRoutes(Router& router, Database& db, const Options& options) {
    router.add("POST", "/api/inbound/domains", Access::SignedIn, [&db](Request& request) {
        const std::string name = domainName(bodyObject(request));
        if (exists(db, "SELECT 1 FROM inbound_domains WHERE user_id = ?1 AND domain = ?2", request.userId, name))
            throw ApiFailure(409, name + " is already connected for receiving.", "DOMAIN_EXISTS");
        // ?2 is used three times: the MX record sits on the domain itself and the A record on
        // "mail." in front of it, so example.com gets mail.example.com. verified_at is not set,
        // and the address route refuses the domain while it is null.
        db.prepare("INSERT INTO inbound_domains (user_id, domain, verification_token, mx_host, mx_value, "
                   "mx_priority, a_host, a_value, created_at) VALUES (?1, ?2, ?3, ?2, ?4, 10, 'mail.' || ?2, ?5, ?6)")
            .bindAll(request.userId, name, randomHex(8), kMailHost, kMailHostAddress, nowSeconds())
            .run();
        Json domain = inboundDomain(db, request.userId, db.lastInsertId());
        // The records are copied out before `domain` is moved into the reply, which carries them
        // both inside the domain and beside it.
        Json records = domain["verification_records"];
        return success(Json{{"domain", std::move(domain)}, {"verification_records", std::move(records)}},
                       "Receiving domain added.", 201);
    });

    router.add("POST", "/api/inbound/domains/{id}/verify", Access::SignedIn, [&db, &options](Request& request) {
        const Json domain = inboundDomain(db, request.userId, request.ids[0]);
        // Throws when a record is missing, so the update below runs only after every record was
        // found.
        requireRecords(options, domain["domain"], domain["verification_records"]);
        // COALESCE keeps the time of the first successful check when a verified domain is verified
        // again.
        db.prepare("UPDATE inbound_domains SET verified_at = COALESCE(verified_at, ?1) WHERE id = ?2")
            .bindAll(nowSeconds(), request.ids[0])
            .run();
        return success(inboundDomain(db, request.userId, request.ids[0]), "Receiving DNS verified.");
    });

    router.add("DELETE", "/api/inbound/domains/{id}", Access::SignedIn, [&db](Request& request) {
        // Called only for its 404; the result is not needed, but the statements below do not check
        // the owner.
        inboundDomain(db, request.userId, request.ids[0]);
        auto used = db.prepare("SELECT COUNT(*) FROM inbound_addresses WHERE domain_id = ?1");
        used.bindAll(request.ids[0]);
        // COUNT returns one row even when nothing matches, so the result of step needs no test.
        used.step();
        if (used.getInt(0) > 0)
            throw ApiFailure(409, "Remove the receiving addresses of this domain first.", "DOMAIN_IN_USE");
        db.prepare("DELETE FROM inbound_domains WHERE id = ?1").bindAll(request.ids[0]).run();
        return successMessage("Receiving domain deleted.");
    });

    router.add("POST", "/api/inbound/addresses", Access::SignedIn, [&db](Request& request) {
        const Json body = bodyObject(request);
        const std::string localPart = lowerAscii(trim(stringField(body, "local_part").value_or("")));
        const std::string label = trim(stringField(body, "label").value_or(""));
        const auto domainId = intField(body, "domain_id");
        // The form of the input is checked before the database is asked. Then come the domain's
        // owner, the account's own verification, the domain's verification and last the duplicate,
        // so the first unmet condition decides the error.
        if (!isAddressName(localPart)) invalid("Use lowercase letters, numbers, and hyphens for the address name.");
        requireOneLine(label, "The label", 255);
        if (!domainId) invalid("Choose a receiving domain.");
        const Json domain = inboundDomain(db, request.userId, *domainId);
        // Either a verified email address or a verified phone is enough; SQLite gives the OR as 0
        // or 1.
        auto user = db.prepare("SELECT email_verified_at IS NOT NULL OR phone_verified_at IS NOT NULL FROM users WHERE id = ?1");
        user.bindAll(request.userId);
        if (!user.step() || user.getInt(0) == 0)
            throw ApiFailure(403, "Verify your email address or phone before adding a receiving address.", "ACCOUNT_NOT_VERIFIED");
        if (domain["verified_at"].is_null())
            throw ApiFailure(403, "Verify the receiving DNS of " + domain["domain"].get<std::string>() + " first.", "DOMAIN_NOT_VERIFIED");
        auto taken = db.prepare("SELECT 1 FROM inbound_addresses WHERE domain_id = ?1 AND local_part = ?2");
        taken.bindAll(*domainId, localPart);
        if (taken.step())
            throw ApiFailure(409, localPart + "@" + domain["domain"].get<std::string>() + " is already taken.", "ADDRESS_EXISTS");
        // One time value goes into both the row and the reply, so they agree without reading the
        // row back.
        const int64_t now = nowSeconds();
        db.prepare("INSERT INTO inbound_addresses (user_id, domain_id, local_part, label, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
            .bindAll(request.userId, *domainId, localPart, label, now)
            .run();
        return success(Json{{"id", db.lastInsertId()}, {"local_part", localPart}, {"domain_id", *domainId},
                            {"label", label}, {"created_at", isoTime(now)}},
                       "Address created.", 201);
    });

    router.add("DELETE", "/api/inbound/addresses/{id}", Access::SignedIn, [&db](Request& request) {
        db.prepare("DELETE FROM inbound_addresses WHERE id = ?1 AND user_id = ?2").bindAll(request.ids[0], request.userId).run();
        // The user id is part of the DELETE, so no lookup is needed first: zero changed rows means
        // the address is absent or belongs to someone else.
        if (db.changes() == 0) throw ApiFailure(404, "Address not found.", "NOT_FOUND");
        return successMessage("Address deleted.");
    });
}

void addSendingDomainRoutes(Router& router, Database& db, const Options& options) {
    router.add("POST", "/api/domains", Access::SignedIn, [&db](Request& request) {
        const std::string name = domainName(bodyObject(request));
        if (exists(db, "SELECT 1 FROM sending_domains WHERE user_id = ?1 AND domain = ?2", request.userId, name))
            throw ApiFailure(409, name + " is already connected for sending.", "DOMAIN_EXISTS");
        // The random end gives each added domain its own DKIM value. It is stored with the row, so
        // later checks ask for the same text.
        const std::string key = "v=DKIM1; k=rsa; p=MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQ" + randomHex(40);
        // The row holds the full host names: for example.com these include _dmarc.example.com and
        // bounce.example.com, with SPF on the domain itself. The status stays 'pending' until the
        // verify route finds the records, and senders cannot be added before that.
        db.prepare("INSERT INTO sending_domains (user_id, domain, status, dkim_host, dkim_value, spf_host, spf_value, "
                   "dmarc_host, dmarc_value, cname_host, cname_value, created_at) VALUES (?1, ?2, 'pending', "
                   "'qh1._domainkey.' || ?2, ?3, ?2, 'v=spf1 include:spf.quillhaven.co.tz ~all', '_dmarc.' || ?2, "
                   "'v=DMARC1; p=quarantine; rua=mailto:dmarc@quillhaven.co.tz', 'bounce.' || ?2, "
                   "'bounce.quillhaven.co.tz', ?4)")
            .bindAll(request.userId, name, key, nowSeconds())
            .run();
        Json domain = sendingDomain(db, request.userId, db.lastInsertId());
        Json records = domain["dns_records"];
        return success(Json{{"domain", std::move(domain)}, {"dns_records", std::move(records)}},
                       "Sending domain added.", 201);
    });

    router.add("POST", "/api/domains/{id}/verify", Access::SignedIn, [&db, &options](Request& request) {
        const Json domain = sendingDomain(db, request.userId, request.ids[0]);
        requireRecords(options, domain["domain"], domain["dns_records"]);
        // Reached only when all records were found. A failed check throws earlier and leaves the
        // status as it was, so a domain already verified stays so.
        db.prepare("UPDATE sending_domains SET status = 'verified' WHERE id = ?1").bindAll(request.ids[0]).run();
        return success(sendingDomain(db, request.userId, request.ids[0]), "Sending DNS verified.");
    });

    router.add("DELETE", "/api/domains/{id}", Access::SignedIn, [&db](Request& request) {
        // Gives the 404 for a foreign or unknown id before the DELETE, which filters by id alone.
        sendingDomain(db, request.userId, request.ids[0]);
        db.prepare("DELETE FROM sending_domains WHERE id = ?1").bindAll(request.ids[0]).run();
        return successMessage("Sending domain deleted.");
    });

    router.add("POST", "/api/domains/{id}/senders", Access::SignedIn, [&db](Request& request) {
        const Json domain = sendingDomain(db, request.userId, request.ids[0]);
        const std::string localPart = trim(stringField(bodyObject(request), "local_part").value_or(""));
        if (!isSenderName(localPart)) invalid("Use letters, digits, \".\", \"_\", \"+\" and \"-\" for the address name.");
        if (domain["status"] != "verified")
            throw ApiFailure(403, "Verify the sending domain before adding sender addresses.", "DOMAIN_NOT_VERIFIED");
        // Case is ignored on both sides, so "Sales" is refused when "sales" exists, although the
        // name is stored and returned as typed.
        auto taken = db.prepare("SELECT 1 FROM senders WHERE domain_id = ?1 AND lower(local_part) = lower(?2)");
        taken.bindAll(request.ids[0], localPart);
        if (taken.step())
            throw ApiFailure(409, localPart + "@" + domain["domain"].get<std::string>() + " already exists.", "SENDER_EXISTS");
        const int64_t now = nowSeconds();
        db.prepare("INSERT INTO senders (user_id, domain_id, local_part, created_at) VALUES (?1, ?2, ?3, ?4)")
            .bindAll(request.userId, request.ids[0], localPart, now)
            .run();
        return success(Json{{"id", db.lastInsertId()}, {"local_part", localPart}, {"domain", domain["domain"]},
                            {"domain_id", request.ids[0]}, {"created_at", isoTime(now)}},
                       "Sender address created.", 201);
    });

    // The id here is the sender's, not the domain's. As with receiving addresses, the user id in
    // the DELETE and the count of changed rows replace a separate owner check.
    router.add("DELETE", "/api/domains/senders/{id}", Access::SignedIn, [&db](Request& request) {
        db.prepare("DELETE FROM senders WHERE id = ?1 AND user_id = ?2").bindAll(request.ids[0], request.userId).run();
        if (db.changes() == 0) throw ApiFailure(404, "Sender address not found.", "NOT_FOUND");
        return successMessage("Sender address deleted.");
    });
}

void addWorkspaceRoutes(Router& router, Database& db) {
    router.add("GET", "/api/workspaces", Access::SignedIn, [&db](Request& request) {
        auto query = db.prepare("SELECT id, domain, name, is_primary, created_at FROM workspaces WHERE user_id = ?1 ORDER BY id");
        query.bindAll(request.userId);
        // Starting from an array makes an account without workspaces answer with an empty list,
        // not null.
        Json list = Json::array();
        while (query.step()) list.push_back(workspaceJson(query));
        return success(std::move(list));
    });

    router.add("POST", "/api/workspaces", Access::SignedIn, [&db](Request& request) {
        const std::string name = domainName(bodyObject(request));
        if (exists(db, "SELECT 1 FROM workspaces WHERE user_id = ?1 AND domain = ?2", request.userId, name))
            throw ApiFailure(409, "A workspace for " + name + " already exists.", "WORKSPACE_EXISTS");
        auto any = db.prepare("SELECT 1 FROM workspaces WHERE user_id = ?1");
        any.bindAll(request.userId);
        // The new workspace is primary only if the account has none yet. This must be asked before
        // the insert, which would itself be found afterwards.
        const bool first = !any.step();
        // ?2 fills both domain and name, so a workspace is first named after its domain.
        db.prepare("INSERT INTO workspaces (user_id, domain, name, is_primary, created_at) VALUES (?1, ?2, ?2, ?3, ?4)")
            .bindAll(request.userId, name, first, nowSeconds())
            .run();
        auto query = db.prepare("SELECT id, domain, name, is_primary, created_at FROM workspaces WHERE id = ?1");
        query.bindAll(db.lastInsertId());
        query.step();
        return success(workspaceJson(query), "Workspace created.", 201);
    });

    router.add("GET", "/api/workspaces/{id}/mailboxes", Access::SignedIn, [&db](Request& request) {
        requireWorkspace(db, request.userId, request.ids[0]);
        auto query = db.prepare(
            "SELECT m.id, m.workspace_id, m.local_part, w.domain, m.created_at FROM workspace_mailboxes m "
            "JOIN workspaces w ON w.id = m.workspace_id WHERE m.workspace_id = ?1 ORDER BY m.id");
        query.bindAll(request.ids[0]);
        Json list = Json::array();
        while (query.step()) list.push_back(mailboxJson(query));
        return success(std::move(list));
    });

    router.add("POST", "/api/workspaces/{id}/mailboxes", Access::SignedIn, [&db](Request& request) {
        requireWorkspace(db, request.userId, request.ids[0]);
        const std::string localPart = lowerAscii(trim(stringField(bodyObject(request), "local_part").value_or("")));
        if (!isAddressName(localPart)) invalid("Use lowercase letters, numbers, and hyphens for the address name.");
        auto taken = db.prepare("SELECT 1 FROM workspace_mailboxes WHERE workspace_id = ?1 AND local_part = ?2");
        taken.bindAll(request.ids[0], localPart);
        if (taken.step()) throw ApiFailure(409, "This mailbox already exists.", "MAILBOX_EXISTS");
        // No password is stored here. The mailbox cannot be signed in to until the password route
        // below has issued one.
        db.prepare("INSERT INTO workspace_mailboxes (workspace_id, local_part, created_at) VALUES (?1, ?2, ?3)")
            .bindAll(request.ids[0], localPart, nowSeconds())
            .run();
        auto query = db.prepare(
            "SELECT m.id, m.workspace_id, m.local_part, w.domain, m.created_at FROM workspace_mailboxes m "
            "JOIN workspaces w ON w.id = m.workspace_id WHERE m.id = ?1");
        query.bindAll(db.lastInsertId());
        query.step();
        return success(Json{{"mailbox", mailboxJson(query)}}, "Mailbox created.", 201);
    });

    router.add("POST", "/api/workspaces/{id}/mailboxes/password", Access::SignedIn, [&db](Request& request) {
        requireWorkspace(db, request.userId, request.ids[0]);
        const std::string address = stringField(bodyObject(request), "address").value_or("");
        // The search is limited to this workspace, so an address in another of the user's
        // workspaces gives 404 as well.
        auto mailbox = findMailbox(db, address, request.ids[0]);
        if (!mailbox) throw ApiFailure(404, "Mailbox not found.", "NOT_FOUND");
        const std::string password = newMailboxPassword();
        auto hash = std::make_shared<std::string>();
        // Hashing is slow by design, so it runs in the first step and the database is written in
        // the second. The plain password goes only into the reply, while the row gets the hash.
        // Issuing again overwrites that hash, so the earlier password stops working.
        return Reply::later([hash, password] { *hash = hashPassword(password); },
                            [&db, hash, password, mailboxId = mailbox->id] {
                                // An issued password must be replaced at its first sign-in.
                                db.prepare(
                                      "UPDATE workspace_mailboxes SET password_hash = ?1, must_change = 1 "
                                      "WHERE id = ?2")
                                    .bindAll(*hash, mailboxId)
                                    .run();
                                return success(Json{{"password", password}}, "Mailbox password issued.");
                            });
    });

    router.add("POST", "/api/workspaces/login", Access::Public, [&db](Request& request) {
        // A password that must be changed still signs in; the caller learns it from forced_change.
        return afterMailboxSignIn(db, bodyObject(request), "password", [](const Mailbox& mailbox) {
            return success(Json{{"forced_change", mailbox.mustChange}});
        });
    });

    // Public because the mailbox address and its current password are the proof of identity, not
    // an account session.
    router.add("POST", "/api/workspaces/password/change", Access::Public, [&db](Request& request) {
        const Json body = bodyObject(request);
        const std::string next = stringField(body, "new_password").value_or("");
        // Compared now, while the body is at hand, but reported only after sign-in, so that a
        // wrong current password gets the usual 401 and not a hint about the new one.
        const bool unchanged = next == stringField(body, "current_password").value_or("");
        return afterMailboxSignIn(db, body, "current_password", [&db, next, unchanged](const Mailbox& mailbox) {
            // Counts characters, not bytes: twelve "é" take 24 bytes in UTF-8 and just meet the
            // limit. The cast keeps the comparison signed, as glong is.
            if (g_utf8_strlen(next.c_str(), -1) < static_cast<glong>(kMinMailboxPassword))
                invalid("Use at least 12 characters for the new password.");
            if (unchanged) invalid("Choose a password different from the current one.");
            auto hash = std::make_shared<std::string>();
            // A second delayed step, started from inside the answer to the first: verify the old
            // password, then hash the new one, then store it. The id is copied because `mailbox`
            // is only a reference for the length of this call.
            return Reply::later([hash, next] { *hash = hashPassword(next); },
                                [&db, hash, mailboxId = mailbox.id] {
                                    db.prepare(
                                          "UPDATE workspace_mailboxes SET password_hash = ?1, must_change = 0 "
                                          "WHERE id = ?2")
                                        .bindAll(*hash, mailboxId)
                                        .run();
                                    return successMessage("Mailbox password changed.");
                                });
        });
    });
}

}  // namespace

// The handlers keep references to the database and options of the context, so both must outlive
// the router's use of them. Workspaces take no options because none of their routes asks DNS.
void addDomainRoutes(Router& router, ServiceContext& context) {
    addInboundRoutes(router, context.db, context.options);
    addSendingDomainRoutes(router, context.db, context.options);
    addWorkspaceRoutes(router, context.db);
}

}  // namespace quillhaven::standin
