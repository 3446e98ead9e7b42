#pragma once
// What the Sent mail and Bulk send tests share: one stand-in for both, and a client wired as the
// host wires it, signed in as the demo account unless told otherwise.

#include <gtest/gtest.h>

#include <string>

#include "client_under_test.hpp"
#include "standin_process.hpp"

namespace quillhaven::test {

quillhaven::testing::StandinProcess& sendingStandin();

struct SendingClient : quillhaven::testing::ClientUnderTest {
    explicit SendingClient(const std::string& route, bool signedIn = true,
                           const std::string& baseUrl = sendingStandin().baseUrl())
        : ClientUnderTest(route, baseUrl) {
        if (signedIn) {
            const auto session = sendingStandin().signInDemo();
            signIn(session.token, session.refreshToken);
        }
    }
};

class SendingTest : public ::testing::Test {
protected:
    void SetUp() override {
        sendingStandin().resetFaults();
        sendingStandin().resetRequests();
    }
    void TearDown() override { sendingStandin().resetFaults(); }
};

// The demo account's token, for asking the service what it stored.
inline std::string sendingToken() {
    static const std::string token = sendingStandin().signInDemo().token;
    return token;
}

}  // namespace quillhaven::test
