/*
 * Serves an account's inbound domains, addresses and messages as JSON, and stores arriving mail.
 * The routes read rows through the account id of the signed-in request, and a message's owner is
 * found through the address it was delivered to. Row-to-JSON helpers read columns by position, so
 * each is tied to the column order of its queries. Arriving mail is written in one transaction,
 * after which the registered observer, if there is one, is told the new message's id and address.
 */
#include "crypto.hpp"
#include "router.hpp"
#include "service.hpp"

namespace quillhaven::standin {

// Reads the current row by position, so a query passed here must select its columns in exactly the
// order below, and step() must already have returned true.
Json inboundDomainJson(Statement& row) {
    // Columns: id, domain, verification_token, verified_at, mx_host, mx_value, mx_priority,
    // a_host, a_value, created_at
    const std::string domain = row.getText(1);
    const std::string token = row.getText(2);
    // The same values appear twice in the answer: here as ready-made DNS records, and below as
    // separate fields. An MX priority of 10 with the value "mail.example.com" becomes "10
    // mail.example.com".
    Json records = Json::array({
        {{"type", "TXT"}, {"host", "@"}, {"value", "mail-verify=" + token}},
        {{"type", "MX"}, {"host", row.getText(4)}, {"value", std::to_string(row.getInt(6)) + " " + row.getText(5)}},
        {{"type", "A"}, {"host", row.getText(7)}, {"value", row.getText(8)}},
    });
    // Stays JSON null until the domain has a verification time.
    Json verifiedAt = nullptr;
    if (auto at = row.getOptionalInt(3)) verifiedAt = isoTime(*at);
    return Json{{"id", row.getInt(0)},
                {"domain", domain},
                {"verified_at", verifiedAt},
                {"verification_token", token},
                {"verification_records", records},
                {"mx_host", row.getText(4)},
                {"mx_value", row.getText(5)},
                {"mx_priority", row.getInt(6)},
                {"a_host", row.getText(7)},
                {"a_value", row.getText(8)},
                {"created_at", isoTime(row.getInt(9))}};
}

namespace {

// messageJson reads these by index, so a column added or moved here must be changed there too. The
// query must name the message table "m". Counting attachments in a subquery keeps one row per
// message, where a join would repeat the message for each attachment.
constexpr const char* kMessageColumns =
    "m.id, m.from_addr, m.to_addr, m.subject, m.text_body, m.html_body, m.received_at, m.is_read, "
    "m.address_id, (SELECT COUNT(*) FROM message_attachments a WHERE a.message_id = m.id)";

Json messageJson(Statement& row) {
    // Keeps a body that is absent (null) distinct from one that is present but empty ("").
    const auto optionalText = [&](int column) -> Json {
        if (auto text = row.getOptionalText(column)) return *text;
        return nullptr;
    };
    return Json{{"id", row.getInt(0)},
                {"from_addr", row.getText(1)},
                {"to_addr", row.getText(2)},
                {"subject", row.getText(3)},
                {"text_body", optionalText(4)},
                {"html_body", optionalText(5)},
                {"received_at", isoTime(row.getInt(6))},
                {"is_read", row.getInt(7) != 0},
                {"address_id", row.getInt(8)},
                {"attachment_count", row.getInt(9)}};
}

// The message, if it belongs to one of the account's addresses.
Json ownedMessage(Database& db, int64_t userId, int64_t messageId) {
    // A message that does not exist and one that belongs to another account both give no row, so
    // both answer with the same 404 and the caller cannot tell them apart.
    auto query = db.prepare(std::string("SELECT ") + kMessageColumns +
                            " FROM inbound_messages m JOIN inbound_addresses ad ON ad.id = m.address_id"
                            " WHERE m.id = ?1 AND ad.user_id = ?2");
    query.bindAll(messageId, userId);
    if (!query.step()) throw ApiFailure(404, "Message not found.", "NOT_FOUND");
    return messageJson(query);
}

bool ownsAddress(Database& db, int64_t userId, int64_t addressId) {
    auto query = db.prepare("SELECT 1 FROM inbound_addresses WHERE id = ?1 AND user_id = ?2");
    query.bindAll(addressId, userId);
    return query.step();
}

}  // namespace

// The LEFT JOIN keeps addresses without a domain row; those get the default mail domain, so local
// part "info" becomes "info@" plus that domain. Only an unknown address id gives nullopt.
std::optional<std::string> inboundAddressText(Database& db, const Options& options, int64_t addressId) {
    auto query = db.prepare(
        "SELECT a.local_part, d.domain FROM inbound_addresses a "
        "LEFT JOIN inbound_domains d ON d.id = a.domain_id WHERE a.id = ?1");
    query.bindAll(addressId);
    if (!query.step()) return std::nullopt;
    const std::string domain = query.getOptionalText(1).value_or(options.defaultMailDomain);
    return query.getText(0) + "@" + domain;
}

namespace {
ArrivalObserver& arrivalObserver() {
    // Built on first use and shared by the whole process, so setting it does not depend on the
    // initialisation order of other globals. A later setArrivalObserver call replaces the earlier
    // observer.
    static ArrivalObserver observer;
    return observer;
}
}  // namespace

void setArrivalObserver(ArrivalObserver observer) { arrivalObserver() = std::move(observer); }

int64_t storeInboundMessage(Database& db, const Options& options, const IncomingMail& mail) {
    // to_addr is the address text at the time of delivery, like a real Delivered-To line.
    const std::string toAddr = inboundAddressText(db, options, mail.addressId).value_or("");
    // The message and its attachments are committed together, so a reader does not find a message
    // with only part of its attachments.
    Transaction transaction(db);
    db.prepare("INSERT INTO inbound_messages (address_id, from_addr, to_addr, subject, text_body, "
               "html_body, received_at, is_read) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bindAll(mail.addressId, mail.fromAddr, toAddr, mail.subject, mail.textBody, mail.htmlBody,
                 mail.receivedAt, mail.isRead)
        .run();
    // Must be read before the loop, because each attachment insert changes the last inserted id.
    const int64_t id = db.lastInsertId();
    for (const auto& attachment : mail.attachments) {
        auto insert = db.prepare("INSERT INTO message_attachments (message_id, filename, content_type, data) "
                                 "VALUES (?1, ?2, ?3, ?4)");
        // Fills ?1 to ?3; the bytes are bound separately as a blob at position 4.
        insert.bindAll(id, attachment.filename, attachment.contentType);
        insert.bindBlob(4, attachment.data);
        insert.run();
    }
    transaction.commit();
    // Called after the commit, so the observer can already look the message up by its id.
    if (const auto& observer = arrivalObserver()) observer(id, mail.addressId);
    return id;
}

// The handlers keep a reference to the context's database, so it must outlive the router.
void addReceivingRoutes(Router& router, ServiceContext& context) {
    Database& db = context.db;

    router.add("GET", "/api/inbound/domains", Access::SignedIn, [&db](Request& request) {
        auto query = db.prepare(
            "SELECT id, domain, verification_token, verified_at, mx_host, mx_value, mx_priority, "
            "a_host, a_value, created_at FROM inbound_domains WHERE user_id = ?1 ORDER BY id");
        query.bindAll(request.userId);
        Json list = Json::array();
        while (query.step()) list.push_back(inboundDomainJson(query));
        return success(std::move(list));
    });

    router.add("GET", "/api/inbound/addresses", Access::SignedIn, [&db](Request& request) {
        auto query = db.prepare(
            "SELECT id, local_part, domain_id, label, created_at FROM inbound_addresses "
            "WHERE user_id = ?1 ORDER BY id");
        query.bindAll(request.userId);
        Json list = Json::array();
        while (query.step()) {
            Json domainId = nullptr;
            // Null here means the address has no domain of its own, the case in which
            // inboundAddressText uses the default mail domain.
            if (auto id = query.getOptionalInt(2)) domainId = *id;
            list.push_back({{"id", query.getInt(0)},
                            {"local_part", query.getText(1)},
                            {"domain_id", domainId},
                            {"label", query.getText(3)},
                            {"created_at", isoTime(query.getInt(4))}});
        }
        return success(std::move(list));
    });

    router.add("GET", "/api/inbound/messages", Access::SignedIn, [&db](Request& request) {
        Pagination page = pageRequest(request, 20, 100);
        // Left empty it binds as NULL, which switches the address filter off. An empty
        // "address_id=" counts as no filter, while an unreadable id gets the same 404 as another
        // account's address.
        std::optional<int64_t> addressId;
        if (auto it = request.query.find("address_id"); it != request.query.end() && !it->second.empty()) {
            addressId = parseId(it->second);
            if (!addressId || !ownsAddress(db, request.userId, *addressId))
                throw ApiFailure(404, "Address not found.", "NOT_FOUND");
        }
        const auto unread = request.query.find("unread");
        const bool unreadOnly = unread != request.query.end() &&
                                (unread->second == "true" || unread->second == "1");
        // ?2 NULL means every address of the account; ?3 1 means unread only.
        const std::string where =
            " FROM inbound_messages m JOIN inbound_addresses ad ON ad.id = m.address_id"
            " WHERE ad.user_id = ?1 AND (?2 IS NULL OR m.address_id = ?2) AND (?3 = 0 OR m.is_read = 0)";
        // The count and the page share one WHERE text and the same first three bindings, so the
        // total matches the filtered list. With 45 matches and 20 per page, page 3 reads LIMIT 20
        // OFFSET 40 and returns the last 5.
        auto count = db.prepare("SELECT COUNT(*)" + where);
        count.bindAll(request.userId, addressId, unreadOnly);
        count.step();
        page.total = count.getInt(0);
        // The id breaks ties between messages received at the same time; without it such rows
        // could repeat or go missing between pages.
        auto query = db.prepare(std::string("SELECT ") + kMessageColumns + where +
                                " ORDER BY m.received_at DESC, m.id DESC LIMIT ?4 OFFSET ?5");
        query.bindAll(request.userId, addressId, unreadOnly, page.perPage, page.offset());
        Json list = Json::array();
        while (query.step()) list.push_back(messageJson(query));
        return pagedSuccess(std::move(list), page);
    });

    router.add("GET", "/api/inbound/messages/{id}", Access::SignedIn, [&db](Request& request) {
        // Has to come first: it throws for a message the account does not own, and the attachment
        // query below does not check the owner.
        Json message = ownedMessage(db, request.userId, request.ids[0]);
        auto query = db.prepare(
            "SELECT id, filename, content_type, data FROM message_attachments WHERE message_id = ?1 ORDER BY id");
        query.bindAll(request.ids[0]);
        Json attachments = Json::array();
        while (query.step()) {
            // "size" counts the raw bytes, not the Base64 text: 300 bytes are sent as 400
            // characters.
            const auto data = query.getBlob(3);
            attachments.push_back({{"id", query.getInt(0)},
                                   {"filename", query.getText(1)},
                                   {"content_type", query.getText(2)},
                                   {"size", static_cast<int64_t>(data.size())},
                                   {"data_base64", base64Encode(data)}});
        }
        message["attachments"] = std::move(attachments);
        return success(std::move(message));
    });

    router.add("PATCH", "/api/inbound/messages/{id}/read", Access::SignedIn, [&db](Request& request) {
        // Called for its 404 alone, since the UPDATE matches on the message id without the
        // account.
        ownedMessage(db, request.userId, request.ids[0]);
        db.prepare("UPDATE inbound_messages SET is_read = 1 WHERE id = ?1").bindAll(request.ids[0]).run();
        // Read again so that the answer shows is_read as true. Repeating the request gives the
        // same result.
        return success(ownedMessage(db, request.userId, request.ids[0]), "Message marked as read.");
    });
}

}  // namespace quillhaven::standin
