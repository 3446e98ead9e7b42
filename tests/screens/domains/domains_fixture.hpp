#pragma once
// What the domain tests share: one dnsmasq answering for the .test zone, one stand-in whose DNS
// checks ask it, and a client signed in as the demo account.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_under_test.hpp"
#include "dnsmasq_process.hpp"
#include "standin_process.hpp"
#include "ui/core/records.hpp"
#include "ui/domains/domain_rules.hpp"

namespace quillhaven::test {

inline quillhaven::testing::DnsmasqProcess& dns() {
    static quillhaven::testing::DnsmasqProcess process({"test"});
    return process;
}

inline quillhaven::testing::StandinProcess& domainsStandin() {
    static quillhaven::testing::StandinProcess process({"--dns-server", dns().server()});
    return process;
}

inline std::string demoToken() {
    static const std::string token = domainsStandin().signInDemo().token;
    return token;
}

struct DomainsClient : quillhaven::testing::ClientUnderTest {
    explicit DomainsClient(const std::string& route, bool signedIn = true)
        : ClientUnderTest(route, domainsStandin().baseUrl()) {
        if (signedIn) {
            const auto session = domainsStandin().signInDemo();
            signIn(session.token, session.refreshToken);
        }
    }
};

class DomainsTest : public ::testing::Test {
protected:
    void SetUp() override {
        domainsStandin().resetFaults();
        domainsStandin().resetRequests();
    }
    void TearDown() override { domainsStandin().resetFaults(); }
};

// A domain name no other test uses.
inline std::string freshDomain(const std::string& stem) {
    static int n = 0;
    return stem + "-" + std::to_string(++n) + ".test";
}

// Publishes records as a person would at their DNS provider.
inline void publishRecords(const std::string& domain, const std::vector<DnsRecord>& records) {
    std::vector<quillhaven::testing::PublishedRecord> out;
    for (const auto& r : records)
        out.push_back({domains::upperType(r.type), domains::queryName(r.host, domain), r.value});
    dns().publish(out);
}

// How many requests of this method went to paths starting with the prefix.
inline int requestCount(const std::string& method, const std::string& path) {
    int n = 0;
    const auto log = domainsStandin().requests("/api/");
    for (const auto& r : log["requests"]) {
        std::string logged = r["path"];
        if (logged.size() > 1 && logged.back() == '/') logged.pop_back();
        if (r["method"] == method && logged == path) ++n;
    }
    return n;
}

}  // namespace quillhaven::test
