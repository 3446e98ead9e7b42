/*
 * Fetches receiving addresses, receiving domains and messages, and marks messages read. Plain
 * lists go through dataOf and listOf, which read the envelope in place. The message functions take
 * the envelope apart instead, and so keep it non-const: a move from a const value would be a copy.
 */
#include "ui/service/inbound.hpp"

#include <string>

#include "ui/service/call.hpp"

namespace quillhaven::service {

namespace {

std::string messagePath(std::int64_t id) { return "/api/inbound/messages/" + std::to_string(id); }

}  // namespace

Task<std::vector<InboundAddress>> inboundAddresses(ApiClient& api) {
    const nlohmann::json envelope = co_await signedIn(api, "GET", "/api/inbound/addresses");
    co_return listOf<InboundAddress>(dataOf(envelope));
}

Task<std::vector<InboundDomain>> inboundDomains(ApiClient& api) {
    const nlohmann::json envelope = co_await signedIn(api, "GET", "/api/inbound/domains");
    co_return listOf<InboundDomain>(dataOf(envelope));
}

Task<AddressBook> addressBook(ApiClient& api) {
    std::vector<Task<nlohmann::json>> lists;
    lists.push_back(signedIn(api, "GET", "/api/inbound/addresses"));
    lists.push_back(signedIn(api, "GET", "/api/inbound/domains"));
    const std::vector<nlohmann::json> answers = co_await whenAll(std::move(lists));
    AddressBook book;
    // Answers keep the order of the requests: addresses were pushed first, domains second.
    book.addresses = listOf<InboundAddress>(dataOf(answers[0]));
    book.domains = listOf<InboundDomain>(dataOf(answers[1]));
    co_return book;
}

Task<MessagePage> inboundMessages(ApiClient& api, MessageQuery query) {
    std::string path = "/api/inbound/messages?address_id=" + std::to_string(query.address_id);
    if (query.unread_only) path += "&unread=true";
    path += "&page=" + std::to_string(query.page) + "&per_page=" + std::to_string(query.per_page);
    nlohmann::json envelope = co_await signedIn(api, "GET", std::move(path));
    // Moved, not copied, all the way: a page can carry tens of MB of bodies.
    PagedResult result = paginatedData(std::move(envelope));
    MessagePage page;
    page.messages.reserve(result.items.size());
    // Entries that are not objects are skipped, so a page can hold fewer messages than the service
    // listed, while the pagination stays as paginatedData gave it.
    for (nlohmann::json& item : result.items)
        if (item.is_object()) page.messages.push_back(InboundMessage::fromJson(std::move(item)));
    page.pagination = result.pagination;
    co_return page;
}

Task<InboundMessage> inboundMessage(ApiClient& api, std::int64_t id) {
    nlohmann::json envelope = co_await signedIn(api, "GET", messagePath(id));
    // Moved, not copied: a message can carry tens of MB of bodies and attachments.
    nlohmann::json data =
        envelope.is_object() && envelope.contains("data") ? std::move(envelope["data"]) : nlohmann::json();
    // Drops what is left of the envelope before the message is built.
    envelope = nullptr;
    InboundMessage message = data.is_object() ? InboundMessage::fromJson(std::move(data)) : InboundMessage();
    // An id of 0 is replaced by the one asked for: a request for 42 gives a message with id 42
    // even when the answer names none, so message.id can be passed to markRead.
    if (message.id == 0) message.id = id;
    co_return message;
}

Task<void> markRead(ApiClient& api, std::int64_t id) { co_await signedIn(api, "PATCH", messagePath(id) + "/read"); }

}  // namespace quillhaven::service
