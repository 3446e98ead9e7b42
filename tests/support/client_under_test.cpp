/*
 * Wires the client's parts together over one store file in a temporary folder, deletes that folder
 * at the end, and can store a session so that a test begins signed in.
 */
#include "client_under_test.hpp"

#include "run_loop.hpp"

#include <glib.h>

#include <filesystem>
#include <stdexcept>

namespace quillhaven::testing {

ClientUnderTest::ClientUnderTest(const std::string& route, const std::string& baseUrl, const std::string& storeFile)
    : folder(test::temporaryFolder()),
      store(folder + "/" + storeFile),
      router(route),
      api(baseUrl, store, &router),
      preferences(store),
      context{api, router, store, events, preferences, nullptr, nullptr} {}

ClientUnderTest::~ClientUnderTest() { std::filesystem::remove_all(folder); }

void ClientUnderTest::signIn(const std::string& token, const std::string& refreshToken) {
    nlohmann::json session{{"token", token}};
    // Left out when empty, so the session then has no such key.
    if (!refreshToken.empty()) session["refresh_token"] = refreshToken;
    api.storeSession(session);
}

}  // namespace quillhaven::testing
