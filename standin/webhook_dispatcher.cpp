/*
 * Sends signed webhook POSTs through libsoup and records their outcome in the database.
 * messageArrived() and sendTest() build a JSON payload and hand it to start(), which keeps an
 * Attempt in attempts_ and calls send(). The reply comes back through onSent() to finish(), which
 * either drops the attempt or arms a timer whose onRetry() calls send() again. GLib holds raw
 * pointers to the Attempt between these steps, so it must stay at one address until drop() removes
 * it. All of this relies on a running GLib main loop.
 */
#include "crypto.hpp"
#include "developer.hpp"

namespace quillhaven::standin {

namespace {

// Limits both the session's socket waits and the timer of a single attempt. The error text in
// onSent() spells out the same 10 seconds, so the two have to change together.
constexpr guint kDeliveryTimeoutSeconds = 10;

// Gives a null Json when the message has no row, which messageArrived() takes as nothing to
// announce. The count comes from a subquery, so a message without attachments still yields a row,
// with 0.
Json messageEvent(Database& db, int64_t messageId) {
    auto query = db.prepare(
        "SELECT m.id, m.address_id, m.from_addr, m.to_addr, m.subject, m.received_at, "
        "(SELECT COUNT(*) FROM message_attachments t WHERE t.message_id = m.id) "
        "FROM inbound_messages m WHERE m.id = ?1");
    query.bindAll(messageId);
    if (!query.step()) return nullptr;
    return Json{{"id", query.getInt(0)},
                {"address_id", query.getInt(1)},
                {"from_addr", query.getText(2)},
                {"to_addr", query.getText(3)},
                {"subject", query.getText(4)},
                {"received_at", isoTime(query.getInt(5))},
                {"attachment_count", query.getInt(6)}};
}

}  // namespace

WebhookDispatcher::WebhookDispatcher(Database& db, const Options& options)
    : db_(db), options_(options), session_(soup_session_new()) {
    soup_session_set_timeout(session_, kDeliveryTimeoutSeconds);
    soup_session_set_user_agent(session_, "Quillhaven-Webhooks/1");
}

WebhookDispatcher::~WebhookDispatcher() {
    for (auto& attempt : attempts_) {
        if (attempt.timeout) g_source_remove(attempt.timeout);
        if (attempt.retry) g_source_remove(attempt.retry);
        if (attempt.cancellable) {
            g_cancellable_cancel(attempt.cancellable);
            g_object_unref(attempt.cancellable);
        }
    }
    g_object_unref(session_);
}

// The message is read once and its JSON is shared by the payloads of the address's webhooks, while
// the event id is drawn anew in the loop.
void WebhookDispatcher::messageArrived(int64_t messageId, int64_t addressId) {
    Json message = messageEvent(db_, messageId);
    if (message.is_null()) return;
    auto hooks = db_.prepare("SELECT id FROM webhooks WHERE address_id = ?1 ORDER BY id");
    hooks.bindAll(addressId);
    // The ids are collected first, so the SELECT has run to its end before start() begins to
    // insert delivery rows.
    std::vector<int64_t> ids;
    while (hooks.step()) ids.push_back(hooks.getInt(0));
    for (int64_t id : ids) {
        // One event id per endpoint and occasion; retries carry the same body and signature.
        const Json payload{{"id", "evt_" + randomHex(8)},
                           {"type", "message.received"},
                           {"created_at", isoTime(nowSeconds())},
                           {"data", {{"message", message}}}};
        start(id, "message.received", messageId, jsonText(payload));
    }
}

// An unknown webhook id starts nothing and leaves no delivery row. A test has no message behind
// it, hence the nullopt passed on as the message id.
void WebhookDispatcher::sendTest(int64_t webhookId) {
    auto hook = db_.prepare("SELECT address_id FROM webhooks WHERE id = ?1");
    hook.bindAll(webhookId);
    if (!hook.step()) return;
    const Json payload{{"id", "evt_" + randomHex(8)},
                       {"type", "webhook.test"},
                       {"created_at", isoTime(nowSeconds())},
                       {"data", {{"address_id", hook.getInt(0)}, {"webhook_id", webhookId}}}};
    start(webhookId, "webhook.test", std::nullopt, jsonText(payload));
}

void WebhookDispatcher::start(int64_t webhookId, std::string event, std::optional<int64_t> messageId,
                              std::string payload) {
    // Counting starts at 1: finish() compares this number with webhookAttempts and derives the
    // retry delay from it.
    attempts_.push_back(Attempt{this, webhookId, 0, std::move(event), messageId, {}, {}, std::move(payload), 1});
    // send() may drop the attempt before it returns, for instance when the webhook row is gone, so
    // nothing here may use it afterwards.
    send(attempts_.back());
}

void WebhookDispatcher::send(Attempt& attempt) {
    // Looked up afresh for every attempt: a removed endpoint gets no more retries.
    auto hook = db_.prepare("SELECT url, secret FROM webhooks WHERE id = ?1");
    hook.bindAll(attempt.webhookId);
    if (!hook.step()) return drop(attempt);
    attempt.url = hook.getText(0);
    attempt.secret = hook.getText(1);
    // The signature covers the exact payload bytes that become the request body below. Serialising
    // the JSON again in between could change those bytes and break the match.
    const std::string signature = "sha256=" + hmacSha256Hex(attempt.secret, attempt.payload);
    db_.prepare(
           "INSERT INTO webhook_deliveries (webhook_id, event, message_id, payload, signature, attempt, status, "
           "attempted_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'pending', ?7)")
        .bindAll(attempt.webhookId, attempt.event, attempt.messageId, attempt.payload, signature, attempt.number,
                 nowSeconds())
        .run();
    // The row is inserted as pending before the request exists, because its id goes out in a
    // header and finish() updates the row by it. A retry inserts a row of its own.
    attempt.deliveryId = db_.lastInsertId();

    SoupMessage* message = soup_message_new("POST", attempt.url.c_str());
    // A URL that libsoup cannot parse goes through finish() like any other failure, so it too is
    // retried until the attempts run out.
    if (!message) return finish(attempt, "failed", std::nullopt, "The endpoint URL cannot be used.");
    // A redirect is an answer, not an instruction: following it could lead anywhere (or in circles).
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* headers = soup_message_get_request_headers(message);
    soup_message_headers_append(headers, kSignatureHeader, signature.c_str());
    soup_message_headers_append(headers, "X-Quillhaven-Event", attempt.event.c_str());
    soup_message_headers_append(headers, "X-Quillhaven-Delivery", std::to_string(attempt.deliveryId).c_str());
    GBytes* body = g_bytes_new(attempt.payload.data(), attempt.payload.size());
    soup_message_set_request_body_from_bytes(message, "application/json", body);
    g_bytes_unref(body);
    attempt.cancellable = g_cancellable_new();
    attempt.timedOut = false;
    // The session timeout covers single socket operations, so an endpoint that trickles bytes
    // could outlast it. This timer bounds the whole wait for an answer.
    attempt.timeout = g_timeout_add_seconds(kDeliveryTimeoutSeconds, &WebhookDispatcher::onTimeout, &attempt);
    soup_session_send_async(session_, message, G_PRIORITY_DEFAULT, attempt.cancellable, &WebhookDispatcher::onSent,
                            &attempt);
    g_object_unref(message);  // the session holds it while sending
}

gboolean WebhookDispatcher::onTimeout(gpointer data) {
    auto* attempt = static_cast<Attempt*>(data);
    // Returning G_SOURCE_REMOVE ends the source, so its id is cleared to keep onSent() from
    // removing it a second time. Cancelling makes the send finish with an error, and onSent() does
    // the rest.
    attempt->timeout = 0;
    attempt->timedOut = true;
    g_cancellable_cancel(attempt->cancellable);
    return G_SOURCE_REMOVE;
}

void WebhookDispatcher::onSent(GObject* source, GAsyncResult* result, gpointer data) {
    auto* attempt = static_cast<Attempt*>(data);
    auto* session = SOUP_SESSION(source);
    GError* error = nullptr;
    GInputStream* stream = soup_session_send_finish(session, result, &error);
    SoupMessage* message = soup_session_get_async_result_message(session, result);
    // The timer points at the attempt, which finish() may destroy, so it has to be gone before any
    // of the calls below.
    if (attempt->timeout) {
        g_source_remove(attempt->timeout);
        attempt->timeout = 0;
    }
    g_clear_object(&attempt->cancellable);
    if (!stream) {
        // A cancelled send reports only that it was cancelled. The timedOut flag tells that the
        // timer did it, and a socket timeout found by the session gets the same text.
        const bool late = attempt->timedOut || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
        const std::string text = late ? "No answer within 10 seconds." : error->message;
        g_error_free(error);
        return attempt->owner->finish(*attempt, "failed", std::nullopt, text);
    }
    // The answer's body is not needed: closing drops it with the connection.
    g_input_stream_close_async(stream, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    g_object_unref(stream);
    const unsigned code = message ? soup_message_get_status(message) : 0;
    // A 204 counts as delivered, a 302 fails with its own text, and a 404 or 500 falls through to
    // the last line with its number in the message.
    if (code >= 200 && code < 300) return attempt->owner->finish(*attempt, "delivered", code, "");
    if (code >= 300 && code < 400)
        return attempt->owner->finish(*attempt, "failed", code,
                                      "The endpoint answered with a redirect, which is not followed.");
    attempt->owner->finish(*attempt, "failed", code, "The endpoint answered HTTP " + std::to_string(code) + ".");
}

void WebhookDispatcher::finish(Attempt& attempt, const std::string& status, std::optional<unsigned> code,
                               const std::string& error) {
    // With webhookAttempts at 3, failures of attempts 1 and 2 lead to a retry. The third finds 3 <
    // 3 false, so its row says failed and the attempt is dropped.
    const bool retry = status != "delivered" && attempt.number < options_.webhookAttempts;
    std::optional<int64_t> statusCode;
    if (code) statusCode = *code;
    std::optional<std::string> lastError;
    if (!error.empty()) lastError = error;
    db_.prepare("UPDATE webhook_deliveries SET status = ?1, status_code = ?2, last_error = ?3 WHERE id = ?4")
        .bindAll(retry ? std::string("retrying") : status, statusCode, lastError, attempt.deliveryId)
        .run();
    if (!retry) return drop(attempt);
    // The delay doubles from one retry to the next: with webhookRetryMs at 1000 the waits are
    // 1000, 2000 and 4000 ms. The shift uses the number of the attempt that just failed, so it
    // must come before the increment.
    const int64_t wait = options_.webhookRetryMs << (attempt.number - 1);
    ++attempt.number;
    attempt.retry =
        g_timeout_add(static_cast<guint>(std::min<int64_t>(wait, G_MAXUINT)), &WebhookDispatcher::onRetry, &attempt);
}

gboolean WebhookDispatcher::onRetry(gpointer data) {
    auto* attempt = static_cast<Attempt*>(data);
    // Cleared before send(), which may drop the attempt or arm a new retry; a stale id would make
    // the destructor remove a source that has already ended.
    attempt->retry = 0;
    attempt->owner->send(*attempt);
    return G_SOURCE_REMOVE;
}

void WebhookDispatcher::drop(Attempt& attempt) {
    std::fill(attempt.secret.begin(), attempt.secret.end(), '\0');
    // Matches by address, since two attempts can carry equal values. The reference dangles once
    // this returns, which is why callers return straight after drop().
    attempts_.remove_if([&attempt](const Attempt& a) { return &a == &attempt; });
}

}  // namespace quillhaven::standin
