/*
 * Checks the text helpers of Utils against tables of inputs and expected strings: replacement
 * inside a string, numbers grouped by thousands, and time stamps written in local time. Each table
 * is walked by a loop whose failure message names the input, so a broken row can be told from the
 * others.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>

#include "utils/Utils.h"
#include "tests/support/TestSupport.h"

namespace {

struct ReplaceCase {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
};

TEST(Utils, StrReplaceRunsOnePassLeftToRight) {
    const ReplaceCase cases[] = {
        {"aa", "a", "aa", "aaaa"},  // inserted text is never searched again
        {"no match here", "x", "y", "no match here"},
        {"one\\ntwo\\nthree", "\\n", "\n", "one\ntwo\nthree"},
        {"aaa", "aa", "b", "ba"},  // overlapping occurrences: leftmost first
        {"abcabc", "abc", "", ""},
        {"", "a", "b", ""},
        {"keep", "", "x", "keep"},  // an empty search text ends at once
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // The text is changed in place, so each row starts from its own copy. For "aaa" with "aa"
        // to "b", the match at index 0 is used up and the last "a" has no partner, giving "ba".
        Utils::strReplace(text, c.from, c.to);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.from << " -> " << c.to;
    }
}

TEST(Utils, FormatNumberGroupsThousands) {
    // INT_MIN has no positive counterpart in 32 bits, so it catches a version that just negates
    // the number before grouping. The row 1000001 checks that inner groups keep their zeros.
    const std::pair<int32_t, const char*> ints[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {100000, "100,000"},
        {1234567, "1,234,567"},
        {1000001, "1,000,001"},
        {-1, "-1"},
        {-1000, "-1,000"},
        {INT_MAX, "2,147,483,647"},
        {INT_MIN, "-2,147,483,648"},
    };
    for (const auto& [n, expected] : ints) {
        EXPECT_EQ(Utils::formatNumber(n), expected) << n;
    }

    EXPECT_EQ(Utils::formatNumber(uint64_t{0}), "0");
    EXPECT_EQ(Utils::formatNumber(uint64_t{5000000000}), "5,000,000,000");
    // The largest unsigned value would turn into -1 if it went through a signed type on the way.
    EXPECT_EQ(Utils::formatNumber(std::numeric_limits<uint64_t>::max()),
              "18,446,744,073,709,551,615");
}

TEST(Utils, FormatNumberOfARealKeepsOneDecimal) {
    // Rounding has to come before grouping: 999.96 becomes 1000.0 and only then needs its comma.
    const std::pair<double, const char*> reals[] = {
        {3.0, "3.0"},        {0.44, "0.4"},       {2.96, "3.0"},   {0.0, "0.0"},
        {999.96, "1,000.0"}, {1234.5, "1,234.5"}, {12.34, "12.3"}, {1e9, "1,000,000,000.0"},
    };
    for (const auto& [x, expected] : reals) {
        EXPECT_EQ(Utils::formatNumber(x), expected) << x;
    }
}

TEST(Utils, TimeStampsReadInLocalTime) {
    {
        testing_support::ScopedTimeZone zone("UTC0");
        EXPECT_EQ(Utils::intToTime(1'700'000'000), "2023/11/14 22:13:20");
        EXPECT_EQ(Utils::intToDate(1'700'000'000), "2023/11/14");
        EXPECT_EQ(Utils::intToTime(0), "1970/01/01 00:00:00");
    }
    {
        // Eight hours east: the same moment is already the next morning.
        testing_support::ScopedTimeZone zone("CST-8");
        // In this zone notation a minus sign means east of Greenwich, so 22:13:20 plus eight hours
        // crosses midnight to 06:13:20.
        EXPECT_EQ(Utils::intToTime(1'700'000'000), "2023/11/15 06:13:20");
        EXPECT_EQ(Utils::intToDate(1'700'000'000), "2023/11/15");
    }
}

}  // namespace
