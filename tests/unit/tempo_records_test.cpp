/*
 * Checks how an expiry time becomes a countdown text, and how mailbox and message JSON becomes
 * records. The countdown chains remainingSeconds into formatRemaining, while the parsing tests
 * feed fromJson mixed types and nulls.
 */
#include "ui/core/tempo_records.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace quillhaven;
using namespace std::chrono;

namespace {

TEST(TempoRecords, RemainingTimeIsTheCeilingOfWholeSecondsAndNeverNegative) {
    const system_clock::time_point expires = system_clock::time_point(seconds(1'800'000'000));
    const struct {
        milliseconds before;
        const char* shown;
    } cases[] = {
        {milliseconds(61000), "1:01"},  {milliseconds(200), "0:01"},    {milliseconds(0), "0:00"},
        {milliseconds(-5000), "0:00"},  {milliseconds(300000), "5:00"}, {milliseconds(247001), "4:08"},
        {milliseconds(247000), "4:07"}, {milliseconds(9500), "0:10"},
    };
    // The current time is passed in as expires minus c.before, so the real clock plays no part.
    // 247001 ms rounds up to 248 s, shown as 4:08, and -5000 ms stops at 0:00.
    for (const auto& c : cases)
        EXPECT_EQ(formatRemaining(remainingSeconds(expires, expires - c.before)), c.shown) << c.before.count();
    EXPECT_EQ(formatRemaining(-3), "0:00");
    // Minutes do not roll over into hours.
    EXPECT_EQ(formatRemaining(3600), "60:00");
}

TEST(TempoRecords, ReadTolerantlyWithIdsAsTheServiceWroteThem) {
    const auto mailbox = TempoMailbox::fromJson(nlohmann::json::parse(
        R"({"id": 42, "address": "k3x9@tempo.quillhaven.co.tz", "expires_at": "2026-12-15T10:05:00Z", "message_count": "2"})"));
    EXPECT_EQ(mailbox.id, "42");
    EXPECT_EQ(mailbox.message_count, 2);
    const auto other = TempoMailbox::fromJson(nlohmann::json::parse(R"({"id": "tm_7Hq", "message_count": null})"));
    EXPECT_EQ(other.id, "tm_7Hq");
    EXPECT_EQ(other.message_count, 0);
    const auto message = TempoMessage::fromJson(nlohmann::json::parse(
        R"({"id": 3, "from_addr": null, "subject": "Hi\u202Egnp.exe", "text_body": null, "html_body": "<b>x</b>"})"));
    EXPECT_EQ(message.from_addr, "");
    EXPECT_EQ(message.subject, "Hignp.exe");
    EXPECT_EQ(message.text_body, "");
    EXPECT_EQ(message.html_body, "<b>x</b>");
}

}  // namespace
