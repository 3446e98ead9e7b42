#include <giomm/init.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Every test talks to the private session bus and display that the test command provides
// (dbus-run-session, xvfb-run); the rest of the environment is pinned here.
int main(int argc, char** argv) {
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    gchar* made = g_dir_make_tmp("quillhaven-host-tests-XXXXXX", nullptr);
    if (!made) {
        std::fprintf(stderr, "cannot create a temporary folder for the tests\n");
        return 1;
    }
    const std::string home = made;
    g_free(made);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const std::string folder = home + "/" + variable;
        g_mkdir_with_parents(folder.c_str(), 0700);
        setenv(variable, folder.c_str(), 1);
    }
    Gio::init();
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::filesystem::remove_all(home);
    return status;
}
