#include <giomm/init.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "compose_fixture.hpp"

namespace quillhaven::test {

namespace {
std::unique_ptr<quillhaven::testing::StandinProcess> theStandin;
}

quillhaven::testing::StandinProcess& standin() {
    if (!theStandin) theStandin = std::make_unique<quillhaven::testing::StandinProcess>();
    return *theStandin;
}

Client::Client(const std::string& baseUrl, bool signedIn)
    : folder([] {
          gchar* made = g_dir_make_tmp("qh-compose-XXXXXX", nullptr);
          std::string path = made;
          g_free(made);
          return path;
      }()),
      store(folder + "/state.json"),
      router("/apps/mail"),
      api(baseUrl, store, &router),
      preferences(store),
      context{api, router, store, events, preferences, nullptr, nullptr} {
    if (signedIn) {
        const auto session = standin().signInDemo();
        api.storeSession({{"token", session.token}, {"refresh_token", session.refreshToken}});
    }
}

Client::~Client() { std::filesystem::remove_all(folder); }

}  // namespace quillhaven::test

// Pins the environment so results do not depend on the machine: locale, time zone, and private
// configuration folders. Widget tests find DISPLAY set by the test command.
int main(int argc, char** argv) {
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "Africa/Dar_es_Salaam", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    gchar* made = g_dir_make_tmp("quillhaven-compose-tests-XXXXXX", nullptr);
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
