#pragma once

#include "ui/core/app_context.hpp"
#include "ui/core/router.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

// The branded splash: after 700 ms it replaces itself with the Inbox. Leaving earlier (destroying
// the model) cancels the wait.
class EntryModel {
public:
    static constexpr int kDelayMs = 700;
    static constexpr const char* kInboxRoute = routes::kMail.data();

    explicit EntryModel(AppContext& context);

private:
    Task<void> moveOn();

    AppContext& context_;
    TaskScope scope_;
};

}  // namespace quillhaven
