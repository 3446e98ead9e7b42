// The loopback test controls: injected faults, the request log and token expiry.
#include "standin_process.hpp"

#include <gtest/gtest.h>

#include <memory>

using quillhaven::testing::StandinProcess;
using Json = nlohmann::json;

namespace {

class ControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin = std::make_unique<StandinProcess>(); }
    static void TearDownTestSuite() { standin.reset(); }
    void SetUp() override {
        standin->resetFaults();
        standin->resetRequests();
    }
    static inline std::unique_ptr<StandinProcess> standin;
};

TEST_F(ControlsTest, EachFaultModeAnswersTheNextRequestThenStops) {
    struct Case {
        Json fault;
        unsigned status;  // 0: the connection closes without an answer
        bool jsonBody;
        bool envelope;
    };
    const Case cases[] = {
        {{{"mode", "status"}, {"status", 503}}, 503, true, true},
        {{{"mode", "status"}, {"status", 401}, {"code", "UNAUTHORIZED"}, {"message", "Token expired."}}, 401, true, true},
        {{{"mode", "html"}}, 502, false, false},
        {{{"mode", "invalid_json"}}, 200, false, false},
        {{{"mode", "drop"}}, 0, false, false},
        {{{"mode", "delay"}, {"delay_ms", 50}}, 200, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        Json fault = c.fault;
        fault["path_prefix"] = "/api/health";
        standin->addFault(fault);
        const auto hit = standin->get("/api/health");
        EXPECT_EQ(hit.status, c.status);
        EXPECT_EQ(!hit.json.is_null(), c.jsonBody);
        if (c.status == 0) {
            EXPECT_FALSE(hit.error.empty());
        }
        if (c.envelope && c.status != 200) {
            EXPECT_EQ(hit.json["success"], false);
            const std::string expected = c.fault.value("message", "The service is temporarily unavailable.");
            EXPECT_EQ(hit.json["errors"][0]["message"], expected);
            if (c.fault.contains("code")) {
                EXPECT_EQ(hit.json["errors"][0]["code"], c.fault["code"]);
            }
        }
        if (c.status == 502) {
            EXPECT_NE(hit.contentType.find("text/html"), std::string::npos);
        }
        const auto after = standin->get("/api/health");
        EXPECT_EQ(after.status, 200u);
        EXPECT_TRUE(after.ok());
    }
}

TEST_F(ControlsTest, FaultsRespectCountPathAndMethod) {
    standin->addFault({{"path_prefix", "/api/auth/"}, {"method", "POST"}, {"count", 2}, {"status", 500}});
    EXPECT_EQ(standin->get("/api/health").status, 200u);
    EXPECT_EQ(standin->get("/api/auth/me").status, 401u);  // a GET: not this fault's method
    const Json login = {{"identifier", StandinProcess::demoEmail()}, {"password", StandinProcess::demoPassword()}};
    EXPECT_EQ(standin->post("/api/auth/login", login).status, 500u);
    EXPECT_EQ(standin->post("/api/auth/login", login).status, 500u);
    EXPECT_EQ(standin->post("/api/auth/login", login).status, 200u);

    standin->addFault({{"count", -1}, {"status", 503}});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(standin->get("/api/health").status, 503u);
    standin->resetFaults();
    EXPECT_EQ(standin->get("/api/health").status, 200u);
}

TEST_F(ControlsTest, FaultRequestsAreValidated) {
    const Json invalid[] = {
        {{"mode", "explode"}},
        {{"count", 0}},
        {{"count", "three"}},
        {{"status", 42}},
        {{"path_prefix", "/__standin/faults"}},
    };
    for (const auto& fault : invalid) {
        const auto answer = standin->post("/__standin/faults", fault);
        EXPECT_EQ(answer.status, 400u) << fault.dump();
    }
    EXPECT_EQ(standin->request("POST", "/__standin/faults", "{nope", "application/json").status, 400u);
    EXPECT_EQ(standin->get("/__standin/faults").json["data"].size(), 0u);
}

TEST_F(ControlsTest, RequestLogCountsConcurrentRequestsWithoutTokens) {
    const std::string token = standin->signInDemo().token;
    standin->resetRequests();
    standin->addFault({{"path_prefix", "/api/inbound/addresses"}, {"mode", "delay"}, {"delay_ms", 1000}, {"count", 8}});

    const std::vector<std::string> paths(8, "/api/inbound/addresses?probe=1");
    for (const auto& answer : standin->getAll(paths, token)) EXPECT_TRUE(answer.ok());
    EXPECT_EQ(standin->get("/api/inbound/domains").status, 401u);

    const Json log = standin->requests("/api/inbound/addresses");
    EXPECT_EQ(log["count"], 8);
    EXPECT_EQ(log["max_in_flight"], 8);
    EXPECT_EQ(log["in_flight"], 0);
    for (const auto& entry : log["requests"]) {
        EXPECT_EQ(entry["method"], "GET");
        EXPECT_EQ(entry["query"], "probe=1");
        EXPECT_EQ(entry["authorization"], true);
        EXPECT_EQ(entry["status"], 200);
    }
    EXPECT_EQ(standin->requests("/api/")["count"], 9);
    EXPECT_EQ(standin->requests("/api/")["requests"].dump().find(token), std::string::npos);

    // Requests that ran one after another never overlap.
    standin->resetRequests();
    standin->get("/api/health");
    standin->get("/api/health");
    EXPECT_EQ(standin->requests("/api/health")["max_in_flight"], 1);
}

TEST_F(ControlsTest, ExpiringTokensKeepsRefreshTokensUsable) {
    const auto session = standin->signInDemo();
    const auto expired = standin->post("/__standin/expire-tokens");
    ASSERT_TRUE(expired.ok());
    EXPECT_GE(expired.json["data"]["expired"].get<int>(), 1);
    EXPECT_EQ(standin->get("/api/auth/me", session.token).status, 401u);
    EXPECT_TRUE(standin->post("/api/auth/refresh", {{"refresh_token", session.refreshToken}}).ok());
}

}  // namespace
