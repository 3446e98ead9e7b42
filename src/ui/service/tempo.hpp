#pragma once
// Temporary inboxes.

#include <string>
#include <vector>

#include "ui/core/api_client.hpp"
#include "ui/core/task.hpp"
#include "ui/core/tempo_records.hpp"

namespace quillhaven::service {

// GET /api/tempo/mailboxes.
Task<std::vector<TempoMailbox>> tempoMailboxes(ApiClient& api);
// POST /api/tempo/mailboxes: the new inbox.
Task<TempoMailbox> createTempoMailbox(ApiClient& api);
// GET /api/tempo/mailboxes/<id>/messages. An ApiError with status 404 means the inbox is gone.
Task<std::vector<TempoMessage>> tempoMessages(ApiClient& api, std::string mailboxId);

}  // namespace quillhaven::service
