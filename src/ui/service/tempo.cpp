#include "ui/service/tempo.hpp"

#include "ui/core/records.hpp"
#include "ui/core/router.hpp"
#include "ui/service/call.hpp"

namespace quillhaven::service {

Task<std::vector<TempoMailbox>> tempoMailboxes(ApiClient& api) {
    const nlohmann::json envelope = co_await signedIn(api, "GET", "/api/tempo/mailboxes");
    co_return listOf<TempoMailbox>(dataOf(envelope));
}

Task<TempoMailbox> createTempoMailbox(ApiClient& api) {
    const nlohmann::json envelope = co_await signedIn(api, "POST", "/api/tempo/mailboxes");
    co_return TempoMailbox::fromJson(dataOf(envelope));
}

Task<std::vector<TempoMessage>> tempoMessages(ApiClient& api, std::string mailboxId) {
    // The id is the service's own text: it goes into the path as one encoded segment.
    std::string path = "/api/tempo/mailboxes/" + percentEncodeComponent(mailboxId) + "/messages";
    nlohmann::json envelope = co_await signedIn(api, "GET", std::move(path));
    co_return listOf<TempoMessage>(dataOf(envelope));
}

}  // namespace quillhaven::service
