#pragma once
// What the sign-in screen tests share: one stand-in service per test binary, a fresh client
// (store, router, API client) per test, and a way to run the main loop until something holds.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client_under_test.hpp"
#include "standin_process.hpp"
#include "run_loop.hpp"

namespace quillhaven::test {

// The stand-in shared by the whole binary, started on first use.
quillhaven::testing::StandinProcess& standin();


// A base address on which nothing listens.
std::string closedBaseUrl();

// One GET on the default main context (so a server in this process can answer it).
struct Fetched {
    unsigned status = 0;  // 0: no answer
    std::string body;
};
Fetched fetch(const std::string& method, const std::string& url);

// The whole client as the host wires it, on a private store file and starting at `route`.
struct Client : quillhaven::testing::ClientUnderTest {
    explicit Client(const std::string& route, const std::string& baseUrl = standin().baseUrl())
        : ClientUnderTest(route, baseUrl, "config/state.json") {}
};

// A fresh address for an account that does not exist yet.
std::string uniqueEmail();

// The requests the stand-in saw for paths starting with `prefix` since the last reset.
nlohmann::json requestsTo(const std::string& prefix);

class AuthScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin().resetRequests();
        standin().resetFaults();
    }
    void TearDown() override { standin().resetFaults(); }
};

}  // namespace quillhaven::test
