#pragma once
// A stand-in whose temporary inboxes live for a few seconds, and a client signed in to it.

#include <memory>
#include <string>

#include "client_under_test.hpp"
#include "standin_process.hpp"

namespace quillhaven::test {

struct TempoStandin {
    explicit TempoStandin(int ttlSeconds)
        : process(std::vector<std::string>{"--tempo-ttl", std::to_string(ttlSeconds)}), session(process.signInDemo()) {}
    quillhaven::testing::StandinProcess process;
    quillhaven::testing::DemoSession session;

    // Requests to a path (exactly, query aside) since the log was last reset.
    int requestsTo(const std::string& method, const std::string& path) const {
        int n = 0;
        const nlohmann::json log = process.requests("/api/");
        for (const auto& r : log["requests"])
            if (r["method"] == method && r["path"] == path) ++n;
        return n;
    }
};

struct TempoClient : quillhaven::testing::ClientUnderTest {
    TempoClient(const TempoStandin& standin, const std::string& route, bool signedIn = true)
        : ClientUnderTest(route, standin.process.baseUrl()) {
        if (signedIn) signIn(standin.session.token, standin.session.refreshToken);
    }
};

inline std::string messagesPath(const std::string& mailboxId) {
    return "/api/tempo/mailboxes/" + mailboxId + "/messages";
}

}  // namespace quillhaven::test
