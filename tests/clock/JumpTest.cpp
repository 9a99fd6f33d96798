// The wall clock jumping far ahead (a month, the end of the 32-bit range) and back again.
#include <limits>

#include "tests/clock/ClockFixture.h"

using namespace clock_test;

namespace {

constexpr int32_t kMonth = 30 * kDay;

}  // namespace

TEST_F(ClockTest, AMonthAheadAndBackAgainFollowsTheRulesAndLosesNothing) {
    const Played played;
    loadSave(played.file());
    startGame();
    frames(40);
    ASSERT_EQ(mobCount(), 4);

    // A month ahead while playing: one temptation (the interval has passed once, the
    // top-up belongs to building and returning) and one visitor.
    at(kStart + kMonth);
    EXPECT_EQ(mobCount(), 5);
    EXPECT_EQ(dm().getLastSpawnTime(), kStart + kMonth);
    RareMob* first = visitor();
    ASSERT_NE(first, nullptr);
    frames(600);
    EXPECT_EQ(mobCount(), 5);
    at(kStart + kMonth + 8);
    EXPECT_EQ(mobCount(), 5);
    at(kStart + kMonth + 9);
    EXPECT_EQ(mobCount(), 6);
    for (int i = 0; i < 60; ++i) {
        frames(50);
        RareMob* now = visitor();
        EXPECT_TRUE(now == nullptr || now == first) << "a second visitor within the hour";
        if (now == nullptr) {
            first = nullptr;
        }
    }

    // A month away in the background: on return the first ten slots fill, and since the
    // last spawn is long past the oldest (kind 0) is renewed on the same frame.
    app->enterBackground();
    expectFileMatchesMemory();
    clock->advance(kMonth);
    app->enterForeground();
    frames(1);
    EXPECT_EQ(mobCount(), 10);
    EXPECT_EQ(dm().getCurrentMobNum(), 9);
    EXPECT_EQ(dm().getKillNum(0), played.kills[0] + 1);
    EXPECT_EQ(dm().getLastSpawnTime(), kStart + 2 * kMonth + 9);
    EXPECT_NE(visitor(), nullptr);
    frames(61);
    EXPECT_EQ(mobCount(), 9);

    // Back to the original time: the last spawn now lies two months ahead, so nothing comes
    // or goes, a return tops up nothing and no visitor comes.
    const std::vector<int> list = dm().getMobNums();
    app->enterBackground();
    clock->set(kStart);
    app->enterForeground();
    frames(1);
    for (int i = 0; i < 10; ++i) {
        at(kStart + i * 60, 60);
        EXPECT_EQ(dm().getMobNums(), list);
        EXPECT_EQ(dm().getInitMobNum(), 0);
    }
    EXPECT_EQ(mobCount(), 9);
    const int kind = tapOne();
    ASSERT_GE(kind, 0);
    frames(30);

    app->enterBackground();
    expectFileMatchesMemory();
    std::vector<int> left = {1, 0, 0};
    ++left[static_cast<size_t>(kind)];
    expectProgressIntact(played, left, 1);
    expectStampsWithin(played.leftAt, kStart + 2 * kMonth + 9);
    EXPECT_EQ(savedFile().at("_lastSpawnTime").asInt64(), kStart + 2 * kMonth + 9);
}

// The clock's last second, then what the system clock reads one second later (its 32-bit
// stamp wraps to the most negative value, 1901).
TEST_F(ClockTest, TheEndOfTheThirtyTwoBitClockStopsSpawningWithoutLosingAnything) {
    constexpr int32_t kLast = std::numeric_limits<int32_t>::max();
    constexpr int32_t kWrapped = std::numeric_limits<int32_t>::min();
    const Played played;
    loadSave(played.file());
    startGame();
    frames(40);

    // Near the limit the rules run as anywhere else: spawns every 9 s up to ten...
    at(kLast - 60);
    EXPECT_EQ(mobCount(), 5);
    for (int32_t t = kLast - 51; t <= kLast - 15; t += 9) {
        at(t);
    }
    EXPECT_EQ(mobCount(), 10);
    // ... the oldest renewed once more than 9 s have passed...
    at(kLast - 6);
    EXPECT_EQ(dm().getCurrentMobNum(), 10);
    at(kLast - 5);
    EXPECT_EQ(dm().getCurrentMobNum(), 9);
    frames(61);
    // ... and then the interval cannot end any more: no stamp lies beyond the limit.
    at(kLast, 120);
    EXPECT_EQ(mobCount(), 9);
    EXPECT_EQ(dm().getLastSpawnTime(), kLast - 5);
    EXPECT_EQ(dm().getInitMobNum(), 0);
    EXPECT_EQ(dm().getRemoveType(), -1);
    app->enterBackground();
    expectFileMatchesMemory();
    EXPECT_EQ(savedFile().at("_goodAdTime").asInt64(), kLast);
    EXPECT_EQ(host->callsTo("showLocalNotification").size(), 3u);

    // Past the limit the clock reads as 1901: like a clock set back, nothing is topped up,
    // spawned, renewed or shown again, and what is saved is kept.
    const std::vector<int> list = dm().getMobNums();
    clock->set(kWrapped);
    app->enterForeground();
    frames(1);
    EXPECT_TRUE(host->callsTo("showGoodAd").empty());
    for (int i = 0; i < 5; ++i) {
        at(kWrapped + i * 3600, 60);
        EXPECT_EQ(dm().getMobNums(), list);
        EXPECT_EQ(dm().getInitMobNum(), 0);
        EXPECT_EQ(dm().getRemoveType(), -1);
    }
    EXPECT_EQ(mobCount(), 9);
    const int kind = tapOne();
    ASSERT_GE(kind, 0);
    frames(30);
    app->enterBackground();
    expectFileMatchesMemory();
    // The leave time is the wrapped reading itself; the spawn stamps stay at the limit.
    EXPECT_EQ(savedFile().at("_goodAdTime").asInt64(), kWrapped + 4 * 3600);
    EXPECT_EQ(savedFile().at("_lastSpawnTime").asInt64(), kLast - 5);
    std::vector<int> left = {1, 0, 0};
    ++left[static_cast<size_t>(kind)];
    expectProgressIntact(played, left, 1);
}
