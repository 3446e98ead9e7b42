#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Pins the environment so results do not depend on the machine: locale, time zone, and a
// private configuration folder for the session store.
int main(int argc, char** argv) {
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "Africa/Dar_es_Salaam", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    char tmpl[] = "/tmp/quillhaven-test-XXXXXX";
    const char* dir = g_mkdtemp(tmpl);
    if (dir) {
        setenv("XDG_CONFIG_HOME", (std::string(dir) + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (std::string(dir) + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (std::string(dir) + "/cache").c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
