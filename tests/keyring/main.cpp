#include <gtest/gtest.h>

#include "test_environment.hpp"

// Runs under `dbus-run-session --config-file=tests/support/bare-session-bus.conf`: the tests start
// the keyring daemon they need, and nothing else can answer for the Secret Service.
int main(int argc, char** argv) {
    const quillhaven::testing::PinnedEnvironment environment("keyring-tests");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
