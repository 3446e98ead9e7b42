#include "controls.hpp"

#include "crypto.hpp"
#include "router.hpp"
#include "service.hpp"

#include <glib.h>

#include <algorithm>

namespace quillhaven::standin {

namespace {

// These names must stay the same as the ones faultFromJson accepts, so that a listed mode can be
// posted again. The return after the switch covers a value outside the enum.
const char* modeName(Fault::Mode mode) {
    switch (mode) {
        case Fault::Mode::Status: return "status";
        case Fault::Mode::Html: return "html";
        case Fault::Mode::InvalidJson: return "invalid_json";
        case Fault::Mode::Delay: return "delay";
        case Fault::Mode::Drop: return "drop";
    }
    return "status";
}

// Starts from the defaults of Fault and overwrites what the body gives. The mode is handled first
// because some modes set a status of their own, which an explicit status further down may replace:
// "html" alone gives 502, "html" with status 503 gives 503.
Fault faultFromJson(const Json& body) {
    Fault fault;
    const std::string mode = stringField(body, "mode").value_or("status");
    if (mode == "status") fault.mode = Fault::Mode::Status;
    else if (mode == "html") fault.mode = Fault::Mode::Html, fault.status = 502;
    else if (mode == "invalid_json") fault.mode = Fault::Mode::InvalidJson, fault.status = 200;
    else if (mode == "delay") fault.mode = Fault::Mode::Delay;
    else if (mode == "drop") fault.mode = Fault::Mode::Drop;
    else throw ApiFailure(400, "Unknown fault mode \"" + mode + "\".", "VALIDATION_ERROR");

    if (auto prefix = stringField(body, "path_prefix"); prefix && !prefix->empty()) {
        // An explicit prefix has to lie under /api, which keeps the control routes under
        // /__standin out of its reach. "/api" itself is accepted, "/apis" is not. An empty prefix
        // leaves the default in place.
        if (prefix->rfind("/api/", 0) != 0 && *prefix != "/api")
            throw ApiFailure(400, "path_prefix must start with /api/.", "VALIDATION_ERROR");
        fault.pathPrefix = *prefix;
    }
    // An empty method matches every method in FaultBook::take.
    fault.method = stringField(body, "method").value_or("");
    if (body.contains("count")) {
        const auto count = body["count"];
        // A positive count is the number of requests the fault applies to, and a negative one
        // lasts until the faults are cleared. Zero is refused because take() would not count it
        // down and it would act like a negative one.
        if (!count.is_number_integer() || count.get<int64_t>() == 0)
            throw ApiFailure(400, "count must be a non-zero integer (negative: until reset).",
                             "VALIDATION_ERROR");
        fault.remaining = count.get<int64_t>();
    }
    if (body.contains("status")) {
        const auto status = intField(body, "status");
        if (!status || *status < 100 || *status > 599)
            throw ApiFailure(400, "status must be an HTTP status from 100 to 599.", "VALIDATION_ERROR");
        fault.status = static_cast<unsigned>(*status);
    }
    if (body.contains("delay_ms")) {
        const auto delay = intField(body, "delay_ms");
        if (!delay || *delay > 600000)
            throw ApiFailure(400, "delay_ms must be from 0 to 600000.", "VALIDATION_ERROR");
        fault.delayMs = static_cast<unsigned>(*delay);
    }
    if (auto message = stringField(body, "message")) fault.message = *message;
    if (auto code = stringField(body, "code")) fault.code = *code;
    return fault;
}

// Reads the optional attachment list; a missing or null list means none. One bad item refuses the
// whole request, and since this runs before the message is stored, no partial message is left
// behind.
std::vector<IncomingAttachment> attachmentsFromJson(const Json& body) {
    std::vector<IncomingAttachment> attachments;
    const auto it = body.find("attachments");
    if (it == body.end() || it->is_null()) return attachments;
    if (!it->is_array()) throw ApiFailure(400, "attachments must be a list.", "VALIDATION_ERROR");
    for (const auto& item : *it) {
        if (!item.is_object()) throw ApiFailure(400, "Each attachment must be an object.", "VALIDATION_ERROR");
        IncomingAttachment attachment;
        attachment.filename = stringField(item, "filename").value_or("attachment");
        attachment.contentType = stringField(item, "content_type").value_or("");
        auto data = base64Decode(stringField(item, "data_base64").value_or(""));
        if (!data) throw ApiFailure(400, "data_base64 is not valid Base64.", "VALIDATION_ERROR");
        attachment.data = std::move(*data);
        attachments.push_back(std::move(attachment));
    }
    return attachments;
}

// An address given as "local@domain" is looked up among every account's addresses.
std::optional<int64_t> addressByText(Database& db, const Options& options, const std::string& text) {
    // The full address is put together by inboundAddressText, so rows are compared one by one
    // instead of in SQL. Case and surrounding spaces in the given text do not matter, and the
    // lowest matching id wins.
    auto query = db.prepare("SELECT id FROM inbound_addresses ORDER BY id");
    while (query.step()) {
        const int64_t id = query.getInt(0);
        if (auto full = inboundAddressText(db, options, id); full && lowerAscii(*full) == lowerAscii(trim(text)))
            return id;
    }
    return std::nullopt;
}

}  // namespace

Json Fault::toJson() const {
    Json out = {{"id", id},        {"path_prefix", pathPrefix}, {"count", remaining},
                {"mode", modeName(mode)}, {"status", status},   {"delay_ms", delayMs}};
    // Left out when the fault applies to every method.
    if (!method.empty()) out["method"] = method;
    return out;
}

// Assigns the next id, replacing whatever the caller had set. The id is read from the stored
// element because the argument has been moved from.
int64_t FaultBook::add(Fault fault) {
    fault.id = nextId_++;
    faults_.push_back(std::move(fault));
    return faults_.back().id;
}

// Finds the fault for a request and uses up one of its counts. Faults are tried in the order they
// were armed, so the older of two matching ones is used up first, and a request gets at most one.
std::optional<Fault> FaultBook::take(const std::string& method, const std::string& path) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        // A plain text prefix, not whole path segments: "/api/bill" also matches
        // "/api/billing/balance".
        if (path.rfind(it->pathPrefix, 0) != 0) continue;
        if (!it->method.empty() && it->method != method) continue;
        // Copied first, since the next line may erase the element. The copy still carries the
        // count from before this use.
        Fault taken = *it;
        // With a count of 2 the first match leaves 1 and the second removes the fault. Negative
        // counts skip the decrement and stay. Erasing ends the use of the iterator, which is why
        // the function returns right after.
        if (it->remaining > 0 && --it->remaining == 0) faults_.erase(it);
        return taken;
    }
    return std::nullopt;
}

Json FaultBook::toJson() const {
    Json list = Json::array();
    for (const auto& fault : faults_) list.push_back(fault.toJson());
    return list;
}

// Opens a log entry and returns its id for finish(). Until then the entry holds -1 as its finish
// time and finish sequence, which marks it as still running.
int64_t RequestLog::start(const std::string& method, const std::string& path,
                          const std::string& query, bool hasAuthorization) {
    constexpr size_t kKept = 20000;
    // Times are counted from the first logged request, so its started_ms is about 0. The monotonic
    // clock keeps them in order when the system time is changed.
    if (epochUs_ == 0) epochUs_ = g_get_monotonic_time();
    // Keeps the newest 20000 entries. If a dropped one was still running, its later finish() finds
    // nothing and has no effect.
    if (entries_.size() >= kKept) entries_.pop_front();
    // Starts and finishes draw from the same sequence counter, so their order is known even when
    // they fall in the same millisecond. toJson relies on this.
    Entry entry{nextId_++, method, path, query, hasAuthorization, 0,
                (g_get_monotonic_time() - epochUs_) / 1000, -1, nextSeq_++, -1};
    entries_.push_back(std::move(entry));
    return entries_.back().id;
}

void RequestLog::finish(int64_t id, unsigned status) {
    // Searched from the newest end, where a request that is just finishing is usually found.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->id != id) continue;
        // The first finish counts; a second call for the same id leaves the status and time alone.
        if (it->finishedSeq < 0) {
            it->status = status;
            it->finishedMs = (g_get_monotonic_time() - epochUs_) / 1000;
            it->finishedSeq = nextSeq_++;
        }
        return;
    }
}

// The counters and the time origin are kept, so a request that was running during the clear cannot
// close a newer entry by sharing its id.
void RequestLog::clear() { entries_.clear(); }

// Lists the entries under a path prefix and works out how many of them overlapped. An empty prefix
// matches everything. The counts cover the listed entries alone.
Json RequestLog::toJson(const std::string& pathPrefix) const {
    Json list = Json::array();
    std::vector<std::pair<int64_t, int>> events;  // (sequence, +1 start / -1 end)
    int64_t inFlight = 0;
    for (const auto& entry : entries_) {
        if (entry.path.rfind(pathPrefix, 0) != 0) continue;
        Json item = {{"id", entry.id},
                     {"method", entry.method},
                     {"path", entry.path},
                     {"query", entry.query},
                     {"authorization", entry.hasAuthorization},
                     {"started_ms", entry.startedMs},
                     {"finished", entry.finishedSeq >= 0}};
        if (entry.finishedSeq >= 0) {
            item["status"] = entry.status;
            item["finished_ms"] = entry.finishedMs;
            events.emplace_back(entry.finishedSeq, -1);
        } else {
            ++inFlight;
        }
        // An unfinished request adds a start without an end, so it counts as running to the end of
        // the log.
        events.emplace_back(entry.startedSeq, +1);
        list.push_back(std::move(item));
    }
    // Sequence numbers are unique, so this puts starts and ends in the order they happened.
    std::sort(events.begin(), events.end());
    int64_t running = 0, maxInFlight = 0;
    // Keeps a running total and remembers its peak. If A starts, B starts, A ends and C starts,
    // the total goes 1, 2, 1, 2 and the peak is 2, although there were three requests.
    for (const auto& event : events) {
        running += event.second;
        maxInFlight = std::max(maxInFlight, running);
    }
    // Taken before the list is moved into the result.
    const auto count = static_cast<int64_t>(list.size());
    return Json{{"requests", std::move(list)},
                {"count", count},
                {"in_flight", inFlight},
                {"max_in_flight", maxInFlight}};
}

// The handlers keep references to everything passed in, so all of it must outlive the router.
void addControlRoutes(Router& router, ControlState& controls, Database& db, Accounts& accounts,
                      const Options& options) {
    router.add("POST", "/__standin/faults", Access::Loopback, [&controls](Request& request) {
        Fault fault = faultFromJson(bodyObject(request));
        // add() stores a copy, so the new id is put on the local fault too for the answer to show
        // it.
        fault.id = controls.faults.add(fault);
        // An optional callback, run after the fault is in the book so that it can already be found
        // there.
        if (controls.faultArmed) controls.faultArmed();
        return success(fault.toJson(), "Fault armed.", 201);
    });
    router.add("GET", "/__standin/faults", Access::Loopback,
               [&controls](Request&) { return success(controls.faults.toJson()); });
    router.add("POST", "/__standin/reset-faults", Access::Loopback, [&controls](Request&) {
        controls.faults.clear();
        return successMessage("Faults cleared.");
    });
    router.add("GET", "/__standin/requests", Access::Loopback, [&controls](Request& request) {
        const auto it = request.query.find("path_prefix");
        return success(controls.requests.toJson(it == request.query.end() ? "" : it->second));
    });
    router.add("POST", "/__standin/reset-requests", Access::Loopback, [&controls](Request&) {
        controls.requests.clear();
        return successMessage("Request log cleared.");
    });
    router.add("POST", "/__standin/expire-tokens", Access::Loopback, [&accounts](Request& request) {
        const Json body = bodyObject(request);
        // Access tokens are expired by default; refresh tokens too when the body asks for it.
        const bool refresh = body.is_object() && body.value("refresh", false);
        return success(Json{{"expired", accounts.expireAccessTokens(refresh)}},
                       refresh ? "Access and refresh tokens expired." : "Access tokens expired.");
    });
    // Returns the mail kept by Accounts with its tokens, so a test can follow a mailed link
    // without a mailbox. The optional "to" filter ignores case.
    router.add("GET", "/__standin/outbox", Access::Loopback, [&accounts](Request& request) {
        const auto to = request.query.find("to");
        Json list = Json::array();
        for (const auto& mail : accounts.systemMail()) {
            if (to != request.query.end() && lowerAscii(mail.to) != lowerAscii(to->second)) continue;
            list.push_back({{"to", mail.to},
                            {"subject", mail.subject},
                            {"text_body", mail.textBody},
                            {"token", mail.token},
                            {"created_at", isoTime(mail.createdAt)}});
        }
        return success(std::move(list));
    });
    router.add("POST", "/__standin/deliver", Access::Loopback, [&db, &options](Request& request) {
        const Json body = bodyObject(request);
        IncomingMail mail;
        mail.fromAddr = stringField(body, "from_addr").value_or("");
        mail.subject = stringField(body, "subject").value_or("");
        // Both bodies stay optional, so a missing text or HTML part is passed on as absent and not
        // as an empty one.
        mail.textBody = stringField(body, "text_body");
        mail.htmlBody = stringField(body, "html_body");
        mail.receivedAt = nowSeconds();
        std::optional<int64_t> addressId = intField(body, "address_id");
        const auto text = stringField(body, "address");
        if (!addressId && text) {
            addressId = addressByText(db, options, *text);
            // Not a receiving address: perhaps a temporary one (refused once it has expired).
            if (!addressId)
                if (Json delivered = deliverToTempo(db, *text, mail); !delivered.is_null())
                    return success(std::move(delivered), "Message delivered.", 201);
        }
        // An id taken from the body has not been checked yet, so inboundAddressText confirms that
        // it exists before anything is stored. A text that matched nothing also ends here.
        if (!addressId || !inboundAddressText(db, options, *addressId))
            throw ApiFailure(404, "No receiving address with that id or name.", "NOT_FOUND");
        mail.addressId = *addressId;
        mail.attachments = attachmentsFromJson(body);
        const int64_t id = storeInboundMessage(db, options, mail);
        return success(Json{{"id", id}, {"address_id", *addressId}}, "Message delivered.", 201);
    });
}

}  // namespace quillhaven::standin
