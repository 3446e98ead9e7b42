/*
 * Tests the key-value store on real files, using a second store on the same path to see what
 * reached the disk.
 */
#include "ui/core/kv_store.hpp"
#include "run_loop.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

using namespace quillhaven;

namespace {
// The "nested" folder is not created here, so a test that does not make it itself relies on the
// store to do so.
std::string freshPath(const char* name) {
    return quillhaven::test::temporaryFolder("qh-store") + "/nested/" + name;
}
}  // namespace

TEST(KeyValueStore, SurvivesReopeningAndIsPrivate) {
    const std::string path = freshPath("state.json");
    {
        KeyValueStore store(path);
        store.set("quillhaven_token", "secret");
        store.set("theme", "dark");
        store.remove("theme");
    }
    KeyValueStore again(path);
    EXPECT_EQ(again.get("quillhaven_token"), "secret");
    EXPECT_FALSE(again.get("theme"));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(KeyValueStore, DamagedFileCountsAsEmpty) {
    const std::string path = freshPath("state.json");
    g_mkdir_with_parents(path.substr(0, path.rfind('/')).c_str(), 0700);
    // The temporary stream closes at the end of this statement, so the broken text is in the file
    // before the store opens it.
    std::ofstream(path) << "{not json";
    KeyValueStore store(path);
    EXPECT_FALSE(store.get("quillhaven_token"));
    store.set("theme", "light");
    EXPECT_EQ(KeyValueStore(path).get("theme"), "light");
}

TEST(KeyValueStore, WriteFailureThrowsAndKeepsMemoryAsItWas) {
    // Nothing can be created under /proc, even by root, so the write fails for whichever user runs
    // the test.
    KeyValueStore store("/proc/quillhaven-cannot-write/state.json");
    EXPECT_THROW(store.set("quillhaven_token", "x"), StoreError);
    EXPECT_FALSE(store.get("quillhaven_token"));
}
