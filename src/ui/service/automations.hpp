#pragma once
// The reply agent's settings per receiving address, and its trial drafts.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/core/agent_records.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/records.hpp"
#include "ui/core/task.hpp"

namespace quillhaven::service {

// GET /api/agent/configs/<address id>.
Task<AgentConfig> agentConfig(ApiClient& api, std::int64_t addressId);
// PUT /api/agent/configs/<address id>: the stored settings.
Task<AgentConfig> saveAgentConfig(ApiClient& api, std::int64_t addressId, AgentConfig config);
// POST /api/agent/configs/<address id>/draft: the draft's text.
Task<std::string> agentDraft(ApiClient& api, std::int64_t addressId, std::string subject, std::string textBody);

// The receiving addresses and the sending domains, asked for together; both must arrive.
struct AutomationLists {
    AutomationLists() {}
    std::vector<InboundAddress> addresses;
    std::vector<SendingDomain> domains;
};
Task<AutomationLists> automationLists(ApiClient& api);

}  // namespace quillhaven::service
