#pragma once
// Developer tools of the service: API keys, the sandbox (SMTP login, scoped credentials, the
// inbox the SMTP catcher fills), webhooks with their deliveries, and SMS alerts.

#include <libsoup/soup.h>

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "service.hpp"

namespace quillhaven::standin {

// Where this stand-in listens, known once it does: webhooks may not point back at it.
struct DeveloperSite {
    std::string smtpHost = "127.0.0.1";
    unsigned smtpPort = 0;
    unsigned httpPort = 0;
};

inline constexpr const char* kApiKeyStart = "qh_live_";
inline constexpr const char* kSignatureHeader = "X-Quillhaven-Signature";

// The account of a valid API key (not revoked, not expired); records its use.
std::optional<int64_t> authenticateApiKey(Database& db, const std::string& key);

// Posts events to webhook endpoints on the main loop: each POST is signed with the endpoint's
// secret (HMAC-SHA256 of the body), has ten seconds in all, follows no redirects, and is retried
// with a doubling wait until the attempts run out. Every attempt is a delivery row. Nothing here
// blocks: requests to the service carry on while endpoints hang.
class WebhookDispatcher {
public:
    WebhookDispatcher(Database& db, const Options& options);
    ~WebhookDispatcher();
    WebhookDispatcher(const WebhookDispatcher&) = delete;
    WebhookDispatcher& operator=(const WebhookDispatcher&) = delete;

    // A received message's event to every webhook of its address.
    void messageArrived(int64_t messageId, int64_t addressId);
    // A test event to one webhook.
    void sendTest(int64_t webhookId);

private:
    struct Attempt {
        WebhookDispatcher* owner;
        int64_t webhookId;
        int64_t deliveryId;
        std::string event;
        std::optional<int64_t> messageId;
        std::string url;
        std::string secret;
        std::string payload;
        int number;
        GCancellable* cancellable = nullptr;
        guint timeout = 0;
        guint retry = 0;
        bool timedOut = false;
    };
    void start(int64_t webhookId, std::string event, std::optional<int64_t> messageId, std::string payload);
    void send(Attempt& attempt);
    void finish(Attempt& attempt, const std::string& status, std::optional<unsigned> code, const std::string& error);
    void drop(Attempt& attempt);
    static void onSent(GObject* source, GAsyncResult* result, gpointer attempt);
    static gboolean onTimeout(gpointer attempt);
    static gboolean onRetry(gpointer attempt);

    Database& db_;
    const Options& options_;
    SoupSession* session_;
    std::list<Attempt> attempts_;
};

// SMS alerts of an address: a text per arrival, recorded and printed to the log (no gateway).
void sendSmsAlerts(Database& db, const Options& options, int64_t messageId, int64_t addressId);

void addDeveloperRoutes(Router& router, ServiceContext& context, const DeveloperSite& site,
                        WebhookDispatcher& webhooks);

// A message the SMTP catcher accepted for a sandbox login.
struct SandboxMail {
    std::string envelopeFrom;
    std::vector<std::string> recipients;
    std::string data;  // the message as sent, line ends CRLF, dot-stuffing undone
};
// The account of a sandbox SMTP login, or none.
std::optional<int64_t> checkSandboxLogin(Database& db, const std::string& username, const std::string& password);
// Parses and stores the message in the account's sandbox inbox; its id.
int64_t storeSandboxMail(Database& db, int64_t userId, const SandboxMail& mail);

}  // namespace quillhaven::standin
