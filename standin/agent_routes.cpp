// The help agent's chat endpoint: POST /chat with {"messages": [{"role", "content"}, ...]},
// answered with {"reply": "..."}. Like the real agent service it sits beside the API, outside
// /api/, and asks for no credentials.

#include "agent_knowledge.hpp"
#include "router.hpp"
#include "service.hpp"

namespace quillhaven::standin {

namespace {

// Only the latest turns are read: a conversation of hundreds of turns costs no more than this.
constexpr std::size_t kRecentTurns = 20;

agent::Turn turnAt(const Json& messages, std::size_t index) {
    const Json& item = messages[index];
    const std::string where = "messages[" + std::to_string(index) + "]";
    if (!item.is_object())
        throw ApiFailure(400, where + " must be an object with role and content.", "VALIDATION_ERROR");
    auto role = stringField(item, "role");
    if (!role || (*role != "user" && *role != "assistant" && *role != "system"))
        throw ApiFailure(400, where + ".role must be \"user\" or \"assistant\".", "VALIDATION_ERROR");
    auto content = stringField(item, "content");
    if (!content) throw ApiFailure(400, where + ".content must be text.", "VALIDATION_ERROR");
    return {*role, *content};
}

Reply chat(Request& request) {
    const Json body = bodyObject(request);
    const auto found = body.find("messages");
    if (found == body.end() || !found->is_array() || found->empty())
        throw ApiFailure(400, "messages must be a non-empty list of {role, content}.", "VALIDATION_ERROR");
    const Json& messages = *found;

    std::vector<agent::Turn> recent;
    const std::size_t first = messages.size() > kRecentTurns ? messages.size() - kRecentTurns : 0;
    for (std::size_t i = first; i < messages.size(); ++i) recent.push_back(turnAt(messages, i));
    if (recent.back().role != "user" || trim(recent.back().content).empty())
        throw ApiFailure(400, "The last message must be the user's question.", "VALIDATION_ERROR");

    return Reply::json(200, Json{{"reply", agent::replyTo(recent)}});
}

}  // namespace

void addAgentRoutes(Router& router) { router.add("POST", "/chat", Access::Public, chat); }

}  // namespace quillhaven::standin
