/*
 * Checks the two directions of money text: grouping digits for display by locale rules, and
 * reading a typed amount back as whole shillings. Both are tables of exact results, with no value
 * standing for input that is refused.
 */
#include "ui/core/money.hpp"

#include <gtest/gtest.h>

#include <climits>

using namespace quillhaven;

TEST(MoneyTest, DigitsAreGroupedAsTheLocaleSays) {
    struct Case {
        long long value;
        const char* separator;
        std::string grouping;
        const char* shown;
    };
    // Each byte of grouping is a group size counted from the right, and the last one repeats:
    // "\3\2" splits 12345678 into 678, 45, 23 and 1. CHAR_MAX ends the grouping, hence "1234 567".
    // LLONG_MIN is there because its positive counterpart does not fit in a long long.
    const Case cases[] = {
        {12500, ",", "\3", "12,500"},
        {0, ",", "\3", "0"},
        {999, ",", "\3", "999"},
        {1'000'000'000'000, ",", "\3", "1,000,000,000,000"},
        {12500, "\u202f", "\3", "12\u202f500"},
        {12345678, ",", "\3\2", "1,23,45,678"},  // Indian grouping
        {12500, "", "", "12500"},                 // the C locale
        {-2500, ".", "\3", "-2.500"},
        {1234567, " ", std::string("\3") + char(CHAR_MAX), "1234 567"},
        {LLONG_MIN, ",", "\3", "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) EXPECT_EQ(groupDigits(c.value, c.separator, c.grouping), c.shown) << c.value;
}

TEST(MoneyTest, TypedAmountsAreWholeShillingsInAnyDigitScript) {
    struct Case {
        const char* text;
        std::optional<long long> amount;
    };
    // Empty text is a valid zero, not an error. A separator is accepted between digits but not in
    // front of them.
    const Case cases[] = {
        {"", 0},
        {"10000", 10000},
        {" 10000 ", 10000},
        {"2 000", 2000},
        {"2\u00a0000", 2000},
        {"12,500", 12500},
        {"١٠٠٠٠", 10000},
        {"۵۰۰۰", 5000},
        {"1e9", std::nullopt},
        {"-500", std::nullopt},
        {"+500", std::nullopt},
        {"2000.50", std::nullopt},
        {",2000", std::nullopt},
        {"ten", std::nullopt},
        {"1000000000000", std::nullopt},  // 13 digits
        {"\xff", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseAmount(c.text), c.amount) << c.text;
}
