/*
 * Reads and saves the reply agent's settings for one receiving address, asks for trial drafts, and
 * loads the lists of addresses and domains. The per-address calls share one path builder, and JSON
 * bodies are finished as text before the request is awaited.
 */
#include "ui/service/automations.hpp"

#include "ui/core/json_read.hpp"
#include "ui/core/shown_text.hpp"
#include "ui/service/call.hpp"

namespace quillhaven::service {

namespace {

// Address 42 gives "/api/agent/configs/42"; agentDraft adds "/draft" to it.
std::string configPath(std::int64_t addressId) { return "/api/agent/configs/" + std::to_string(addressId); }

// Built outside the coroutines: GCC 12 miscompiles braced JSON initialisers inside one.
std::string draftBody(const std::string& subject, const std::string& textBody) {
    nlohmann::json object = nlohmann::json::object();
    object["subject"] = subject;
    object["text_body"] = textBody;
    return object.dump();
}

}  // namespace

Task<AgentConfig> agentConfig(ApiClient& api, std::int64_t addressId) {
    const nlohmann::json envelope = co_await signedIn(api, "GET", configPath(addressId));
    co_return AgentConfig::fromJson(dataOf(envelope));
}

// Returns the settings as the service answered them, which the caller should prefer to the ones it
// sent.
Task<AgentConfig> saveAgentConfig(ApiClient& api, std::int64_t addressId, AgentConfig config) {
    std::string body = config.toJson().dump();
    const nlohmann::json envelope = co_await signedIn(api, "PUT", configPath(addressId), std::move(body));
    co_return AgentConfig::fromJson(dataOf(envelope));
}

Task<std::string> agentDraft(ApiClient& api, std::int64_t addressId, std::string subject, std::string textBody) {
    std::string body = draftBody(subject, textBody);
    const nlohmann::json envelope = co_await signedIn(api, "POST", configPath(addressId) + "/draft", std::move(body));
    // Direction controls are stripped from the draft so they cannot reorder the text around it on
    // screen.
    co_return withoutBidiControls(json::str(dataOf(envelope), "draft"));
}

Task<AutomationLists> automationLists(ApiClient& api) {
    std::vector<Task<nlohmann::json>> lists;
    lists.push_back(signedIn(api, "GET", "/api/inbound/addresses"));
    lists.push_back(signedIn(api, "GET", "/api/domains"));
    const std::vector<nlohmann::json> answers = co_await whenAll(std::move(lists));
    AutomationLists out;
    // Answers are read by position, so this order must match the order in which the requests were
    // pushed above.
    out.addresses = listOf<InboundAddress>(dataOf(answers[0]));
    out.domains = listOf<SendingDomain>(dataOf(answers[1]));
    co_return out;
}

}  // namespace quillhaven::service
