#include <giomm/init.h>
#include <gtest/gtest.h>

#include "test_environment.hpp"

// Widget tests find DISPLAY set by the test command.
int main(int argc, char** argv) {
    const quillhaven::testing::PinnedEnvironment environment("mail-tests");
    Gio::init();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
