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

Client::Client(const std::string& baseUrl, bool signedIn) : ClientUnderTest("/apps/mail", baseUrl) {
    if (!signedIn) return;
    const auto session = standin().signInDemo();
    signIn(session.token, session.refreshToken);
}

}  // namespace quillhaven::test

int main(int argc, char** argv) {
    const quillhaven::testing::PinnedEnvironment environment("compose-tests");
    Gio::init();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
