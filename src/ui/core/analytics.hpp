#pragma once
// The optional analytics tracker. The frame tells it who is signed in and forgets that identity
// on sign-out. Where no tracker is present both calls do nothing, which is what the base class
// does; a real tracker overrides them.

#include <string>

namespace quillhaven {

struct AnalyticsTracker {
    virtual ~AnalyticsTracker() = default;
    // The account id as decimal text.
    virtual void identify(const std::string& /*accountId*/) {}
    virtual void clearIdentity() {}
};

// The tracker used when none is configured: every call is skipped.
inline AnalyticsTracker& noAnalytics() {
    static AnalyticsTracker none;
    return none;
}

}  // namespace quillhaven
