#pragma once
// Driving the default main loop from a test, and private folders.

#include <functional>
#include <string>

namespace quillhaven::test {

// Runs the default main context until `done` holds or `timeoutMs` passes; returns done(). Looks
// again at least every 20 ms, for conditions outside this process (another process's files or
// bus calls). The limit only keeps a broken build from hanging the suite: no test depends on how
// long anything takes.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// Runs the default main context for a while (to let things that should not happen show up).
void runFor(int ms);

// Lets pending idle work (and anything it starts) run for a few loop turns.
void drainLoop();

// A new, empty folder of this user's under the temporary directory; the caller removes it.
std::string temporaryFolder(const std::string& prefix = "quillhaven-test");

}  // namespace quillhaven::test
