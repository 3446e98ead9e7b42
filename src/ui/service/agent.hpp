#pragma once
// The help agent's chat endpoint: a service of its own beside the API, called directly and
// without credentials. POST {"messages": [{"role", "content"}, ...]}, answered with {"reply": "..."}.

#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "ui/core/gobject_ptr.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

// One message of the conversation.
struct ChatMessage {
    ChatMessage() {}
    ChatMessage(std::string r, std::string c) : role(std::move(r)), content(std::move(c)) {}
    std::string role;  // "user" or "assistant"
    std::string content;
    bool operator==(const ChatMessage&) const = default;
};

namespace service {

class AgentEndpoint {
public:
    // `address`: the full address of the chat endpoint.
    explicit AgentEndpoint(std::string address);
    AgentEndpoint(const AgentEndpoint&) = delete;
    AgentEndpoint& operator=(const AgentEndpoint&) = delete;

    const std::string& address() const noexcept { return address_; }

    // Sends the whole conversation, oldest first, as JSON with no Authorization header. Returns
    // the answer's `reply` as text to show (bidirectional controls removed), empty when the answer
    // has none. Throws ShownError "Agent request failed (<status>)." for a status that is not a
    // success and for an answer that is not JSON, TransportError when the endpoint could not be
    // reached.
    Task<std::string> ask(std::vector<ChatMessage> conversation);

private:
    std::string address_;
    GObjectPtr<SoupSession> session_;
};

// The request body for a conversation.
std::string chatRequestBody(const std::vector<ChatMessage>& conversation);

}  // namespace service
}  // namespace quillhaven
