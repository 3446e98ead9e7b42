/*
 * Runs the registered tests inside one pinned environment, with giomm initialised before the first
 * starts.
 */
#include <giomm/init.h>
#include <gtest/gtest.h>

#include "test_environment.hpp"

int main(int argc, char** argv) {
    const quillhaven::testing::PinnedEnvironment environment("tempo-tests");
    Gio::init();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
