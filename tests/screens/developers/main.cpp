/*
 * Prepares the pinned environment and giomm, then runs the GoogleTest cases linked in.
 */
#include <giomm/init.h>
#include <gtest/gtest.h>

#include "test_environment.hpp"

int main(int argc, char** argv) {
    const quillhaven::testing::PinnedEnvironment environment("developers-tests");
    Gio::init();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
