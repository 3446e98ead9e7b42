#pragma once
// A fresh stand-in per test (these screens change the account) and a client signed in to it.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "client_under_test.hpp"
#include "run_loop.hpp"
#include "standin_process.hpp"

namespace quillhaven::test {

class AccountScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin = std::make_unique<quillhaven::testing::StandinProcess>();
        const auto session = standin->signInDemo();
        token = session.token;
        client = std::make_unique<quillhaven::testing::ClientUnderTest>("/apps/dashboard", standin->baseUrl());
        client->signIn(session.token, session.refreshToken);
    }
    void TearDown() override {
        client.reset();
        standin.reset();
    }

    nlohmann::json me() const { return standin->get("/api/auth/me", token).json["data"]; }
    long long serviceBalance() const {
        return standin->get("/api/billing/balance", token).json["data"]["balance_tzs"].get<long long>();
    }
    void setBalance(long long tzs) const { standin->post("/__standin/wallet", {{"balance_tzs", tzs}}); }
    // The code in the newest text message the service sent.
    std::string latestCode() const {
        const auto texts = standin->get("/__standin/text-messages").json["data"];
        if (texts.empty()) return {};
        std::smatch found;
        const std::string text = texts.back()["text"];
        return std::regex_search(text, found, std::regex("([0-9]{6})")) ? std::string(found[1]) : std::string();
    }
    // Requests to paths starting with `prefix` since the last reset.
    long long count(const std::string& prefix) const { return standin->requests(prefix)["count"].get<long long>(); }

    std::unique_ptr<quillhaven::testing::StandinProcess> standin;
    std::unique_ptr<quillhaven::testing::ClientUnderTest> client;
    std::string token;
};

}  // namespace quillhaven::test
