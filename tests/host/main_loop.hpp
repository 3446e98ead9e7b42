#pragma once

#include <glibmm.h>
#include <gtest/gtest.h>

#include <functional>

namespace quillhaven::test {

// Runs the default main loop until `done` holds, looking again at least every 20 ms for
// conditions outside this process. The limit only keeps a broken build from hanging the suite;
// no test depends on how long anything takes.
inline bool runUntil(const std::function<bool()>& done, unsigned limitSeconds = 20) {
    auto context = Glib::MainContext::get_default();
    bool expired = false;
    auto limit = Glib::signal_timeout().connect_seconds(
        [&expired] {
            expired = true;
            return false;
        },
        limitSeconds);
    auto wake = Glib::signal_timeout().connect([] { return true; }, 20);
    while (!done() && !expired) context->iteration(true);
    wake.disconnect();
    limit.disconnect();
    return !expired || done();
}

}  // namespace quillhaven::test
