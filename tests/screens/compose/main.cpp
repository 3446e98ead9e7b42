#include <giomm/init.h>
#include <glib.h>
#include <gtest/gtest.h>

#include "test_environment.hpp"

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

int main(int argc, char** argv) {
    const quillhaven::testing::PinnedEnvironment environment("compose-tests");
    Gio::init();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
