/*
 * Holds the setup and the waiting that the developers tests share. A test opens a model on a
 * route, acts on it, settles until it is no longer busy, and compares the result with what data
 * and count read straight from the service.
 */
#pragma once
// A fresh stand-in per test (these tabs change the account) and a client signed in to it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client_under_test.hpp"
#include "run_loop.hpp"
#include "standin_process.hpp"
#include "ui/developers/developers_model.hpp"

namespace quillhaven::test {

class DevelopersScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A short retry delay and a limit of two attempts keep a failing webhook from holding up a
        // test.
        standin = std::make_unique<quillhaven::testing::StandinProcess>(
            std::vector<std::string>{"--webhook-retry-ms", "100", "--webhook-attempts", "2"});
        const auto session = standin->signInDemo();
        token = session.token;
        client = std::make_unique<quillhaven::testing::ClientUnderTest>("/apps/developers", standin->baseUrl());
        client->signIn(session.token, session.refreshToken);
    }
    void TearDown() override {
        // The client goes first, while the service it talks to is still running.
        client.reset();
        standin.reset();
    }

    // A model opened on `route` with its first load done.
    std::unique_ptr<DevelopersModel> open(const std::string& route) {
        auto model = std::make_unique<DevelopersModel>(client->context);
        model->open(Route::parse(route));
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a timeout the caller still gets the model.
        EXPECT_TRUE(runUntil([&] { return !model->busy(); }));
        return model;
    }
    static void settle(DevelopersModel& model) {
        EXPECT_TRUE(runUntil([&] { return !model.busy(); }));
    }

    nlohmann::json data(const std::string& path) const { return standin->get(path, token).json["data"]; }
    long long count(const std::string& prefix) const { return standin->requests(prefix)["count"].get<long long>(); }

    std::unique_ptr<quillhaven::testing::StandinProcess> standin;
    std::unique_ptr<quillhaven::testing::ClientUnderTest> client;
    std::string token;
};

}  // namespace quillhaven::test
