#pragma once
// Receiving: addresses, receiving domains, and the messages of an address.

#include <cstdint>
#include <vector>

#include "ui/core/api_client.hpp"
#include "ui/core/messages.hpp"
#include "ui/core/records.hpp"
#include "ui/core/task.hpp"

namespace quillhaven::service {

// GET /api/inbound/addresses.
Task<std::vector<InboundAddress>> inboundAddresses(ApiClient& api);
// GET /api/inbound/domains.
Task<std::vector<InboundDomain>> inboundDomains(ApiClient& api);

// The addresses and the receiving domains, asked for together.
struct AddressBook {
    AddressBook() {}
    std::vector<InboundAddress> addresses;
    std::vector<InboundDomain> domains;
};
Task<AddressBook> addressBook(ApiClient& api);

// One page of an address's messages, newest first.
struct MessagePage {
    MessagePage() {}
    std::vector<InboundMessage> messages;
    Pagination pagination;
};

struct MessageQuery {
    MessageQuery() {}
    std::int64_t address_id = 0;
    long long page = 1;
    int per_page = 100;
    bool unread_only = false;  // sends unread=true
};
// GET /api/inbound/messages?address_id=…[&unread=true]&page=…&per_page=…
Task<MessagePage> inboundMessages(ApiClient& api, MessageQuery query);

// GET /api/inbound/messages/<id>: the whole message, bodies and attachments included.
Task<InboundMessage> inboundMessage(ApiClient& api, std::int64_t id);
// PATCH /api/inbound/messages/<id>/read.
Task<void> markRead(ApiClient& api, std::int64_t id);

}  // namespace quillhaven::service
