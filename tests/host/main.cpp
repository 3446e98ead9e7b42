#include <giomm/init.h>
#include <gtest/gtest.h>

#include "test_environment.hpp"

// Every test talks to the private session bus and display that the test command provides
// (private-display --bus).
int main(int argc, char** argv) {
    const quillhaven::testing::PinnedEnvironment environment("host-tests", "UTC");
    Gio::init();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
