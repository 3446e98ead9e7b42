#include "ui/auth/entry_model.hpp"

#include "ui/core/api_client.hpp"
#include "ui/core/router.hpp"
#include "ui/core/session_store.hpp"

namespace quillhaven {

EntryModel::EntryModel(AppContext& context) : context_(context) { scope_.spawn(moveOn()); }

Task<void> EntryModel::moveOn() {
    co_await sleepFor(std::chrono::milliseconds(kDelayMs));
    // Where the tokens are read from the keyring, they must be there before the Inbox asks.
    co_await context_.api.sessions().opened();
    context_.router.replace(kInboxRoute);
}

}  // namespace quillhaven
