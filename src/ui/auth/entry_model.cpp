#include "ui/auth/entry_model.hpp"

#include "ui/core/router.hpp"

namespace quillhaven {

EntryModel::EntryModel(AppContext& context) : context_(context) { scope_.spawn(moveOn()); }

Task<void> EntryModel::moveOn() {
    co_await sleepFor(std::chrono::milliseconds(kDelayMs));
    context_.router.replace(kInboxRoute);
}

}  // namespace quillhaven
