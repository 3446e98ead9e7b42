#include <gtest/gtest.h>

#include "test_environment.hpp"

// The display comes from the test command (private-display); without one the tests skip themselves.
int main(int argc, char** argv) {
    const quillhaven::testing::PinnedEnvironment environment("frame-view-tests");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
