// The reply agent's settings, one per receiving address, and its trial drafts.

#include <glib.h>

#include "crypto.hpp"
#include "reply_writer.hpp"
#include "router.hpp"
#include "service.hpp"

namespace quillhaven::standin {

namespace {

// Both limits are compared with std::string::size(), so they count bytes of the string.
constexpr std::size_t kMaxPersona = 4000;
constexpr std::size_t kMaxTrialText = 100000;

// What the routes need to know about one inbound address. It is filled from a row that matched
// both the address and the user, so holding one means the address belongs to that user.
// companyName is empty when the user has none stored.
struct OwnedAddress {
    std::string local_part;
    std::string label;
    std::string companyName;
};

// The ownership check for this group of routes. Address and user are matched in one query, so
// another user's address gives the same 404 as an id that does not exist. It must run before
// configJson, which looks up by address alone.
OwnedAddress ownedAddress(Database& db, int64_t userId, int64_t addressId) {
    auto query = db.prepare(
        "SELECT a.local_part, a.label, COALESCE(u.company_name, '') FROM inbound_addresses a "
        "JOIN users u ON u.id = a.user_id WHERE a.id = ?1 AND a.user_id = ?2");
    query.bindAll(addressId, userId);
    if (!query.step()) throw ApiFailure(404, "Address not found.", "NOT_FOUND");
    return {query.getText(0), query.getText(1), query.getText(2)};
}

// The stored settings, or those of an address nobody has configured yet (off).
Json configJson(Database& db, int64_t addressId) {
    // No user appears in this query. Callers have to pass an address they have already put through
    // ownedAddress.
    auto query = db.prepare(
        "SELECT mode, enabled, persona, reply_from_domain_id, reply_from_address FROM agent_configs "
        "WHERE address_id = ?1");
    query.bindAll(addressId);
    // The defaults are only returned, not written, so reading the settings of a new address leaves
    // the table as it was. The keys match those of a stored row, and clients need no special case.
    if (!query.step())
        return Json{{"address_id", addressId},         {"mode", "off"},           {"enabled", false}, {"persona", ""},
                    {"reply_from_domain_id", nullptr}, {"reply_from_address", ""}};
    // Stays null when the column is NULL, so the key is present in the answer either way.
    Json domainId = nullptr;
    if (auto id = query.getOptionalInt(3)) domainId = *id;
    return Json{{"address_id", addressId},          {"mode", query.getText(0)},
                {"enabled", query.getInt(1) != 0},  {"persona", query.getText(2)},
                {"reply_from_domain_id", domainId}, {"reply_from_address", query.getText(4)}};
}

// Replaces the whole settings row. A field left out of the body falls back to its default, not to
// the stored value: sending just a mode of "draft" also clears the persona, the domain and the
// reply address. Every check comes before the single write, so a refused request changes nothing.
Reply saveConfig(Database& db, Request& request) {
    const int64_t addressId = request.ids[0];
    // Called for its 404; the returned details are not needed here.
    ownedAddress(db, request.userId, addressId);
    const Json body = bodyObject(request);

    const std::string mode = stringField(body, "mode").value_or("off");
    if (mode != "off" && mode != "draft" && mode != "auto")
        throw ApiFailure(422, "mode must be \"off\", \"draft\" or \"auto\".", "VALIDATION_ERROR");
    // The mode decides unless the body carries an explicit boolean. "draft" alone stores enabled
    // as true, while "draft" with enabled false keeps the chosen mode but stores it switched off.
    bool enabled = mode != "off";
    if (const auto it = body.find("enabled"); it != body.end() && !it->is_null()) {
        if (!it->is_boolean()) throw ApiFailure(422, "enabled must be true or false.", "VALIDATION_ERROR");
        enabled = it->get<bool>();
    }
    const std::string persona = stringField(body, "persona").value_or("");
    if (persona.size() > kMaxPersona)
        throw ApiFailure(422, "Assistant instructions are limited to 4000 characters.", "VALIDATION_ERROR");

    std::optional<int64_t> domainId;
    if (const auto it = body.find("reply_from_domain_id"); it != body.end() && !it->is_null()) {
        domainId = intField(body, "reply_from_domain_id");
        // The key is present and not null at this point, so an empty result means the value could
        // not be read as an id, not that it was left out.
        if (!domainId) throw ApiFailure(422, "reply_from_domain_id must be a domain id.", "VALIDATION_ERROR");
        // A domain that is unknown, belongs to someone else or is not yet verified gets the same
        // answer. The status is checked when saving; a later change to the domain does not touch
        // this row.
        auto query = db.prepare("SELECT status FROM sending_domains WHERE id = ?1 AND user_id = ?2");
        query.bindAll(*domainId, request.userId);
        if (!query.step() || query.getText(0) != "verified")
            throw ApiFailure(422, "Replies can only be sent from a verified sending domain.", "VALIDATION_ERROR");
    }
    // Trimmed first, so a field of nothing but spaces counts as no reply address and skips the
    // format check.
    const std::string fromAddress = trim(stringField(body, "reply_from_address").value_or(""));
    if (!fromAddress.empty() && !looksLikeEmail(fromAddress))
        throw ApiFailure(422, "The reply identity must be an email address.", "VALIDATION_ERROR");

    // One row per address: the first save inserts, later ones overwrite. ON CONFLICT needs
    // address_id to be unique in the table.
    db.prepare(
          "INSERT INTO agent_configs (address_id, mode, enabled, persona, reply_from_domain_id, "
          "reply_from_address, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
          "ON CONFLICT(address_id) DO UPDATE SET mode = excluded.mode, enabled = excluded.enabled, "
          "persona = excluded.persona, reply_from_domain_id = excluded.reply_from_domain_id, "
          "reply_from_address = excluded.reply_from_address, updated_at = excluded.updated_at")
        .bindAll(addressId, mode, enabled, persona, domainId, fromAddress, nowSeconds())
        .run();
    // Read back from the table, so the client sees what was stored, with the defaults filled in.
    return success(configJson(db, addressId), "Automation settings saved.");
}

// Builds a draft from the posted message and a signature. The stored settings are not read, so it
// also works for an address whose mode is off, and this function writes nothing to the database.
Reply trialDraft(Database& db, Request& request) {
    const int64_t addressId = request.ids[0];
    const OwnedAddress address = ownedAddress(db, request.userId, addressId);
    const Json body = bodyObject(request);
    const std::string subject = stringField(body, "subject").value_or("");
    const std::string text = stringField(body, "text_body").value_or("");
    // Trimming is for the blank test alone; the texts go to the writer as they were sent.
    if (trim(subject).empty() || trim(text).empty())
        throw ApiFailure(422, "Give the subject and the text of the message to reply to.", "VALIDATION_ERROR");
    if (subject.size() > 1000 || text.size() > kMaxTrialText)
        throw ApiFailure(413, "The message is too long for a trial draft.", "PAYLOAD_TOO_LARGE");

    ReplyRequest reply;
    reply.subject = subject;
    reply.textBody = text;
    // The label is preferred, with the local part as the fallback. Label "Support" and company
    // "Example Ltd" give two lines; without a company the signature is the first line alone.
    reply.signature = address.label.empty() ? address.local_part : address.label;
    if (!address.companyName.empty()) reply.signature += "\n" + address.companyName;
    return success(Json{{"draft", writeReplyDraft(reply)}}, "Reply draft generated.");
}

}  // namespace

// The handlers keep a reference to the database, so it must outlive the router.
void addAutomationRoutes(Router& router, ServiceContext& context) {
    Database& db = context.db;
    router.add("GET", "/api/agent/configs/{id}", Access::SignedIn, [&db](Request& request) {
        ownedAddress(db, request.userId, request.ids[0]);
        return success(configJson(db, request.ids[0]));
    });
    router.add("PUT", "/api/agent/configs/{id}", Access::SignedIn,
               [&db](Request& request) { return saveConfig(db, request); });
    router.add("POST", "/api/agent/configs/{id}/draft", Access::SignedIn,
               [&db](Request& request) { return trialDraft(db, request); });
}

}  // namespace quillhaven::standin
