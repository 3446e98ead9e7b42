/*
 * Sets the environment variables that decide locale, time zone and user folders, and deletes the
 * private home at the end. GLib caches the user folders on first use, so the object must exist
 * before anything asks for them.
 */
#include "test_environment.hpp"

#include "run_loop.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace quillhaven::testing {

PinnedEnvironment::PinnedEnvironment(const char* name, const char* timeZone) {
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", timeZone, 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    home_ = test::temporaryFolder(std::string("quillhaven-") + name);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const std::string folder = home_ + "/" + variable;
        g_mkdir_with_parents(folder.c_str(), 0700);
        setenv(variable, folder.c_str(), 1);
    }
}

PinnedEnvironment::~PinnedEnvironment() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(home_, ignored);
}

}  // namespace quillhaven::testing
