#include <giomm/init.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Pins the environment so results do not depend on the machine: locale, time zone, and private
// configuration folders for the session store. Widget tests find DISPLAY set by the test command.
int main(int argc, char** argv) {
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "Africa/Dar_es_Salaam", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    gchar* made = g_dir_make_tmp("quillhaven-mail-tests-XXXXXX", nullptr);
    if (!made) return 1;
    const std::string home = made;
    g_free(made);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const std::string folder = home + "/" + variable;
        g_mkdir_with_parents(folder.c_str(), 0700);
        setenv(variable, folder.c_str(), 1);
    }
    Gio::init();
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::filesystem::remove_all(home);
    return status;
}
