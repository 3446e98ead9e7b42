/*
 * Checks DNS lookups against a running DNS server, and then the comparison of a domain's wanted
 * records with what that server publishes. The suite publishes its names under lookup.test once,
 * and the tests only read them. lookUp() joins the coroutine to the plain test code: it spawns
 * ask(), runs the loop until the answer is filled in and returns it. A server that never replies
 * covers the time-out and a lookup dropped half way. A watchedSources() of zero shows that a
 * finished query has left nothing on the loop.
 */
#include "ui/core/dns_lookup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "domains_fixture.hpp"
#include "run_loop.hpp"
#include "ui/domains/record_lookups.hpp"

using namespace quillhaven;
using test::dns;
using test::runUntil;

namespace {

// Type and name are taken by value, so the coroutine keeps its own copies while it is suspended.
// The lookup and `out` are only referred to and must outlive the task.
Task<void> ask(DnsLookup& lookup, std::string type, std::string name, std::optional<DnsAnswer>* out) {
    *out = co_await lookup.lookup(std::move(type), std::move(name));
}

DnsAnswer lookUp(DnsLookup& lookup, const std::string& type, const std::string& name) {
    // Declared before the scope, so it is destroyed after it: the task writes through this
    // address.
    std::optional<DnsAnswer> answer;
    TaskScope scope;
    scope.spawn(ask(lookup, type, name, &answer));
    EXPECT_TRUE(runUntil([&] { return answer.has_value(); }, 15000));
    // Without an answer in time the expectation above fails, and the caller still gets a default
    // answer to compare.
    return answer.value_or(DnsAnswer());
}

DnsRecord rec(std::string type, std::string host, std::string value) {
    DnsRecord r;
    r.type = std::move(type);
    r.host = std::move(host);
    r.value = std::move(value);
    return r;
}

class DnsLookupTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so the tests must not depend on changing
    // these records.
    static void SetUpTestSuite() {
        // 18 characters and 400 more make 418. One TXT string holds at most 255, so this value
        // needs two.
        const std::string longKey = "v=DKIM1; k=rsa; p=" + std::string(400, 'K');
        // More than a UDP answer holds: the server sets the truncation bit and the answer comes
        // again over TCP.
        std::vector<quillhaven::testing::PublishedRecord> many;
        // Each value is 98 or 99 characters, 1,178 in all before any record headers, well past the
        // 512 octets of a plain UDP answer.
        for (int i = 0; i < 12; ++i) many.push_back({"TXT", "big.lookup.test", "entry-" + std::to_string(i) + "-" + std::string(90, 'x')});
        dns().publish(many);
        dns().publish({
            {"TXT", "lookup.test", "v=spf1 include:_spf.mbeya-mail.tz include:spf.quillhaven.co.tz -all"},
            {"TXT", "lookup.test", "mail-verify=abc123"},
            {"TXT", "qh1._domainkey.lookup.test", longKey},
            {"MX", "lookup.test", "10 mx1.quillhaven.co.tz"},
            {"A", "mail.lookup.test", "41.59.82.14"},
            {"CNAME", "bounce.lookup.test", "bounce.quillhaven.co.tz"},
        });
    }
};

TEST_F(DnsLookupTest, ReadsEachKindOfRecordFromARealServer) {
    DnsLookup lookup(dns().server());
    const DnsAnswer txt = lookUp(lookup, "TXT", "lookup.test");
    ASSERT_EQ(txt.status, DnsAnswer::Status::Ok);
    EXPECT_EQ(txt.values.size(), 2u);

    // A value longer than one TXT string arrives in parts and is read joined.
    const DnsAnswer dkim = lookUp(lookup, "TXT", "qh1._domainkey.lookup.test");
    ASSERT_EQ(dkim.values.size(), 1u);
    EXPECT_EQ(dkim.values[0], "v=DKIM1; k=rsa; p=" + std::string(400, 'K'));

    EXPECT_EQ(lookUp(lookup, "MX", "lookup.test").values, std::vector<std::string>{"10 mx1.quillhaven.co.tz"});
    // DNS names ignore case and a closing dot only marks the root, so this spelling must find the
    // record published as mail.lookup.test.
    EXPECT_EQ(lookUp(lookup, "A", "MAIL.lookup.test.").values, std::vector<std::string>{"41.59.82.14"});
    EXPECT_EQ(lookUp(lookup, "CNAME", "bounce.lookup.test").values, std::vector<std::string>{"bounce.quillhaven.co.tz"});
    EXPECT_EQ(lookup.watchedSources(), 0u) << "nothing is watched at rest";
}

TEST_F(DnsLookupTest, ATruncatedAnswerIsFetchedWholeOverTcp) {
    DnsLookup lookup(dns().server());
    const DnsAnswer big = lookUp(lookup, "TXT", "big.lookup.test");
    ASSERT_EQ(big.status, DnsAnswer::Status::Ok);
    EXPECT_EQ(big.values.size(), 12u);
    EXPECT_EQ(lookup.watchedSources(), 0u);
}

TEST_F(DnsLookupTest, AnUnknownNameIsNotFoundAndASilentServerTimesOut) {
    DnsLookup lookup(dns().server());
    EXPECT_EQ(lookUp(lookup, "TXT", "nobody-here.lookup.test").status, DnsAnswer::Status::NotFound) << "NXDOMAIN";
    // This name exists but holds only an A record, so the server's reply differs from the one for
    // an unknown name. Both must end as NotFound.
    EXPECT_EQ(lookUp(lookup, "MX", "mail.lookup.test").status, DnsAnswer::Status::NotFound) << "no data of that type";

    // The short limit keeps the test quick. Silence gives Failed, not NotFound, since it says
    // nothing about whether the record exists.
    DnsLookup silent(dns().silentServer(), std::chrono::milliseconds(400));
    const DnsAnswer answer = lookUp(silent, "TXT", "lookup.test");
    EXPECT_EQ(answer.status, DnsAnswer::Status::Failed);
    EXPECT_EQ(silent.watchedSources(), 0u) << "the time-out leaves nothing behind";
}

TEST_F(DnsLookupTest, ALookerDestroyedMidQueryWakesNobody) {
    auto silent = std::make_unique<DnsLookup>(dns().silentServer(), std::chrono::milliseconds(2000));
    std::optional<DnsAnswer> answer;
    {
        // The order matters: the scope goes first with the query still waiting, then the lookup,
        // and then the loop runs once more to give a late callback its chance. `answer` outlives
        // both, so a stray write would be seen.
        TaskScope scope;
        scope.spawn(ask(*silent, "TXT", "lookup.test", &answer));
        test::runFor(50);
    }
    silent.reset();
    test::runFor(50);
    EXPECT_FALSE(answer.has_value());
}

TEST_F(DnsLookupTest, RecordsAreComparedWithWhatDnsHolds) {
    domains::RecordLookups lookups(dns().server());
    const std::vector<DnsRecord> records = {
        rec("TXT", "@", "mail-verify=abc123"),
        rec("TXT", "@", "mail-verify=other"),
        rec("MX", "lookup.test", "10 mx1.quillhaven.co.tz"),
        rec("MX", "lookup.test", "20 mx1.quillhaven.co.tz"),
        rec("MX", "lookup.test", "mx1.quillhaven.co.tz"),
        rec("a", "mail", "41.59.82.14"),
        rec("CNAME", "bounce", "bounce.quillhaven.co.tz."),
        rec("TXT", "_dmarc", "v=DMARC1; p=none"),
        rec("TXT", "@", "v=spf1 include:spf.quillhaven.co.tz ~all"),
        rec("TXT", "@", "v=spf1 include:spf.elsewhere.tz ~all"),
        rec("TXT", "qh1._domainkey", "v=DKIM1; k=rsa; p=" + std::string(400, 'K')),
    };
    lookups.lookUp("lookup.test", records);
    // Busy straight after the call, before the loop has run, so waiting for it to clear cannot end
    // too early.
    EXPECT_TRUE(lookups.busy());
    ASSERT_TRUE(runUntil([&] { return !lookups.busy(); }, 15000));
    using P = domains::Published;
    // In step with `records`: a new record needs its result at the same index, as the loop below
    // is bounded by `records` alone. An MX with priority 20 differs from the published 10, while
    // one without a priority matches on its target. The first SPF record is found although the
    // published one has a further include and ends in -all, not ~all; the second names an include
    // that is not there.
    const P expected[] = {P::Found, P::Different, P::Found,    P::Different, P::Found, P::Found,
                          P::Found, P::NotFound,  P::Found /* merged SPF */, P::Different, P::Found};
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i].type + " " + records[i].host + " " + records[i].value);
        EXPECT_EQ(lookups.state("lookup.test", records[i]), expected[i]);
    }
    EXPECT_EQ(lookups.watchedSources(), 0u);
    EXPECT_STREQ(domains::publishedText(domains::Published::Failed), "Lookup failed");
}

}  // namespace
