// The service's answer as the client reads it: the envelope (success, message, errors,
// pagination) and every record reader over its data. Readers are tolerant: no input may throw
// or crash them.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "ui/core/account_records.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/messages.hpp"
#include "ui/core/outbound.hpp"
#include "ui/core/records.hpp"
#include "ui/core/workspaces.hpp"

using namespace quillhaven;

namespace {

// Passes fromJson nothing but objects: a lone object counts as one record, an array gives one per
// object element, and everything else is skipped. For [1, {}, [{}]] that is a single call.
template <typename Record>
void readEach(const nlohmann::json& items) {
    if (items.is_object()) (void)Record::fromJson(items);
    if (!items.is_array()) return;
    for (const auto& item : items)
        if (item.is_object()) (void)Record::fromJson(item);
}

// Each reader gets the same data whatever record it was meant for, so missing and mistyped fields
// turn up constantly.
void readAll(const nlohmann::json& data) {
    readEach<CurrentUser>(data);
    readEach<DnsRecord>(data);
    readEach<InboundDomain>(data);
    readEach<InboundAddress>(data);
    readEach<SendingDomain>(data);
    readEach<Sender>(data);
    readEach<MessageAttachment>(data);
    readEach<InboundMessage>(data);
    readEach<Template>(data);
    readEach<OutboundEmail>(data);
    readEach<DeliveryRecipient>(data);
    readEach<DeliveryDetails>(data);
    readEach<BatchSendResult>(data);
    readEach<Workspace>(data);
    readEach<WorkspaceMailbox>(data);
    readEach<ComplianceProfile>(data);
    readEach<ActivitySnapshot>(data);
    readEach<SessionTokens>(data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // With exceptions off, malformed text comes back as a discarded value instead of a throw that
    // would end the run.
    const auto envelope = nlohmann::json::parse(text, nullptr, false);
    if (envelope.is_discarded()) return 0;
    // The first byte also picks the status: an input opening with '{' (123) gives 323.
    const int status = size > 0 ? 200 + data[0] % 400 : 200;
    (void)ApiError::fromAnswer(status, envelope);
    const PagedResult page = paginatedData(envelope);
    readAll(nlohmann::json(page.items));
    // The envelope is const, so operator[] on an absent key would be undefined; contains must come
    // first.
    if (envelope.is_object() && envelope.contains("data")) readAll(envelope["data"]);
    readAll(envelope);
    return 0;
}
