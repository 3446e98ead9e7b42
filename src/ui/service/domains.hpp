#pragma once
// Domains and addresses: creating, checking and deleting receiving and sending domains, receiving
// addresses, workspaces with their mailboxes, and sender identities.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/api_client.hpp"
#include "ui/core/records.hpp"
#include "ui/core/task.hpp"
#include "ui/core/workspaces.hpp"

namespace quillhaven::service {

// --- Receiving ---
struct CreatedInboundDomain {
    CreatedInboundDomain() {}
    InboundDomain domain;
    // verification_records of the answer, else verification_record as a one-element list.
    std::vector<DnsRecord> records;
};
// POST /api/inbound/domains.
Task<CreatedInboundDomain> createInboundDomain(ApiClient& api, std::string domain);
// POST /api/inbound/domains/<id>/verify.
Task<void> verifyInboundDomain(ApiClient& api, std::int64_t id);
// DELETE /api/inbound/domains/<id>.
Task<void> deleteInboundDomain(ApiClient& api, std::int64_t id);
// POST /api/inbound/addresses; the label is left out when blank.
Task<InboundAddress> createInboundAddress(ApiClient& api, std::string localPart, std::string label, std::int64_t domainId);
// DELETE /api/inbound/addresses/<id>.
Task<void> deleteInboundAddress(ApiClient& api, std::int64_t id);

// --- Sending ---
struct CreatedSendingDomain {
    CreatedSendingDomain() {}
    SendingDomain domain;
    std::vector<DnsRecord> records;  // dns_records of the answer (may be absent: empty)
};
// POST /api/domains/.
Task<CreatedSendingDomain> createSendingDomain(ApiClient& api, std::string domain);
// POST /api/domains/<id>/verify.
Task<void> verifySendingDomain(ApiClient& api, std::int64_t id);
// DELETE /api/domains/<id>.
Task<void> deleteSendingDomain(ApiClient& api, std::int64_t id);
// POST /api/domains/<domain id>/senders.
Task<void> createSender(ApiClient& api, std::int64_t domainId, std::string localPart);
// DELETE /api/domains/senders/<id>.
Task<void> deleteSender(ApiClient& api, std::string id);

// --- Workspaces ---
// GET /api/workspaces/.
Task<std::vector<Workspace>> workspaces(ApiClient& api);
// POST /api/workspaces/.
Task<Workspace> createWorkspace(ApiClient& api, std::string domain);
// GET /api/workspaces/<id>/mailboxes.
Task<std::vector<WorkspaceMailbox>> workspaceMailboxes(ApiClient& api, std::int64_t workspaceId);
// POST /api/workspaces/<id>/mailboxes: data.mailbox.
Task<WorkspaceMailbox> createMailbox(ApiClient& api, std::int64_t workspaceId, std::string localPart);
// POST /api/workspaces/<id>/mailboxes/password: the issued password.
Task<std::string> issueMailboxPassword(ApiClient& api, std::int64_t workspaceId, std::string address);
// POST /api/workspaces/login, with the mailbox's own credentials and no token of the user:
// whether the service demands a change of password.
Task<bool> checkMailboxSignIn(ApiClient& api, std::string address, std::string password);
// POST /api/workspaces/password/change, with the mailbox's own credentials.
Task<void> changeMailboxPassword(ApiClient& api, std::string address, std::string currentPassword,
                                 std::string newPassword);

// --- Loads of whole screens ---
struct DomainLists {
    DomainLists() {}
    std::vector<SendingDomain> sending;
    std::vector<InboundDomain> receiving;
    std::vector<Workspace> workspaces;
    std::vector<InboundAddress> addresses;
};
// The four lists of the Domains screen, asked for together; all must arrive.
Task<DomainLists> domainLists(ApiClient& api);

}  // namespace quillhaven::service
