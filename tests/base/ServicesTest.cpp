/*
 * Checks the clock, random source, text formatting and log against exact expected values. The
 * support helpers swap a process-wide service for a controlled one while they are in scope, so the
 * blocks inside a test mark where the replacement begins and ends. The log tests compare whole
 * lists of lines, which makes order and count part of the check.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/StringFormat.h"
#include "tests/support/TestSupport.h"

TEST(Clock, VirtualClockReplacesTheSystemClock) {
    {
        testing_support::ScopedClock clock(1000);
        EXPECT_EQ(engine::Clock::now(), 1000);
        clock->advance(9);
        EXPECT_EQ(engine::Clock::now(), 1009);
    }
    // 1'600'000'000 seconds falls in September 2020, so a clock still standing at 1009 fails here.
    EXPECT_GT(engine::Clock::now(), 1'600'000'000);
}

TEST(Clock, LocalTimeFollowsTheZone) {
    testing_support::ScopedTimeZone zone("Asia/Tokyo");
    // Zero is midnight UTC on 1 January 1970. Tokyo is nine hours ahead, hence hour 9, and tm_year
    // counts from 1900, hence 70.
    std::tm t = engine::Clock::localTime(0);
    EXPECT_EQ(t.tm_hour, 9);
    EXPECT_EQ(t.tm_year, 70);
}

TEST(Random, SeededSourceMakesChoicesRepeatable) {
    std::vector<int> first, second;
    {
        testing_support::ScopedRandom r(7);
        for (int i = 0; i < 20; ++i)
            first.push_back(engine::Random::uniformChoice(std::vector{0, 1, 2}));
    }
    {
        testing_support::ScopedRandom r(7);
        for (int i = 0; i < 20; ++i)
            second.push_back(engine::Random::uniformChoice(std::vector{0, 1, 2}));
    }
    EXPECT_EQ(first, second);
    // Equal lists alone would also come from a source stuck on one value.
    EXPECT_EQ(std::set<int>(first.begin(), first.end()).size(), 3u);
}

TEST(Random, SystemChoiceCoversEveryCandidateAndBelowStaysInRange) {
    std::set<int> seen;
    // With 200 draws from four values, missing one by chance is practically impossible, so no seed
    // is needed.
    for (int i = 0; i < 200; ++i)
        seen.insert(engine::Random::uniformChoice(std::vector{4, 5, 6, 7}));
    EXPECT_EQ(seen, (std::set<int>{4, 5, 6, 7}));
    for (int i = 0; i < 100; ++i) {
        int r = engine::Random::below(10);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 10);
    }
    // A bound of 0 leaves no valid result, and 0 is the agreed answer.
    EXPECT_EQ(engine::Random::below(0), 0);
}

TEST(StringFormat, FormatsShortAndLongTexts) {
    EXPECT_EQ(engine::format("round_%d_end", 3), "round_3_end");
    EXPECT_EQ(engine::format("%s", std::string(1000, 'x').c_str()).size(), 1000u);
    EXPECT_EQ(engine::toString(-42), "-42");
}

TEST(Log, SinkSeesEveryLine) {
    testing_support::LogCapture log;
    engine::logDebug("play bgm %s", "bgm_se/main.mp3");
    engine::logError("bad %d", 1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"play bgm bgm_se/main.mp3", "bad 1"}));
}

TEST(Log, LinesBelowTheLevelNeverReachTheSink) {
    testing_support::LogCapture log;
    engine::setLogLevel(engine::LogLevel::Info);
    engine::logDebug("ts = %d %d", 0, 6);
    engine::logMessage(engine::LogLevel::Debug, "nashi");
    engine::logInfo("reminder %d", 1);
    engine::logWarning("disk %s", "full");
    engine::setLogLevel(engine::LogLevel::Error);
    engine::logWarning("hidden");
    engine::logError("shown");
    EXPECT_EQ(engine::logLevel(), engine::LogLevel::Error);
    // Lines dropped under the stricter level stay lost; only later ones get through.
    engine::setLogLevel(engine::LogLevel::Debug);
    engine::logDebug("every line again");
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"reminder 1", "disk full", "shown", "every line again"}));
}
