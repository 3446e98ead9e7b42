/*
 * Feeds JSON as the service might send it into the record types and checks what the rest of the
 * program sees. Reading is tolerant: a field that is absent, null or of the wrong type gives a
 * default, and unusable list items are dropped. On top of the plain fields the tests fix the
 * derived answers, such as whether something is verified, which full address is shown, which DNS
 * records to publish and which senders are offered. Notification previews, time wording and time
 * stamp parsing are tested here too, with fixed times in place of the clock.
 */
#include "ui/core/records.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "quillhaven/settings.hpp"
#include "ui/core/messages.hpp"
#include "ui/core/outbound.hpp"

using namespace quillhaven;
using nlohmann::json;

namespace {

// Whatever shape a record arrives in, reading it never throws and leaves sane defaults.
TEST(Records, ReadingToleratesMissingNullExtraAndMistypedFields) {
    // Goes from records that are not objects at all, through null fields, to fields of the wrong
    // type. A wrong type is not converted: the text "yes" does not make is_read true, and an id of
    // "x" reads as 0. The attachments list [1,"a",null] comes out empty because none of its items
    // is an object.
    for (const char* text : {"null", "[]", "\"text\"", "42", "{}",
                             R"({"id":null,"name":null,"domain_id":"","verification_records":null,"attachments":null})",
                             R"({"id":"x","name":7,"email":[],"domain_id":{},"dns_records":"none","label":false,
                                 "verification_record":"TXT","attachments":[1,"a",null],"is_read":"yes","size":"big"})",
                             R"({"unexpected":{"deep":[1,2,3]},"status":{"verified":true}})"}) {
        SCOPED_TRACE(text);
        const json j = json::parse(text);
        const CurrentUser user = CurrentUser::fromJson(j);
        EXPECT_EQ(user.id, 0);
        EXPECT_FALSE(user.name);
        EXPECT_FALSE(user.emailVerified());
        const InboundDomain domain = InboundDomain::fromJson(j);
        EXPECT_TRUE(domain.recordsToPublish().empty());
        EXPECT_FALSE(domain.isVerified());
        const InboundAddress address = InboundAddress::fromJson(j);
        EXPECT_FALSE(address.domain_id);
        EXPECT_EQ(pickerLabel(address), "");
        EXPECT_TRUE(SendingDomain::fromJson(j).dns_records.empty());
        EXPECT_FALSE(SendingDomain::fromJson(j).isVerified());
        EXPECT_EQ(Sender::fromJson(j).domain_id, 0);
        const InboundMessage message = InboundMessage::fromJson(j);
        EXPECT_TRUE(message.attachments.empty());
        EXPECT_FALSE(message.is_read);
        EXPECT_EQ(message.displaySubject(), "(No subject)");
    }
}

TEST(Records, ListsOfAnythingButAListAreEmpty) {
    EXPECT_TRUE(listOf<InboundAddress>(json()).empty());
    EXPECT_TRUE(listOf<InboundAddress>(json::object({{"id", 1}})).empty());
    // Items that are not objects are skipped and not turned into blank records, so five items give
    // two. A lone object in place of a list, as in the check above, is not treated as a list of
    // one.
    const auto list = listOf<InboundAddress>(json::parse(R"([{"id":1},null,3,"x",{"id":2}])"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[1].id, 2);
}

TEST(Records, ReadsTheServiceShapes) {
    const auto user = CurrentUser::fromJson(json::parse(
        R"({"id":12,"name":"Amina Mwakyusa","email":"amina@kilima.co.tz","phone_number":"+255712000000",
            "email_verified_at":"2025-01-02T03:04:05Z","phone_verified_at":null,"company_name":"Kilima"})"));
    EXPECT_EQ(user.id, 12);
    EXPECT_EQ(user.name.value_or(""), "Amina Mwakyusa");
    EXPECT_EQ(user.phone_number.value_or(""), "+255712000000");
    EXPECT_EQ(user.company_name.value_or(""), "Kilima");

    const auto sender = Sender::fromJson(json::parse(R"({"id":31,"local_part":"Sales","domain":"kilima.co.tz","domain_id":4})"));
    // Sender ids arrive as numbers or as text such as "a7f3". Holding both as text lets callers
    // compare them in one way.
    EXPECT_EQ(sender.id, "31");  // kept as text
    EXPECT_EQ(fullAddress(sender), "Sales@kilima.co.tz");
    EXPECT_EQ(Sender::fromJson(json::parse(R"({"id":"a7f3"})")).id, "a7f3");

    const auto message = InboundMessage::fromJson(json::parse(
        R"({"id":9,"from_addr":"a@b.tz","subject":"Hi","text_body":null,"html_body":"<p>x</p>","received_at":"2025-03-01T10:00:00Z",
            "is_read":true,"attachments":[{"filename":"a.pdf","content_type":"","size":500,"data_base64":"AAAA"}]})"));
    EXPECT_EQ(message.id, 9);
    EXPECT_FALSE(message.text_body);
    EXPECT_EQ(message.html_body.value_or(""), "<p>x</p>");
    EXPECT_TRUE(message.is_read);
    ASSERT_EQ(message.attachments.size(), 1u);
    EXPECT_EQ(message.attachments[0].size, 500);
    // The service sent an empty content type; the generic binary type stands in for it.
    EXPECT_EQ(message.attachments[0].effectiveContentType(), "application/octet-stream");
}

TEST(Records, ContactIsVerifiedOnlyWithANonEmptyTime) {
    struct Case {
        const char* json;
        bool email, phone;
    };
    // The two contacts are judged separately. Any non-empty value counts as a time, be it a number
    // or a bare date, because only its presence matters here and it is not parsed.
    for (const Case c : {
             Case{R"({})", false, false},
             Case{R"({"email_verified_at":null,"phone_verified_at":null})", false, false},
             Case{R"({"email_verified_at":"","phone_verified_at":""})", false, false},
             Case{R"({"email_verified_at":"2025-01-02T03:04:05Z"})", true, false},
             Case{R"({"phone_verified_at":"2025-01-02T03:04:05Z"})", false, true},
             Case{R"({"email_verified_at":1735787045,"phone_verified_at":"2025-01-02"})", true, true},
         }) {
        const auto user = CurrentUser::fromJson(json::parse(c.json));
        EXPECT_EQ(user.emailVerified(), c.email) << c.json;
        EXPECT_EQ(user.phoneVerified(), c.phone) << c.json;
    }
    EXPECT_TRUE(InboundDomain::fromJson(json::parse(R"({"verified_at":"2025-01-02T03:04:05Z"})")).isVerified());
    EXPECT_FALSE(InboundDomain::fromJson(json::parse(R"({"verified_at":""})")).isVerified());
    // The status is compared exactly, so a different letter case does not count as verified.
    EXPECT_FALSE(SendingDomain::fromJson(json::parse(R"({"status":"Verified"})")).isVerified());
    EXPECT_TRUE(SendingDomain::fromJson(json::parse(R"({"status":"verified"})")).isVerified());
}

TEST(Records, FullAddressFallsBackToTheDefaultMailDomain) {
    const auto domains = listOf<InboundDomain>(json::parse(R"([{"id":3,"domain":"kilima.co.tz"},{"id":4,"domain":"mail.kilima.co.tz"}])"));
    // Taken from the settings so that the expected addresses follow a change of the default there.
    const std::string fallback = settings::kDefaultMailDomain;
    struct Case {
        const char* address;
        std::string full;
        const char* picker;
    };
    // A domain id matches whether it comes as the number 4 or the text "3". Null, empty text and
    // an id that is not in the list (99) all lead to the default domain. The picker shows the
    // label when there is one and the local part otherwise.
    for (const Case& c : {
             Case{R"({"local_part":"sales","domain_id":4,"label":"Sales desk"})", "sales@mail.kilima.co.tz", "Sales desk"},
             Case{R"({"local_part":"sales","domain_id":"3"})", "sales@kilima.co.tz", "sales"},
             Case{R"({"local_part":"sales","domain_id":null,"label":""})", "sales@" + fallback, "sales"},
             Case{R"({"local_part":"sales","domain_id":""})", "sales@" + fallback, "sales"},
             Case{R"({"local_part":"sales","domain_id":99,"label":"Old"})", "sales@" + fallback, "Old"},
         }) {
        const auto address = InboundAddress::fromJson(json::parse(c.address));
        EXPECT_EQ(fullAddress(address, domains), c.full) << c.address;
        EXPECT_EQ(pickerLabel(address), c.picker) << c.address;
    }
}

TEST(Records, RecordsToPublishFollowTheFallbackOrder) {
    struct Case {
        const char* domain;
        std::vector<std::string> hosts;
    };
    // The order is verification_records, dns_records, then the single verification_record. A list
    // that is present ends the search even when it is empty, so the second case publishes nothing
    // although dns_records holds "b"; only null or an absent field moves on to the next source.
    for (const Case& c : {
             Case{R"({"verification_records":[{"host":"a"}],"dns_records":[{"host":"b"}],"verification_record":{"host":"c"}})", {"a"}},
             Case{R"({"verification_records":[],"dns_records":[{"host":"b"}]})", {}},
             Case{R"({"verification_records":null,"dns_records":[{"host":"b"},{"host":"b2"}],"verification_record":{"host":"c"}})", {"b", "b2"}},
             Case{R"({"verification_record":{"type":"TXT","host":"c","value":"mail-verify=t"}})", {"c"}},
             Case{R"({"verification_record":null})", {}},
         }) {
        std::vector<std::string> hosts;
        for (const auto& r : InboundDomain::fromJson(json::parse(c.domain)).recordsToPublish()) hosts.push_back(r.host);
        EXPECT_EQ(hosts, c.hosts) << c.domain;
    }
}

TEST(Records, OnlySendersOnVerifiedDomainsAreOffered) {
    const auto domains = listOf<SendingDomain>(
        json::parse(R"([{"id":1,"status":"verified"},{"id":2,"status":"pending"},{"id":3,"status":"failed"}])"));
    const auto senders = listOf<Sender>(json::parse(
        R"([{"id":"s1","domain_id":2},{"id":"s2","domain_id":1},{"id":"s3","domain_id":9},{"id":"s4","domain_id":1},{"id":"s5"}])"));
    std::vector<std::string> offered;
    // s1 is on a pending domain, s3 on one that is not listed, and s5 has no domain at all. s2 and
    // s4 remain, in the order of the senders' list.
    for (const auto& s : offeredSenders(senders, domains)) offered.push_back(s.id);
    EXPECT_EQ(offered, (std::vector<std::string>{"s2", "s4"}));
}

TEST(Records, DomainNamesCompareTrimmedAndWithoutCase) {
    EXPECT_TRUE(sameDomain("  Kilima.CO.tz\t", "kilima.co.tz"));
    // Trimming turns both sides into empty text, and two empty names count as the same. Only the
    // ends are trimmed: the space inside "kil ima" below still makes a difference.
    EXPECT_TRUE(sameDomain("", " "));
    EXPECT_FALSE(sameDomain("kilima.co.tz", "kilima.co"));
    EXPECT_FALSE(sameDomain("kil ima.co.tz", "kilima.co.tz"));
    EXPECT_EQ(normaliseDomain(" \n "), "");
}

TEST(Messages, NotificationPreviewIsOneLineOfText) {
    struct Case {
        const char* message;
        const char* preview;
    };
    // Tags turn into spaces, then each run of white space shrinks to one space and the ends are
    // trimmed. In "a < b and c > d" everything from "<" to ">" is taken for a tag, leaving "a d",
    // whereas a "<" that is not closed stays as text. When nothing remains, as with "<p> </p>",
    // the preview names the receiving address instead.
    for (const Case c : {
             Case{R"({"text_body":"  Hello\n\n  there\t friend  ","html_body":"<p>ignored</p>"})", "Hello there friend"},
             Case{R"({"text_body":"","html_body":"<html><body><p>Dear&nbsp;Amina,</p><br/><b>Pay</b>now</body></html>"})",
                  "Dear&nbsp;Amina, Pay now"},
             Case{R"({"text_body":null,"html_body":"a < b and c > d"})", "a d"},
             Case{R"({"text_body":"x <unclosed"})", "x <unclosed"},
             Case{R"({"text_body":"<p> </p>"})", "Received at box@kilima.co.tz"},
             Case{R"({})", "Received at box@kilima.co.tz"},
         })
        EXPECT_EQ(notificationPreview(InboundMessage::fromJson(json::parse(c.message)), "box@kilima.co.tz"), c.preview)
            << c.message;

    // A 30 MB body gives a short preview that still ends on a whole character.
    const std::string huge(30u << 20, 'a');
    const std::string preview =
        notificationPreview(InboundMessage::fromJson(json{{"text_body", "\xc3\xa9" + huge}}), "box@kilima.co.tz");
    // The bound is in bytes, whatever the exact cut inside the function may be.
    EXPECT_LE(preview.size(), 1024u);
    // The explicit length makes the check cover the last byte, so a character cut in half at the
    // end would be rejected.
    EXPECT_TRUE(g_utf8_validate(preview.data(), static_cast<gssize>(preview.size()), nullptr));
}

TEST(Messages, TimeAgoInWords) {
    using namespace std::chrono;
    const auto now = *parseTimestamp("2025-06-15T12:00:00Z");
    struct Case {
        seconds ago;
        const char* words;
    };
    // The pairs sit on either side of the points where the wording changes: 44 minutes are still
    // minutes, while 45 become "about 1 hour". Values are rounded to the nearest unit, so 90
    // minutes (1.5 hours) give 2 hours and 42 hours (1.75 days) give 2 days. Beyond a year the
    // wording carries the remainder: 600 days is "over 1 year", 700 is "almost 2 years".
    for (const Case c : {
             Case{seconds(0), "less than a minute ago"},      Case{seconds(29), "less than a minute ago"},
             Case{seconds(31), "1 minute ago"},               Case{minutes(5), "5 minutes ago"},
             Case{minutes(44), "44 minutes ago"},             Case{minutes(45), "about 1 hour ago"},
             Case{minutes(90), "about 2 hours ago"},          Case{hours(23), "about 23 hours ago"},
             Case{hours(24), "1 day ago"},                    Case{hours(42), "2 days ago"},
             Case{days(29), "29 days ago"},                   Case{days(30), "about 1 month ago"},
             Case{days(75), "3 months ago"},                  Case{days(400), "about 1 year ago"},
             Case{days(600), "over 1 year ago"},              Case{days(700), "almost 2 years ago"},
             Case{-minutes(5), "in 5 minutes"},
         })
        EXPECT_EQ(timeAgoInWords(now - c.ago, now), c.words) << c.ago.count();
}

TEST(Messages, TimestampsReadWithTheirZone) {
    // Noon at +03:00 is 09:00 UTC. Two empty results would also compare equal, but the next check
    // calls value() on the same UTC text, which throws unless it was read.
    EXPECT_EQ(parseTimestamp("2025-03-01T12:00:00+03:00"), parseTimestamp("2025-03-01T09:00:00Z"));
    EXPECT_EQ(parseTimestamp("2025-03-01T09:00:00.250Z").value() - parseTimestamp("2025-03-01T09:00:00Z").value(),
              std::chrono::milliseconds(250));
    EXPECT_FALSE(parseTimestamp(""));
    EXPECT_FALSE(parseTimestamp("yesterday"));
}

// A bidirectional control in a text from the service would reorder what is drawn after it: a
// sender "Eve <\u202Etset.exo>" reads as "Eve <oxe.test>", a file "invoice\u202Efdp.exe" as
// "invoiceexe.pdf". Every shown field arrives without them; right-to-left letters are untouched.
TEST(Records, ShownTextsArriveWithoutBidirectionalControls) {
    // The embedding and override controls U+202A to U+202E and the isolates U+2066 to U+2069.
    const char* controls[] = {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E",
                              "\u2066", "\u2067", "\u2068", "\u2069"};
    // Pairs a reader with the JSON key it depends on, so that each check can build a record
    // holding just that field. A new text field that is shown to the user needs a row here to be
    // covered.
    struct Field {
        const char* name;
        std::function<std::string(const json&)> read;
        const char* key;
    };
    const std::vector<Field> fields = {
        {"user name", [](const json& j) { return CurrentUser::fromJson(j).name.value_or(""); }, "name"},
        {"user company", [](const json& j) { return CurrentUser::fromJson(j).company_name.value_or(""); }, "company_name"},
        {"address local part", [](const json& j) { return InboundAddress::fromJson(j).local_part; }, "local_part"},
        {"address label", [](const json& j) { return InboundAddress::fromJson(j).label; }, "label"},
        {"receiving domain", [](const json& j) { return InboundDomain::fromJson(j).domain; }, "domain"},
        {"sending domain DKIM value", [](const json& j) { return SendingDomain::fromJson(j).dkim_value; }, "dkim_value"},
        {"DNS record value", [](const json& j) { return DnsRecord::fromJson(j).value; }, "value"},
        {"DNS record host", [](const json& j) { return DnsRecord::fromJson(j).host; }, "host"},
        {"sender domain", [](const json& j) { return Sender::fromJson(j).domain; }, "domain"},
        {"message sender", [](const json& j) { return InboundMessage::fromJson(j).from_addr; }, "from_addr"},
        {"message subject", [](const json& j) { return InboundMessage::fromJson(j).subject; }, "subject"},
        {"attachment file name", [](const json& j) { return MessageAttachment::fromJson(j).filename; }, "filename"},
        {"template name", [](const json& j) { return Template::fromJson(j).name; }, "name"},
        {"template subject", [](const json& j) { return Template::fromJson(j).subject; }, "subject"},
    };
    for (const Field& field : fields) {
        for (const char* control : controls) {
            // The control is invisible in a failure report, so its code point is printed as a
            // decimal number: U+202E appears as 8238.
            SCOPED_TRACE(std::string(field.name) + " / control " + std::to_string(g_utf8_get_char(control)));
            // The control stands in the middle and again at the end, so removing only the first
            // one, or only those at the edges, would fail. The double braces make a JSON object
            // with one key.
            const json j = {{field.key, std::string("invoice") + control + "fdp.exe" + control}};
            EXPECT_EQ(field.read(j), "invoicefdp.exe") << field.name;
        }
        // Arabic and Hebrew read right to left on their own, and keep every letter.
        for (const char* rtl : {"\u0623\u0645\u064A\u0646\u0629 <amina@example.com>", "\u05E9\u05E8\u05D4 \u05DB\u05D4\u05DF"}) {
            // Guards against removing too much: the whole text has to come back byte for byte,
            // angle brackets and space included.
            const json j = {{field.key, rtl}};
            EXPECT_EQ(field.read(j), rtl) << field.name;
        }
    }
}

}  // namespace
