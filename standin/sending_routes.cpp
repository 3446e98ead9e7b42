/*
 * Serves the sending side of the HTTP API from a SQL database: sending domains, senders,
 * templates, single messages and campaigns. addSendingRoutes binds each path to a handler, and the
 * handlers share one Database and limit their queries to the signed-in user's id. Both send paths
 * check the whole request first, taking the content from a saved template or from the request's
 * own fields, and only then open a transaction and write. deliveryOutcome settles each recipient's
 * result from the address alone. Refusals leave the handlers as ApiFailure exceptions carrying a
 * status, a message and a code.
 */
#include "crypto.hpp"
#include "router.hpp"
#include "service.hpp"

#include <set>

namespace quillhaven::standin {

namespace {

constexpr size_t kMaxAttachments = 10;
// Counts decoded bytes, 20,971,520 in all, summed over the attachments of one message. The Base64
// text in the request is about a third larger.
constexpr size_t kMaxAttachmentBytes = 20 * 1024 * 1024;
// Repeats the two limits above as prose, so a change to either constant has to be made here too.
constexpr const char* kAttachmentLimit = "Add up to 10 attachments with a combined size under 20 MB.";
// A campaign's recipients travel in one request; the service splits them into batches itself.
constexpr size_t kMaxCampaignRecipients = 10000;
// A subject is one header line (998 characters at most); names and types are short labels.
constexpr size_t kMaxSubjectCharacters = 998;
constexpr size_t kMaxNameCharacters = 255;
// Applies to each filled text on its own (1,048,576 bytes), so a subject, a text body and an HTML
// body are measured separately.
constexpr size_t kMaxFilledBytes = 1024 * 1024;

// Keeps SQL NULL apart from an empty string: NULL becomes JSON null, while "" stays "".
Json optionalText(const Statement& row, int column) {
    if (auto text = row.getOptionalText(column)) return *text;
    return nullptr;
}

}  // namespace

// Reads columns by position, so a query that feeds it must select them in exactly the order below.
// It stands outside the unnamed namespace, which lets other source files link to it.
Json sendingDomainJson(const Statement& row) {
    // Columns: id, domain, status, dkim_host, dkim_value, spf_host, spf_value, dmarc_host,
    // dmarc_value, cname_host, cname_value, created_at
    Json records = Json::array();
    // Each number is the column of a record's host, and its value sits in the next column:
    // {"CNAME", 9} takes the host from 9 and the value from 10.
    const std::pair<const char*, int> fixed[] = {{"TXT", 3}, {"TXT", 5}, {"TXT", 7}, {"CNAME", 9}};
    for (const auto& [type, column] : fixed)
        if (!row.getText(column).empty())
            records.push_back({{"type", type}, {"host", row.getText(column)}, {"value", row.getText(column + 1)}});
    // The flat host and value fields are filled even when empty, whereas dns_records above leaves
    // out a record that has no host.
    return Json{{"id", row.getInt(0)},          {"domain", row.getText(1)},
                {"status", row.getText(2)},     {"dns_records", std::move(records)},
                {"dkim_host", row.getText(3)},  {"dkim_value", row.getText(4)},
                {"spf_host", row.getText(5)},   {"spf_value", row.getText(6)},
                {"dmarc_host", row.getText(7)}, {"dmarc_value", row.getText(8)},
                {"cname_host", row.getText(9)}, {"cname_value", row.getText(10)},
                {"created_at", isoTime(row.getInt(11))}};
}

namespace {

// templateJson reads these by index, 0 to 6. Reordering or inserting a column here means
// renumbering there.
constexpr const char* kTemplateColumns = "id, name, subject, text_body, html_body, created_at, updated_at";

// Expects a row selected with kTemplateColumns and already stepped to.
Json templateJson(const Statement& row) {
    return Json{{"id", row.getInt(0)},
                {"name", row.getText(1)},
                {"subject", row.getText(2)},
                {"text_body", optionalText(row, 3)},
                {"html_body", optionalText(row, 4)},
                {"created_at", isoTime(row.getInt(5))},
                {"updated_at", isoTime(row.getInt(6))}};
}

// Doubles as the ownership check for reading, updating, deleting and sending from a template.
// Another user's template gives the same 404 as an id that does not exist, so the reply does not
// reveal which ids are taken.
Json ownedTemplate(Database& db, int64_t userId, int64_t id) {
    auto query = db.prepare(std::string("SELECT ") + kTemplateColumns +
                            " FROM templates WHERE id = ?1 AND user_id = ?2");
    query.bindAll(id, userId);
    if (!query.step()) throw ApiFailure(404, "Template not found.", "NOT_FOUND");
    return templateJson(query);
}

// A body text field: a string, or null/absent for "no body".
std::optional<std::string> bodyField(const Json& body, const char* key) {
    // An empty string is kept as a body of its own; only a missing key or null gives nullopt.
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw ApiFailure(422, std::string(key) + " must be text.", "VALIDATION_ERROR");
    return it->get<std::string>();
}

// Trimming serves the emptiness test only, and the value is returned with its outer white space. A
// caller that wants it trimmed does so itself, as saveTemplate does for the name.
std::string requiredText(const Json& body, const char* key, const char* message) {
    auto value = stringField(body, key);
    if (!value || trim(*value).empty()) throw ApiFailure(422, message, "VALIDATION_ERROR");
    return *value;
}

// Compares ASCII ranges directly, so the result does not depend on the locale. A byte of a
// non-ASCII letter is not a name character, so a placeholder containing one stays in the text as
// written.
bool isPlaceholderNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Fills every {{name}} placeholder (white space allowed inside the braces); a name without a
// value is refused. Text that only looks similar ("{{ two words }}") stays as it is. A value
// may appear many times, so the filled text is bounded: past kMaxFilledBytes it is refused before
// it is built.
std::string fillPlaceholders(const std::string& text, const Json& variables) {
    const auto refuseSize = [] {
        throw ApiFailure(422, "The template filled with these values would be larger than 1 MB.", "TEMPLATE_TOO_LARGE");
    };
    // The scan moves through text only, and values go straight to out. A value that itself
    // contains {{name}} is therefore not expanded again, and the loop always ends.
    std::string out;
    // Start of the input not yet copied to out. With "Hi {{ name }}!" and the value Ana, open is
    // 3, the name spans 6 to 10, pos moves to 13, and the result is "Hi Ana!".
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find("{{", pos);
        if (open == std::string::npos) break;
        // The match just found guarantees that open + 2 is at most text.size(), so cursor never
        // passes the end, and the compare below is valid even when the text stops after the
        // braces.
        size_t cursor = open + 2;
        while (cursor < text.size() && isBlank(text[cursor])) ++cursor;
        const size_t nameStart = cursor;
        while (cursor < text.size() && isPlaceholderNameChar(text[cursor])) ++cursor;
        const size_t nameEnd = cursor;
        while (cursor < text.size() && isBlank(text[cursor])) ++cursor;
        if (nameEnd == nameStart || text.compare(cursor, 2, "}}") != 0) {
            // Copies up to and including the first brace only, then searches again from the
            // second. This way "{{{name}}" yields one literal "{" followed by the filled value;
            // skipping both braces would miss the placeholder.
            out.append(text, pos, open + 1 - pos);
            pos = open + 1;
            continue;
        }
        const std::string name = text.substr(nameStart, nameEnd - nameStart);
        const auto value = stringField(variables, name.c_str());
        if (!value)
            throw ApiFailure(422, "Enter a value for the template variable " + name + ".", "VALIDATION_ERROR");
        // Adds what is already built, the literal text before the placeholder and the value. With
        // 1,048,000 bytes built, 500 of literal text and a 100-byte value, the sum is 1,048,600,
        // which is over 1,048,576 and refused before the append.
        if (out.size() + (open - pos) + value->size() > kMaxFilledBytes) refuseSize();
        out.append(text, pos, open - pos);
        out += *value;
        // Steps over the closing braces; cursor already stands past any white space before them.
        pos = cursor + 2;
    }
    // Covers the tail after the last placeholder, and the whole text when it has none, so an
    // oversized template is refused even if nothing was filled in.
    if (out.size() + (text.size() - pos) > kMaxFilledBytes) refuseSize();
    out.append(text, pos, std::string::npos);
    return out;
}

// Returns an empty list for a missing or null key, which suits the optional cc and bcc; a caller
// that needs recipients checks for emptiness itself. The first bad entry refuses the whole
// request. Order and duplicates are kept, so an address listed twice is handled twice.
std::vector<std::string> addressList(const Json& body, const char* key) {
    std::vector<std::string> out;
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return out;
    if (!it->is_array()) throw ApiFailure(422, std::string(key) + " must be a list of addresses.", "VALIDATION_ERROR");
    for (const auto& item : *it) {
        if (!item.is_string()) throw ApiFailure(422, std::string(key) + " must be a list of addresses.", "VALIDATION_ERROR");
        const std::string address = trim(item.get<std::string>());
        if (!looksLikeEmail(address))
            throw ApiFailure(422, shownText(address) + " is not a valid email address.", "INVALID_RECIPIENT");
        out.push_back(address);
    }
    return out;
}

// What the receiving mail server says about one recipient. Addresses on reserved test domains
// and "bounce" mailboxes are refused, so delivery details have failures to show.
std::pair<std::string, std::optional<std::string>> deliveryOutcome(const std::string& recipient) {
    const std::string domain = domainOf(recipient);
    const std::string local = lowerAscii(recipient.substr(0, recipient.find('@')));
    // The suffixes passed in begin with a dot, so shop.test matches but a domain merely ending in
    // the letters "test" does not. The bare names "test" and "invalid" need their own comparisons
    // for that reason.
    const auto endsWith = [&](const std::string& suffix) {
        return domain.size() >= suffix.size() && domain.compare(domain.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (endsWith(".invalid") || endsWith(".test") || domain == "invalid" || domain == "test")
        return {"failed", "550 5.1.2 Host unknown: the recipient domain does not accept mail."};
    // Matches a prefix, not the whole mailbox name: "bounce", "Bounce-7" and "bouncer" are all
    // refused. The domain test comes first, so its code wins when both apply.
    if (local.rfind("bounce", 0) == 0)
        return {"failed", "550 5.1.1 The email account that you tried to reach does not exist."};
    return {"sent", std::nullopt};
}

// What a send carries: its template, if any, its subject and its bodies.
struct MessageContent {
    // Empty when the content was written in the request. Member order matters here, because
    // sendEmail and sendBatch unpack this struct by position.
    std::optional<int64_t> templateId;
    std::string subject;
    std::optional<std::string> textBody, htmlBody;
};

// The content of a send from a saved template, its placeholders filled from the request's
// `variables`; nullopt when the request names no template.
std::optional<MessageContent> templateContent(Database& db, int64_t userId, const Json& body) {
    // The contains test has to come first: reading a missing key from a const Json object with []
    // is undefined.
    if (!body.contains("template_id") || body["template_id"].is_null()) return std::nullopt;
    const auto templateId = intField(body, "template_id");
    if (!templateId) throw ApiFailure(422, "template_id must be a number.", "VALIDATION_ERROR");
    const Json stored = ownedTemplate(db, userId, *templateId);
    // A missing `variables` counts as an empty object, which is enough for a template without
    // placeholders. Once the key is present it must hold an object, so an explicit null is
    // refused.
    const Json variables = body.value("variables", Json::object());
    if (!variables.is_object()) throw ApiFailure(422, "variables must be an object.", "VALIDATION_ERROR");
    MessageContent content;
    content.templateId = *templateId;
    // When a template is named, the subject and bodies in the request are not read. A body the
    // template lacks stays nullopt, and extra variables are ignored because only names found in
    // the text are looked up.
    content.subject = fillPlaceholders(stored["subject"].get<std::string>(), variables);
    if (stored["text_body"].is_string()) content.textBody = fillPlaceholders(stored["text_body"].get<std::string>(), variables);
    if (stored["html_body"].is_string()) content.htmlBody = fillPlaceholders(stored["html_body"].get<std::string>(), variables);
    return content;
}

// The request's `from_domain_id` as one of the user's verified sending domains (its name).
std::string verifiedSendingDomain(Database& db, int64_t userId, const Json& body) {
    const auto domainId = intField(body, "from_domain_id");
    auto domain = db.prepare("SELECT domain, status FROM sending_domains WHERE id = ?1 AND user_id = ?2");
    // The 0 only fills the parameter when no id was given. The test below then stops at !domainId
    // and never steps the query.
    domain.bindAll(domainId.value_or(0), userId);
    if (!domainId || !domain.step()) throw ApiFailure(422, "Choose one of your sending domains.", "INVALID_SENDER");
    if (domain.getText(1) != "verified")
        throw ApiFailure(422, "The sending domain " + domain.getText(0) + " is not verified yet.", "DOMAIN_NOT_VERIFIED");
    return domain.getText(0);
}

// Runs a query of its own for the recipients while the caller's statement is still on its row, so
// a page of 20 messages costs 20 further queries. Only the 'to' recipients are listed here; cc and
// bcc appear in deliveryDetails.
Json outboundEmailJson(Database& db, const Statement& row) {
    // Columns: id, subject, from_address, created_at, status, error_code, category, template_id
    const int64_t id = row.getInt(0);
    auto recipients = db.prepare("SELECT recipient FROM outbound_recipients WHERE email_id = ?1 AND kind = 'to' ORDER BY id");
    recipients.bindAll(id);
    Json to = Json::array();
    while (recipients.step()) to.push_back(recipients.getText(0));
    Json templateId = nullptr;
    if (auto value = row.getOptionalInt(7)) templateId = *value;
    return Json{{"id", id},
                {"subject", row.getText(1)},
                {"to_addresses", std::move(to)},
                {"from_address", row.getText(2)},
                {"created_at", isoTime(row.getInt(3))},
                {"status", row.getText(4)},
                {"error_code", optionalText(row, 5)},
                {"category", row.getText(6)},
                {"template_id", templateId}};
}

// The column order is what outboundEmailJson indexes from 0 to 7, so both change together.
constexpr const char* kOutboundColumns =
    "id, subject, from_address, created_at, status, error_code, category, template_id";

// Also builds the reply of sendEmail, so a fresh send and a later lookup draw on the same stored
// rows. Ownership is tested on the message row, and the recipient query by email_id relies on that
// test having passed.
Json deliveryDetails(Database& db, int64_t userId, int64_t id) {
    auto query = db.prepare(std::string("SELECT ") + kOutboundColumns +
                            " FROM outbound_emails WHERE id = ?1 AND user_id = ?2");
    query.bindAll(id, userId);
    if (!query.step()) throw ApiFailure(404, "Email not found.", "NOT_FOUND");
    Json message = outboundEmailJson(db, query);
    auto recipients = db.prepare(
        "SELECT recipient, kind, status, provider_code FROM outbound_recipients WHERE email_id = ?1 ORDER BY id");
    recipients.bindAll(id);
    Json list = Json::array();
    while (recipients.step())
        list.push_back({{"recipient", recipients.getText(0)},
                        {"kind", recipients.getText(1)},
                        {"status", recipients.getText(2)},
                        {"provider_code", optionalText(recipients, 3)}});
    return Json{{"message", std::move(message)}, {"recipients", std::move(list)}};
}

// Holds the decoded size but not the content: the data is decoded to check and measure it, then
// dropped.
struct OutgoingAttachment {
    std::string filename, contentType;
    int64_t size;
};

std::vector<OutgoingAttachment> outgoingAttachments(const Json& body) {
    std::vector<OutgoingAttachment> out;
    auto it = body.find("attachments");
    if (it == body.end() || it->is_null()) return out;
    if (!it->is_array()) throw ApiFailure(422, "attachments must be a list.", "VALIDATION_ERROR");
    // Refuses by count before anything is decoded, so a long list costs no Base64 work.
    if (it->size() > kMaxAttachments) throw ApiFailure(422, kAttachmentLimit, "ATTACHMENTS_TOO_LARGE");
    size_t total = 0;
    for (const auto& item : *it) {
        if (!item.is_object()) throw ApiFailure(422, "Each attachment must be an object.", "VALIDATION_ERROR");
        const std::string filename = stringField(item, "filename").value_or("");
        if (trim(filename).empty()) throw ApiFailure(422, "Each attachment needs a file name.", "VALIDATION_ERROR");
        requireOneLine(filename, "An attachment's file name", kMaxNameCharacters);
        const auto data = base64Decode(stringField(item, "data_base64").value_or(""));
        if (!data) throw ApiFailure(422, "The attachment " + filename + " is not valid Base64.", "VALIDATION_ERROR");
        // The running total is tested after each file, so decoding stops at the one that crosses
        // the limit. Files of 12 MB and 9 MB pass one by one but fail together at the second.
        total += data->size();
        if (total > kMaxAttachmentBytes) throw ApiFailure(422, kAttachmentLimit, "ATTACHMENTS_TOO_LARGE");
        std::string type = stringField(item, "content_type").value_or("");
        requireOneLine(type, "An attachment's content type", kMaxNameCharacters);
        if (type.empty()) type = "application/octet-stream";
        out.push_back({filename, type, static_cast<int64_t>(data->size())});
    }
    return out;
}

// Every check that can refuse the request comes before the transaction, so a 404 or 422 is thrown
// before any row is written.
Reply sendEmail(Database& db, const Options& options, Request& request) {
    const Json body = bodyObject(request);
    const auto to = addressList(body, "to");
    if (to.empty()) throw ApiFailure(422, "Add at least one recipient.", "VALIDATION_ERROR");
    const auto cc = addressList(body, "cc");
    const auto bcc = addressList(body, "bcc");

    const std::string category = stringField(body, "category").value_or("transactional");
    if (category != "transactional" && category != "bulk")
        throw ApiFailure(422, "category must be \"transactional\" or \"bulk\".", "VALIDATION_ERROR");

    MessageContent content;
    // These names refer to the members of content, not to copies. After the move assignment below
    // they show the template's values, so the code that follows is the same for both sources.
    auto& [templateId, subject, textBody, htmlBody] = content;
    if (auto filled = templateContent(db, request.userId, body)) {
        content = std::move(*filled);
    } else {
        subject = requiredText(body, "subject", "Enter a subject.");
        textBody = bodyField(body, "text_body");
        htmlBody = bodyField(body, "html_body");
        // One body with visible text is enough; white space alone does not count.
        if (trim(textBody.value_or("")).empty() && trim(htmlBody.value_or("")).empty())
            throw ApiFailure(422, "Write a message before sending.", "VALIDATION_ERROR");
    }
    // Runs after the placeholders are filled, because a variable's value can bring a line break or
    // extra length into a subject that was fine when the template was saved.
    requireOneLine(subject, "The subject", kMaxSubjectCharacters);
    const auto attachments = outgoingAttachments(body);

    // Used when the request names no sending domain; a from_address sent without from_domain_id is
    // not read.
    std::string fromAddress = "no-reply@" + options.defaultMailDomain;
    if (body.contains("from_domain_id") && !body["from_domain_id"].is_null()) {
        const std::string domain = verifiedSendingDomain(db, request.userId, body);
        const std::string from = trim(stringField(body, "from_address").value_or(""));
        // Demands the exact domain, so an address on a subdomain of a verified domain is refused.
        if (!looksLikeEmail(from) || domainOf(from) != lowerAscii(domain))
            throw ApiFailure(422, "The From address must be on " + domain + ".", "INVALID_SENDER");
        fromAddress = from;
    }

    const int64_t now = nowSeconds();
    Transaction transaction(db);
    // The message is stored as 'sent' whatever happens to its recipients. A refusal is recorded on
    // the recipient's own row, unlike in sendBatch, where each message has a single recipient.
    db.prepare("INSERT INTO outbound_emails (user_id, template_id, from_address, subject, text_body, "
               "html_body, category, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'sent', ?8)")
        .bindAll(request.userId, templateId, fromAddress, subject, textBody, htmlBody, category, now)
        .run();
    // Kept in a variable because the recipient and attachment inserts below change what
    // lastInsertId returns.
    const int64_t id = db.lastInsertId();
    // The insertion order (to, cc, bcc) is also the order of the reply, since deliveryDetails
    // sorts by row id.
    const std::pair<const char*, const std::vector<std::string>*> groups[] = {{"to", &to}, {"cc", &cc}, {"bcc", &bcc}};
    for (const auto& [kind, list] : groups) {
        for (const auto& recipient : *list) {
            const auto [status, code] = deliveryOutcome(recipient);
            db.prepare("INSERT INTO outbound_recipients (email_id, kind, recipient, status, provider_code) "
                       "VALUES (?1, ?2, ?3, ?4, ?5)")
                .bindAll(id, kind, recipient, status, code)
                .run();
        }
    }
    for (const auto& attachment : attachments)
        db.prepare("INSERT INTO outbound_attachments (email_id, filename, content_type, size) VALUES (?1, ?2, ?3, ?4)")
            .bindAll(id, attachment.filename, attachment.contentType, attachment.size)
            .run();
    transaction.commit();

    // Reads the stored rows back and flattens them: the message's fields sit at the top level with
    // recipients beside them, while the GET route nests them under "message".
    Json details = deliveryDetails(db, request.userId, id);
    Json data = details["message"];
    data["recipients"] = details["recipients"];
    return success(std::move(data), "Your message was accepted for delivery.", 201);
}

// One campaign: every recipient gets a message of their own (one outbound row each), all stored
// in one transaction, so a refused request leaves nothing behind.
Reply sendBatch(Database& db, const Options& options, Request& request) {
    const Json body = bodyObject(request);
    auto listed = body.find("to");
    // The shape and length of the list are settled here, before addressList goes through the
    // entries, so an oversized campaign is refused without validating thousands of addresses.
    if (listed != body.end() && !listed->is_null() && !listed->is_array())
        throw ApiFailure(422, "to must be a list of addresses.", "VALIDATION_ERROR");
    if (listed == body.end() || listed->is_null() || listed->empty())
        throw ApiFailure(422, "Add at least one recipient.", "VALIDATION_ERROR");
    if (listed->size() > kMaxCampaignRecipients)
        throw ApiFailure(422, "A campaign can go to at most 10,000 recipients.", "TOO_MANY_RECIPIENTS");
    const auto to = addressList(body, "to");

    const std::string category = stringField(body, "category").value_or("bulk");
    // An omitted category defaults to bulk; "transactional", which sendEmail accepts, is refused
    // here.
    if (category != "bulk") throw ApiFailure(422, "category must be \"bulk\" for a campaign.", "VALIDATION_ERROR");

    MessageContent content;
    auto& [templateId, subject, textBody, htmlBody] = content;
    // The template is filled once, so all recipients of the campaign get the same values.
    if (auto filled = templateContent(db, request.userId, body)) {
        content = std::move(*filled);
    } else {
        subject = requiredText(body, "subject", "Enter a subject.");
        textBody = bodyField(body, "text_body");
        if (trim(textBody.value_or("")).empty())
            throw ApiFailure(422, "Write a message before sending.", "VALIDATION_ERROR");
    }
    requireOneLine(subject, "The subject", kMaxSubjectCharacters);

    std::string fromAddress = "no-reply@" + options.defaultMailDomain;
    if (body.contains("from_domain_id") && !body["from_domain_id"].is_null()) {
        // A campaign takes only the domain from the request; the mailbox part is fixed, and
        // from_address is not read.
        fromAddress = "no-reply@" + lowerAscii(verifiedSendingDomain(db, request.userId, body));
    }

    // The unsubscribe footer every campaign message carries.
    const std::string footer =
        "\n\n--\nTo stop receiving these messages, unsubscribe: https://" + options.defaultMailDomain + "/unsubscribe";
    if (textBody) *textBody += footer;

    // Taken once, so all messages of a campaign carry the same created_at. The message list
    // therefore needs the id as a second sort key.
    const int64_t now = nowSeconds();
    int64_t sent = 0, failed = 0;
    Transaction transaction(db);
    for (const auto& recipient : to) {
        const auto [status, code] = deliveryOutcome(recipient);
        // Drives the message's status, its error_code and the counter below, so the three agree
        // for each recipient.
        const bool accepted = status == "sent";
        // A refused recipient fails its own message as a whole: the campaign names no one else there.
        db.prepare(
              "INSERT INTO outbound_emails (user_id, template_id, from_address, subject, text_body, "
              "html_body, category, status, error_code, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'bulk', ?7, ?8, "
              "?9)")
            .bindAll(request.userId, templateId, fromAddress, subject, textBody, htmlBody, accepted ? "sent" : "failed",
                     accepted ? std::nullopt : std::optional<std::string>("RECIPIENT_REJECTED"), now)
            .run();
        // lastInsertId is read while the values are bound, before this insert runs, so it still
        // names the message row written just above.
        db.prepare(
              "INSERT INTO outbound_recipients (email_id, kind, recipient, status, provider_code) "
              "VALUES (?1, 'to', ?2, ?3, ?4)")
            .bindAll(db.lastInsertId(), recipient, status, code)
            .run();
        // Exactly one counter grows per recipient, so sent + failed equals total. Three
        // recipients, one ordinary, one at a "bounce-7" mailbox and one on shop.test, give total
        // 3, sent 1, failed 2.
        ++(accepted ? sent : failed);
    }
    transaction.commit();
    return success(Json{{"total", static_cast<int64_t>(to.size())}, {"sent", sent}, {"failed", failed}},
                   "Your campaign was accepted for delivery.", 201);
}

// Creates without an id and updates with one. With partial set, a key missing from the request
// keeps its stored value; otherwise a missing name or subject is refused and a missing body is
// cleared. partial must come with an id, because the stored values are read from current, which is
// an empty object for a new template.
void saveTemplate(Database& db, int64_t userId, std::optional<int64_t> id, const Json& body, bool partial) {
    // Loading the row first also gives the 404 for a template that is missing or belongs to
    // someone else, before the update is tried.
    const Json current = id ? ownedTemplate(db, userId, *id) : Json::object();
    // Tests for the key, not for a value: a PATCH with "text_body": null clears the text body,
    // while one without the key leaves it alone.
    const auto pick = [&](const char* key) { return partial && !body.contains(key); };
    const std::string name = pick("name") ? current["name"].get<std::string>()
                                          : trim(requiredText(body, "name", "Enter a template name."));
    const std::string subject = pick("subject") ? current["subject"].get<std::string>()
                                                : requiredText(body, "subject", "Enter a subject.");
    // Both are checked whether they came from the request or from the stored row, so the rules
    // hold for the template as it will be saved.
    requireOneLine(name, "The template name", kMaxNameCharacters);
    requireOneLine(subject, "The subject", kMaxSubjectCharacters);
    const auto keep = [&](const char* key) -> std::optional<std::string> {
        if (current[key].is_string()) return current[key].get<std::string>();
        return std::nullopt;
    };
    const auto textBody = pick("text_body") ? keep("text_body") : bodyField(body, "text_body");
    const auto htmlBody = pick("html_body") ? keep("html_body") : bodyField(body, "html_body");
    const int64_t now = nowSeconds();
    if (id) {
        db.prepare("UPDATE templates SET name = ?1, subject = ?2, text_body = ?3, html_body = ?4, "
                   "updated_at = ?5 WHERE id = ?6 AND user_id = ?7")
            .bindAll(name, subject, textBody, htmlBody, now, *id, userId)
            .run();
    } else {
        // Uses ?6 for both times, so a new template starts with created_at equal to updated_at.
        db.prepare("INSERT INTO templates (user_id, name, subject, text_body, html_body, created_at, updated_at) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)")
            .bindAll(userId, name, subject, textBody, htmlBody, now)
            .run();
    }
}

}  // namespace

// The handlers keep references to the Database and Options reached through context, so both must
// outlive the router.
void addSendingRoutes(Router& router, ServiceContext& context) {
    Database& db = context.db;
    const Options& options = context.options;

    router.add("GET", "/api/domains", Access::SignedIn, [&db](Request& request) {
        auto query = db.prepare(
            "SELECT id, domain, status, dkim_host, dkim_value, spf_host, spf_value, dmarc_host, "
            "dmarc_value, cname_host, cname_value, created_at FROM sending_domains WHERE user_id = ?1 ORDER BY id");
        query.bindAll(request.userId);
        Json list = Json::array();
        while (query.step()) list.push_back(sendingDomainJson(query));
        return success(std::move(list));
    });

    // The inner join supplies the domain name, so a sender appears only while its sending_domains
    // row exists.
    router.add("GET", "/api/domains/senders", Access::SignedIn, [&db](Request& request) {
        auto query = db.prepare(
            "SELECT s.id, s.local_part, d.domain, s.domain_id, s.created_at FROM senders s "
            "JOIN sending_domains d ON d.id = s.domain_id WHERE s.user_id = ?1 ORDER BY s.id");
        query.bindAll(request.userId);
        Json list = Json::array();
        while (query.step())
            list.push_back({{"id", query.getInt(0)},
                            {"local_part", query.getText(1)},
                            {"domain", query.getText(2)},
                            {"domain_id", query.getInt(3)},
                            {"created_at", isoTime(query.getInt(4))}});
        return success(std::move(list));
    });

    router.add("POST", "/api/outbound/emails", Access::SignedIn,
               [&db, &options](Request& request) { return sendEmail(db, options, request); });

    router.add("POST", "/api/outbound/emails/batch", Access::SignedIn,
               [&db, &options](Request& request) { return sendBatch(db, options, request); });

    router.add("GET", "/api/outbound/emails", Access::SignedIn, [&db](Request& request) {
        Pagination page = pageRequest(request, 20, 100);
        auto count = db.prepare("SELECT COUNT(*) FROM outbound_emails WHERE user_id = ?1");
        count.bindAll(request.userId);
        // COUNT(*) without grouping always yields exactly one row, so the result of step needs no
        // test.
        count.step();
        page.total = count.getInt(0);
        // Sorting by id after created_at gives messages from the same second a fixed order.
        // Without it, a campaign's rows could repeat or go missing between pages.
        auto query = db.prepare(std::string("SELECT ") + kOutboundColumns +
                                " FROM outbound_emails WHERE user_id = ?1 ORDER BY created_at DESC, id DESC LIMIT ?2 OFFSET ?3");
        query.bindAll(request.userId, page.perPage, page.offset());
        Json list = Json::array();
        while (query.step()) list.push_back(outboundEmailJson(db, query));
        return pagedSuccess(std::move(list), page);
    });

    router.add("GET", "/api/outbound/emails/{id}", Access::SignedIn, [&db](Request& request) {
        return success(deliveryDetails(db, request.userId, request.ids[0]));
    });

    router.add("GET", "/api/outbound/templates", Access::SignedIn, [&db](Request& request) {
        auto query = db.prepare(std::string("SELECT ") + kTemplateColumns +
                                " FROM templates WHERE user_id = ?1 ORDER BY id");
        query.bindAll(request.userId);
        Json list = Json::array();
        while (query.step()) list.push_back(templateJson(query));
        return success(std::move(list));
    });

    router.add("POST", "/api/outbound/templates", Access::SignedIn, [&db](Request& request) {
        saveTemplate(db, request.userId, std::nullopt, bodyObject(request), false);
        // Depends on the template insert being the last one on this connection, so nothing that
        // inserts may be placed between the save and this line.
        return success(ownedTemplate(db, request.userId, db.lastInsertId()), "Template created.", 201);
    });

    // PUT and PATCH share one handler and differ only in partial, which is captured by value
    // because the loop variable is gone by the time a request arrives.
    for (const char* method : {"PUT", "PATCH"}) {
        const bool partial = std::string(method) == "PATCH";
        router.add(method, "/api/outbound/templates/{id}", Access::SignedIn, [&db, partial](Request& request) {
            saveTemplate(db, request.userId, request.ids[0], bodyObject(request), partial);
            return success(ownedTemplate(db, request.userId, request.ids[0]), "Template updated.");
        });
    }

    router.add("DELETE", "/api/outbound/templates/{id}", Access::SignedIn, [&db](Request& request) {
        // Called only for its 404, and the returned template is dropped. The DELETE itself would
        // succeed without removing anything if the id did not match.
        ownedTemplate(db, request.userId, request.ids[0]);
        db.prepare("DELETE FROM templates WHERE id = ?1 AND user_id = ?2").bindAll(request.ids[0], request.userId).run();
        return successMessage("Template deleted.");
    });
}

}  // namespace quillhaven::standin
