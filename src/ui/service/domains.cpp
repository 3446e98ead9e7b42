/*
 * Manages domains, addresses, workspaces, mailboxes and senders through the service's HTTP paths.
 * Small helpers build request bodies and paths; a coroutine passes them to signedIn, then picks
 * the parts it needs from the envelope's data. The two calls made with a mailbox's own password go
 * through anonymous instead, so the user's token is not sent. Envelopes stay as named locals
 * because dataOf and json::field give references and pointers into them.
 */
#include "ui/service/domains.hpp"

#include <glibmm/uriutils.h>

#include "ui/core/json_read.hpp"
#include "ui/service/call.hpp"

namespace quillhaven::service {

namespace {

using Json = nlohmann::json;

// Request bodies are built outside the coroutines: GCC 12 miscompiles braced JSON
// initialisers inside a coroutine body.
std::string textBody(const char* key, const std::string& value) {
    Json object = Json::object();
    object[key] = value;
    // dump throws on text that is not valid UTF-8. The body is an argument of the request, so such
    // text fails before anything is sent.
    return object.dump();
}

std::string addressBody(const std::string& localPart, const std::string& label, std::int64_t domainId) {
    Json object = Json::object();
    object["local_part"] = localPart;
    // Only an empty label is left out; one made of spaces is sent as it stands.
    if (!label.empty()) object["label"] = label;
    object["domain_id"] = domainId;
    return object.dump();
}

std::string credentialsBody(const std::string& address, const char* passwordKey, const std::string& password,
                            const std::string& newPassword = {}) {
    Json object = Json::object();
    object["address"] = address;
    object[passwordKey] = password;
    // An empty new password leaves the field out, which is how the sign-in body is made; a change
    // called with an empty one would also go without it.
    if (!newPassword.empty()) object["new_password"] = newPassword;
    return object.dump();
}

// Used when an answer has no object to read, so that fromJson is still given an object.
Json emptyObject() { return Json::object(); }

// Receiving domains live under /api/inbound/domains and sending domains under /api/domains, so an
// id must go to the helper of its own kind: receiving domain 5 gives /api/inbound/domains/5.
std::string inboundDomainPath(std::int64_t id) { return "/api/inbound/domains/" + std::to_string(id); }
std::string sendingDomainPath(std::int64_t id) { return "/api/domains/" + std::to_string(id); }
std::string workspacePath(std::int64_t id) { return "/api/workspaces/" + std::to_string(id); }

std::vector<DnsRecord> recordList(const Json& data, const char* key) {
    // A missing key is not an error: the caller gets an empty list.
    const Json* v = json::field(data, key);
    return v ? listOf<DnsRecord>(*v) : std::vector<DnsRecord>{};
}

}  // namespace

Task<CreatedInboundDomain> createInboundDomain(ApiClient& api, std::string domain) {
    const Json envelope = co_await signedIn(api, "POST", "/api/inbound/domains", textBody("domain", domain));
    const Json& data = dataOf(envelope);
    CreatedInboundDomain out;
    // Domain and records are read independently, so an answer lacking one still yields the other;
    // a domain that is not an object leaves out.domain as constructed.
    if (const Json* d = json::field(data, "domain"); d && d->is_object()) out.domain = InboundDomain::fromJson(*d);
    // The list wins whenever it is an array, even an empty one: with verification_records as []
    // and a verification_record object, the result has no records. The single record is used only
    // when there is no such array.
    if (const Json* list = json::field(data, "verification_records"); list && list->is_array())
        out.records = listOf<DnsRecord>(*list);
    else if (const Json* one = json::field(data, "verification_record"); one && one->is_object())
        out.records.push_back(DnsRecord::fromJson(*one));
    co_return out;
}

Task<void> verifyInboundDomain(ApiClient& api, std::int64_t id) {
    co_await signedIn(api, "POST", inboundDomainPath(id) + "/verify");
}

Task<void> deleteInboundDomain(ApiClient& api, std::int64_t id) {
    co_await signedIn(api, "DELETE", inboundDomainPath(id));
}

Task<InboundAddress> createInboundAddress(ApiClient& api, std::string localPart, std::string label, std::int64_t domainId) {
    const Json envelope =
        co_await signedIn(api, "POST", "/api/inbound/addresses", addressBody(localPart, label, domainId));
    co_return InboundAddress::fromJson(dataOf(envelope).is_object() ? dataOf(envelope) : emptyObject());
}

Task<void> deleteInboundAddress(ApiClient& api, std::int64_t id) {
    co_await signedIn(api, "DELETE", "/api/inbound/addresses/" + std::to_string(id));
}

Task<CreatedSendingDomain> createSendingDomain(ApiClient& api, std::string domain) {
    const Json envelope = co_await signedIn(api, "POST", "/api/domains/", textBody("domain", domain));
    const Json& data = dataOf(envelope);
    CreatedSendingDomain out;
    if (const Json* d = json::field(data, "domain"); d && d->is_object()) out.domain = SendingDomain::fromJson(*d);
    out.records = recordList(data, "dns_records");
    co_return out;
}

Task<void> verifySendingDomain(ApiClient& api, std::int64_t id) {
    co_await signedIn(api, "POST", sendingDomainPath(id) + "/verify");
}

Task<void> deleteSendingDomain(ApiClient& api, std::int64_t id) {
    co_await signedIn(api, "DELETE", sendingDomainPath(id));
}

Task<void> createSender(ApiClient& api, std::int64_t domainId, std::string localPart) {
    co_await signedIn(api, "POST", sendingDomainPath(domainId) + "/senders", textBody("local_part", localPart));
}

Task<void> deleteSender(ApiClient& api, std::string id) {
    // The id is opaque text from the service: it goes into the path escaped.
    co_await signedIn(api, "DELETE", "/api/domains/senders/" + Glib::uri_escape_string(id));
}

Task<std::vector<Workspace>> workspaces(ApiClient& api) {
    // The trailing slash is part of this path, as it is for /api/domains/; the inbound lists are
    // asked for without one.
    const Json envelope = co_await signedIn(api, "GET", "/api/workspaces/");
    co_return listOf<Workspace>(dataOf(envelope));
}

Task<Workspace> createWorkspace(ApiClient& api, std::string domain) {
    const Json envelope = co_await signedIn(api, "POST", "/api/workspaces/", textBody("domain", domain));
    co_return Workspace::fromJson(dataOf(envelope).is_object() ? dataOf(envelope) : emptyObject());
}

Task<std::vector<WorkspaceMailbox>> workspaceMailboxes(ApiClient& api, std::int64_t workspaceId) {
    const Json envelope = co_await signedIn(api, "GET", workspacePath(workspaceId) + "/mailboxes");
    co_return listOf<WorkspaceMailbox>(dataOf(envelope));
}

Task<WorkspaceMailbox> createMailbox(ApiClient& api, std::int64_t workspaceId, std::string localPart) {
    const Json envelope =
        co_await signedIn(api, "POST", workspacePath(workspaceId) + "/mailboxes", textBody("local_part", localPart));
    // The record sits one level deeper than in createWorkspace, under data.mailbox. The pointer
    // leads into envelope, so it is valid only while that local lives.
    const Json* mailbox = json::field(dataOf(envelope), "mailbox");
    co_return WorkspaceMailbox::fromJson(mailbox && mailbox->is_object() ? *mailbox : emptyObject());
}

Task<std::string> issueMailboxPassword(ApiClient& api, std::int64_t workspaceId, std::string address) {
    const Json envelope = co_await signedIn(api, "POST", workspacePath(workspaceId) + "/mailboxes/password",
                                            textBody("address", address));
    // The secret itself: not filtered like shown text, so that a copy is exactly what was issued.
    co_return json::str(dataOf(envelope), "password");
}

Task<bool> checkMailboxSignIn(ApiClient& api, std::string address, std::string password) {
    const Json envelope =
        co_await anonymous(api, "POST", "/api/workspaces/login", credentialsBody(address, "password", password));
    co_return json::boolean(dataOf(envelope), "forced_change");
}

Task<void> changeMailboxPassword(ApiClient& api, std::string address, std::string currentPassword,
                                 std::string newPassword) {
    co_await anonymous(api, "POST", "/api/workspaces/password/change",
                       credentialsBody(address, "current_password", currentPassword, newPassword));
}

Task<DomainLists> domainLists(ApiClient& api) {
    // The position in this vector decides what each answer below means: 0 sending, 1 receiving, 2
    // workspaces, 3 addresses. All are plain Json, so a changed order would still compile and fill
    // the wrong lists.
    std::vector<Task<Json>> lists;
    lists.push_back(signedIn(api, "GET", "/api/domains/"));
    lists.push_back(signedIn(api, "GET", "/api/inbound/domains"));
    lists.push_back(signedIn(api, "GET", "/api/workspaces/"));
    lists.push_back(signedIn(api, "GET", "/api/inbound/addresses"));
    const std::vector<Json> answers = co_await whenAll(std::move(lists));
    DomainLists out;
    out.sending = listOf<SendingDomain>(dataOf(answers[0]));
    out.receiving = listOf<InboundDomain>(dataOf(answers[1]));
    out.workspaces = listOf<Workspace>(dataOf(answers[2]));
    out.addresses = listOf<InboundAddress>(dataOf(answers[3]));
    co_return out;
}

}  // namespace quillhaven::service
