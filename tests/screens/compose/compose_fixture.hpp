#pragma once
// What the compose and templates tests share: one stand-in per binary, and a client wired as the
// host wires it, signed in as the demo account unless asked otherwise.

#include <gtest/gtest.h>

#include <string>

#include "client_under_test.hpp"
#include "display_ready.hpp"
#include "fake_server.hpp"
#include "standin_process.hpp"

namespace quillhaven::test {

quillhaven::testing::StandinProcess& standin();

// The client as the host wires it on the Inbox, signed in as the demo account unless told.
struct Client : quillhaven::testing::ClientUnderTest {
    explicit Client(const std::string& baseUrl = standin().baseUrl(), bool signedIn = true);
};

// The demo account's token, for checking what the service stored.
inline std::string demoToken() {
    static const std::string token = standin().signInDemo().token;
    return token;
}

}  // namespace quillhaven::test

