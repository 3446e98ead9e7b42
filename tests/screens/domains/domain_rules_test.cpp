/*
 * Pins down the rules that turn domain data into names and DNS records: normalising and validating
 * a typed name, choosing the records to show, dropping repeats, splitting MX values and building
 * the name to query. The functions are called directly, with no server, client or main loop.
 * Tables of cases carry the reason for a case or its value into the trace, so a failure says which
 * row broke.
 */
#include "ui/domains/domain_rules.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace quillhaven;
using namespace quillhaven::domains;

namespace {

DnsRecord rec(std::string type, std::string host, std::string value) {
    DnsRecord r;
    r.type = std::move(type);
    r.host = std::move(host);
    r.value = std::move(value);
    return r;
}

TEST(TypedDomainNames, AreNormalisedAndValidatedBeforeAnythingIsSent) {
    const std::string longLabel(64, 'a');
    // Grows by ten characters a round and stops at 260, so with "tz" it has 262. Each label stays
    // short, which leaves the total length as the only thing wrong.
    std::string tooLong;
    while (tooLong.size() < 254) tooLong += "abcdefghi.";
    tooLong += "tz";
    // `sent` is checked for refused names too: normalising tidies but does not repair.
    // "kahawa.tz.." loses one dot and keeps the other, which leaves an empty label and fails.
    const struct {
        const char* why;
        std::string typed;
        std::string sent;  // after normalising
        bool valid;
    } cases[] = {
        {"upper case, spaces and a closing dot", "  KilimaCoffee.CO.TZ.  ", "kilimacoffee.co.tz", true},
        {"one label", "localhost", "localhost", true},
        {"only one closing dot is dropped", "kahawa.tz..", "kahawa.tz.", false},
        {"two dots in a row", "kahawa..tz", "kahawa..tz", false},
        {"a space inside", "kilima coffee.tz", "kilima coffee.tz", false},
        {"a label starting with a hyphen", "-kahawa.tz", "-kahawa.tz", false},
        {"a label ending with a hyphen", "kahawa-.tz", "kahawa-.tz", false},
        {"a label of 64 characters", longLabel + ".tz", longLabel + ".tz", false},
        {"a label of 63 characters", longLabel.substr(1) + ".tz", longLabel.substr(1) + ".tz", true},
        {"more than 253 characters", tooLong, tooLong, false},
        {"an underscore", "kilima_coffee.tz", "kilima_coffee.tz", false},
        {"an international name goes out in its xn-- form", "Kahawa-Bora.Café", "kahawa-bora.xn--caf-dma", true},
        {"only spaces", "   ", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string sent = normaliseTypedDomain(c.typed);
        EXPECT_EQ(sent, c.sent);
        // Validation is given the normalised text, not the typed one. That is why capitals, outer
        // spaces and accented letters can pass.
        EXPECT_EQ(isValidDomain(sent), c.valid);
    }
    // The way back for display: the xn-- form is decoded, and a plain name comes through
    // unchanged.
    EXPECT_EQ(shownDomain("kahawa-bora.xn--caf-dma"), "kahawa-bora.café");
    EXPECT_EQ(shownDomain("kilimacoffee.co.tz"), "kilimacoffee.co.tz");
}

TEST(ReceivingRecords, FollowTheStoredFieldsAndAddTheTokenOnlyWhenMissing) {
    InboundDomain d;
    d.verification_token = "c4f1";
    d.mx_host = "kilima.tz";
    d.mx_value = "mx1.quillhaven.co.tz";
    d.mx_priority = 10;
    d.a_host = "mail.kilima.tz";
    d.a_value = "41.59.82.14";
    auto records = receivingRecords(d);
    // No record list is stored yet, so all three come from the single fields: the token as TXT,
    // then the MX, then the A record.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].type, "TXT");
    EXPECT_EQ(records[0].host, "@");
    EXPECT_EQ(records[0].value, "mail-verify=c4f1");
    EXPECT_EQ(records[1].value, "10 mx1.quillhaven.co.tz");
    EXPECT_EQ(records[2].type, "A");

    d.mx_priority = 0;
    // The token sits inside a longer text, and that is enough for no second TXT to be added. The
    // count stays at three: this record, the MX and the A.
    d.dns_records = std::vector<DnsRecord>{rec("TXT", "@", "token mail-verify=c4f1 inside")};
    records = receivingRecords(d);
    ASSERT_EQ(records.size(), 3u) << "the token is in a stored record already";
    EXPECT_EQ(records[1].value, "mx1.quillhaven.co.tz") << "priority 0 gives the target alone";

    // Set but empty, which is not the same as unset: dns_records is no longer used, so the token
    // is missing again and is added in its bare form.
    d.verification_records = std::vector<DnsRecord>{};
    records = receivingRecords(d);
    EXPECT_EQ(records.front().value, "mail-verify=c4f1") << "an empty first-choice list wins over dns_records";
}

TEST(SendingRecords, PairsComeInOrderAndDuplicatesAreShownOnce) {
    SendingDomain d;
    d.cname_host = "bounce.kilima.tz";
    d.cname_value = "bounce.quillhaven.co.tz";
    d.dkim_host = "qh1._domainkey.kilima.tz";
    d.dkim_value = "v=DKIM1; p=abc";
    d.spf_host = "kilima.tz";  // no value: left out
    auto pairs = pairRecords(d);
    ASSERT_EQ(pairs.size(), 2u);
    // DKIM comes first although the CNAME fields were filled in first, so the order is the
    // function's own.
    EXPECT_EQ(pairs[0].host, "qh1._domainkey.kilima.tz");
    EXPECT_EQ(pairs[1].type, "CNAME");

    // Of these four only the third is dropped, as an exact repeat of the first. The second differs
    // from it just in "txt" against "TXT" and stays.
    std::vector<DnsRecord> all = {pairs[0], rec("txt", "qh1._domainkey.kilima.tz", "v=DKIM1; p=abc"), pairs[0], pairs[1]};
    auto shown = withoutDuplicates(all);
    ASSERT_EQ(shown.size(), 3u) << "the type is compared exactly";
}

TEST(MxValues, SplitIntoPriorityAndTargetOnlyWhenTheyStartWithDigits) {
    // A priority needs digits, then white space, then a target. "10" has nothing after the digits
    // and "10mx.example" runs straight on, so both are kept whole as the target, with no priority
    // rather than zero.
    const struct {
        std::string value;
        std::optional<std::string> priority;
        std::string target;
    } cases[] = {
        {"10 mx1.quillhaven.co.tz", "10", "mx1.quillhaven.co.tz"},
        {"5\tmx2.quillhaven.co.tz", "5", "mx2.quillhaven.co.tz"},
        {"mx1.quillhaven.co.tz", std::nullopt, "mx1.quillhaven.co.tz"},
        {"10", std::nullopt, "10"},
        {"10mx.example", std::nullopt, "10mx.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const MxValue split = splitMx(c.value);
        EXPECT_EQ(split.priority, c.priority);
        EXPECT_EQ(split.target, c.target);
    }
    EXPECT_TRUE(isMx("mx"));
}

TEST(QueryNames, PutTheHostUnderItsDomainOnce) {
    // "@" stands for the domain itself, and the result is in lower case.
    EXPECT_EQ(queryName("@", "Kilima.TZ"), "kilima.tz");
    EXPECT_EQ(queryName("_dmarc", "kilima.tz"), "_dmarc.kilima.tz");
    // The host already ends in the domain, so the domain is not added again, and the closing dot
    // goes.
    EXPECT_EQ(queryName("_dmarc.kilima.tz.", "kilima.tz"), "_dmarc.kilima.tz");
    EXPECT_EQ(queryName("mail.kilima.tz", "kilima.tz"), "mail.kilima.tz");
}

}  // namespace
