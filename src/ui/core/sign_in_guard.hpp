#pragma once

#include "ui/core/app_context.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

// What a workspace screen does first: a visitor without a stored access token is sent to the
// sign-in screen (the current history entry is replaced). The move happens once the screen has
// been put in place, never from inside its construction.
class SignInGuard {
public:
    explicit SignInGuard(AppContext& context);
    bool signedIn() const { return signedIn_; }

private:
    Task<void> sendToSignIn();

    AppContext& context_;
    bool signedIn_;
    TaskScope scope_;
};

}  // namespace quillhaven
