// Temporary inboxes: an address on the service's "tempo." domain that lives for --tempo-ttl
// seconds (five minutes by default). Once its time is up it is gone: it is no longer listed, its
// messages answer 404 and have been deleted, and mail to it is refused.

#include <glib.h>

#include "crypto.hpp"
#include "router.hpp"
#include "service.hpp"

namespace quillhaven::standin {

namespace {

// GLib gives microseconds since 1970. This is wall-clock time, so changing the system clock moves
// expiry too.
int64_t nowMs() { return g_get_real_time() / 1000; }

// "2025-03-05T10:15:00.250Z": expiry is kept to the millisecond, so a short test lifetime reads
// exactly.
std::string isoTimeMs(int64_t unixMs) {
    // Splits the value into whole seconds and a remainder: 1741169700250 gives 10:15:00 on
    // 2025-03-05 and ".250Z".
    GDateTime* time = g_date_time_new_from_unix_utc(unixMs / 1000);
    if (!time) return {};
    gchar* text = g_date_time_format(time, "%Y-%m-%dT%H:%M:%S");
    char fraction[8];
    g_snprintf(fraction, sizeof fraction, ".%03dZ", static_cast<int>(unixMs % 1000));
    std::string out = std::string(text ? text : "") + fraction;
    g_free(text);
    g_date_time_unref(time);
    return out;
}

// The messages of expired inboxes go as soon as anyone asks about temporary mail; the inbox rows
// stay, so that mail to them is refused as expired rather than unknown.
void removeExpired(Database& db) {
    // An inbox counts as expired at the exact millisecond of expires_ms, matching the "greater
    // than now" test in the queries for live ones.
    db.prepare(
          "DELETE FROM tempo_messages WHERE mailbox_id IN "
          "(SELECT id FROM tempo_mailboxes WHERE expires_ms <= ?1)")
        .bindAll(nowMs())
        .run();
}

// mailboxJson() reads these columns by position, so the order must change in both places. A query
// using them has to name the table b.
constexpr const char* kMailboxColumns =
    "b.id, b.address, b.created_ms, b.expires_ms, "
    "(SELECT COUNT(*) FROM tempo_messages m WHERE m.mailbox_id = b.id)";

// The statement must already stand on a row.
Json mailboxJson(Statement& row) {
    return Json{{"id", row.getInt(0)},
                {"address", row.getText(1)},
                {"created_at", isoTimeMs(row.getInt(2))},
                {"expires_at", isoTimeMs(row.getInt(3))},
                {"message_count", row.getInt(4)}};
}

// Another user's inbox, an expired one and an unknown id all give the same 404, so the answer does
// not reveal which ids exist.
Json liveMailbox(Database& db, int64_t userId, int64_t id) {
    auto query = db.prepare(std::string("SELECT ") + kMailboxColumns +
                            " FROM tempo_mailboxes b WHERE b.id = ?1 AND b.user_id = ?2 AND b.expires_ms > ?3");
    query.bindAll(id, userId, nowMs());
    if (!query.step()) throw ApiFailure(404, "Temporary inbox not found or expired.", "NOT_FOUND");
    return mailboxJson(query);
}

// Ten letters and digits, from the kernel's random source.
std::string randomLocalPart() {
    // 32 characters, without l, o, 0 and 1, which are easily confused. As 256 is a multiple of 32,
    // the remainder of a byte favours none of them.
    static constexpr char kAlphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
    const std::string hex = randomHex(10);
    std::string out;
    // Each pair of hex digits gives one character: "2a" is 42, 42 modulo 32 is 10, and index 10 is
    // "k".
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += kAlphabet[std::stoi(hex.substr(i, 2), nullptr, 16) % (sizeof kAlphabet - 1)];
    return out;
}

}  // namespace

std::string tempoDomain(const Options& options) { return "tempo." + options.defaultMailDomain; }

// Returns null when the address is no temporary inbox, so the caller can tell that from a
// delivery; an expired one throws 410 instead.
Json deliverToTempo(Database& db, const std::string& address, const IncomingMail& mail) {
    removeExpired(db);
    auto query = db.prepare("SELECT id, address, expires_ms FROM tempo_mailboxes WHERE address = ?1");
    query.bindAll(lowerAscii(trim(address)));
    if (!query.step()) return nullptr;
    const int64_t mailboxId = query.getInt(0);
    // Needed even after removeExpired(), which deletes messages but keeps the inbox row.
    if (query.getInt(2) <= nowMs())
        throw ApiFailure(410, "The temporary address " + query.getText(1) + " has expired.", "EXPIRED");
    db.prepare(
          "INSERT INTO tempo_messages (mailbox_id, from_addr, to_addr, subject, text_body, html_body, "
          "received_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bindAll(mailboxId, mail.fromAddr, query.getText(1), mail.subject, mail.textBody, mail.htmlBody,
                 mail.receivedAt)
        .run();
    // Must be read before another insert on this connection replaces it.
    return Json{{"id", db.lastInsertId()}, {"tempo_mailbox_id", mailboxId}};
}

void addTempoRoutes(Router& router, ServiceContext& context) {
    // The handlers keep references to the database and options, so both must outlive the router.
    Database& db = context.db;
    const Options& options = context.options;

    router.add("GET", "/api/tempo/mailboxes", Access::SignedIn, [&db](Request& request) {
        removeExpired(db);
        auto query = db.prepare(std::string("SELECT ") + kMailboxColumns +
                                " FROM tempo_mailboxes b WHERE b.user_id = ?1 AND b.expires_ms > ?2"
                                " ORDER BY b.created_ms DESC, b.id DESC");
        // The time limit is still needed after the clean-up, because expired rows remain in the
        // table.
        query.bindAll(request.userId, nowMs());
        Json list = Json::array();
        while (query.step()) list.push_back(mailboxJson(query));
        return success(std::move(list));
    });

    router.add("POST", "/api/tempo/mailboxes", Access::SignedIn, [&db, &options](Request& request) {
        removeExpired(db);
        // Taken once, so the creation and expiry times differ by exactly the lifetime.
        const int64_t created = nowMs();
        // A clash of ten random characters is unlikely; another draw settles it.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::string address = randomLocalPart() + "@" + tempoDomain(options);
            auto taken = db.prepare("SELECT 1 FROM tempo_mailboxes WHERE address = ?1");
            taken.bindAll(address);
            // Expired inboxes keep their rows, so their addresses count as taken and are not
            // handed out again.
            if (taken.step()) continue;
            db.prepare("INSERT INTO tempo_mailboxes (user_id, address, created_ms, expires_ms) VALUES (?1, ?2, ?3, ?4)")
                .bindAll(request.userId, address, created, created + options.tempoTtl * 1000)
                .run();
            return success(liveMailbox(db, request.userId, db.lastInsertId()), "Temporary inbox created.", 201);
        }
        throw ApiFailure(503, "Could not find a free temporary address. Try again.", "SERVICE_UNAVAILABLE");
    });

    router.add("GET", "/api/tempo/mailboxes/{id}/messages", Access::SignedIn, [&db](Request& request) {
        removeExpired(db);
        // Called only for its check; it throws 404 before any message is read. The message query
        // itself does not test the user.
        liveMailbox(db, request.userId, request.ids[0]);
        auto query = db.prepare(
            "SELECT id, from_addr, to_addr, subject, text_body, html_body, received_at FROM tempo_messages "
            "WHERE mailbox_id = ?1 ORDER BY received_at DESC, id DESC");
        query.bindAll(request.ids[0]);
        Json list = Json::array();
        while (query.step()) {
            // A missing body becomes JSON null, which keeps it distinct from an empty one.
            const auto optionalText = [&](int column) -> Json {
                if (auto text = query.getOptionalText(column)) return *text;
                return nullptr;
            };
            list.push_back({{"id", query.getInt(0)},
                            {"from_addr", query.getText(1)},
                            {"to_addr", query.getText(2)},
                            {"subject", query.getText(3)},
                            {"text_body", optionalText(4)},
                            {"html_body", optionalText(5)},
                            {"received_at", isoTime(query.getInt(6))}});
        }
        return success(std::move(list));
    });
}

}  // namespace quillhaven::standin
