#include <gtest/gtest.h>

#include "test_environment.hpp"

// The display tests take their display from the test command (private-display) and skip
// themselves without one; the rest need none.
int main(int argc, char** argv) {
    const quillhaven::testing::PinnedEnvironment environment("common-tests");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
