/*
 * Sends a conversation to the help agent over an HTTP session of its own and returns the reply
 * text. The request is built and sent by ask, which checks the status before the body is parsed; a
 * large answer is parsed on a worker so the interface keeps responding.
 */
#include "ui/service/agent.hpp"

#include <functional>
#include <nlohmann/json.hpp>

#include "ui/core/failure.hpp"
#include "ui/core/http.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/json_read.hpp"
#include "ui/core/worker.hpp"

namespace quillhaven::service {

namespace {

constexpr const char* kUnreadableAnswer = N_("The Quillhaven Agent sent an answer that could not be read.");
// Answers above this size are parsed off the main loop.
constexpr std::size_t kParseOnWorkerAbove = 256 * 1024;

std::string replyOf(std::string_view body) {
    // Parsing without exceptions yields a discarded value for bad JSON, which becomes an error
    // with text fit to show.
    const auto doc = nlohmann::json::parse(body, nullptr, false);
    if (doc.is_discarded()) throw ShownError(_(kUnreadableAnswer));
    return json::shown(doc, "reply");
}

}  // namespace

AgentEndpoint::AgentEndpoint(std::string address) : address_(std::move(address)), session_(makeClientSession()) {}

// A single user message "Hi" becomes {"messages":[{"content":"Hi","role":"user"}]}. Invalid UTF-8
// is replaced while writing, where the default setting would throw.
std::string chatRequestBody(const std::vector<ChatMessage>& conversation) {
    nlohmann::json messages = nlohmann::json::array();
    for (const auto& m : conversation) messages.push_back({{"role", m.role}, {"content", m.content}});
    return nlohmann::json{{"messages", std::move(messages)}}.dump(-1, ' ', false,
                                                                  nlohmann::json::error_handler_t::replace);
}

Task<std::string> AgentEndpoint::ask(std::vector<ChatMessage> conversation) {
    GObjectPtr<SoupMessage> msg(soup_message_new("POST", address_.c_str()));
    // libsoup returns null when the address cannot be parsed.
    if (!msg) throw ShownError(_("The Quillhaven Agent address of this build is not valid."));
    soup_message_headers_append(soup_message_get_request_headers(msg.get()), "Content-Type", "application/json");
    const std::string body = chatRequestBody(conversation);
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(msg.get(), nullptr, bytes);
    // The message holds its own reference to the bytes.
    g_bytes_unref(bytes);

    HttpResponse answer = co_await send(session_.get(), std::move(msg));
    if (answer.status < 200 || answer.status >= 300)
        // TRANSLATORS: %1 is the HTTP status code of the answer.
        throw ShownError(fill(_("Agent request failed (%1)."), {std::to_string(answer.status)}));
    if (answer.body.size() <= kParseOnWorkerAbove) co_return replyOf(answer.body.text());
    // The closure takes over the body, so the bytes outlive this step while the worker reads them.
    std::function<std::string()> work = [body = std::move(answer.body)] { return replyOf(body.text()); };
    co_return co_await onWorker(std::move(work));
}

}  // namespace quillhaven::service
