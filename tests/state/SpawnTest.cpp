#include <climits>
#include <set>

#include "tests/state/StateFixture.h"

namespace state_test {
namespace {

class Spawn : public StateTest {
  protected:
    // A saved game after the tutorial with these temptations and stamps.
    void loadMobs(std::initializer_list<int> mobs, int32_t lastSpawn, int32_t lastRare = 0) {
        loadSave({{"_mobNums", Value(ints(mobs))},
                  {"_lastSpawnTime", Value(lastSpawn)},
                  {"_lastRareSpawnTime", Value(lastRare)}});
    }
};

TEST_F(Spawn, TheTutorialReportsNothing) {
    // A new game at the tutorial's last step; its last spawn (at 0) is long past.
    dm().load();
    while (dm().getTutorialState() < 5) {
        dm().incTutorialState();
    }
    for (int kind : {0, 1, 2, 0, 1, 2, 0, 1, 2, 0}) {
        dm().setMobNum(kind);
    }
    dm().startFeverTime(nullptr);
    EXPECT_FALSE(dm().getSpawnFlg());
    EXPECT_EQ(dm().getRemoveType(), -1);
    EXPECT_FALSE(dm().getRareSpawnFlg());
    dm().subMobNum(0);
    EXPECT_FALSE(dm().getSpawnFlg());  // 9 entries, still the tutorial
}

TEST_F(Spawn, OneTemptationEveryNineSeconds) {
    loadMobs({}, kStart);
    const std::pair<int, bool> steps[] = {
        {0, false},  {8, false}, {9, true},   // >= : due exactly 9 s later
        {9, false},                           // the stamp moved to now
        {17, false}, {18, true}, {40, true},  // late: due at once, stamp moves to 40
        {48, false}, {49, true},
    };
    for (const auto& [at, due] : steps) {
        clock->set(kStart + at);
        EXPECT_EQ(dm().getSpawnFlg(), due) << "at +" << at;
    }
}

TEST_F(Spawn, AFullListRenewsItsOldestAfterMoreThanNineSeconds) {
    loadMobs({2, 0, 1, 0, 1, 2, 0, 1, 2, 1}, kStart);
    dm().startFeverTime(nullptr);
    EXPECT_FALSE(dm().getSpawnFlg());  // full, even in a fever

    clock->set(kStart + 9);
    EXPECT_EQ(dm().getRemoveType(), -1);  // > : not yet at exactly 9 s
    EXPECT_FALSE(dm().getSpawnFlg());

    clock->set(kStart + 10);
    EXPECT_EQ(dm().getRemoveType(), 2);
    EXPECT_EQ(dm().getRemoveType(), 2);  // asking changes nothing
    EXPECT_EQ(dm().getCurrentMobNum(), 10);

    // The main scene removes that one; the same frame's spawn check restarts the interval.
    dm().subMobNum(2);
    EXPECT_EQ(dm().getRemoveType(), -1);
    EXPECT_TRUE(dm().getSpawnFlg());
    int kind = dm().getSpawnMobNum();
    EXPECT_EQ(dm().getMobNums().back(), kind);
    EXPECT_EQ(dm().getCurrentMobNum(), 10);
    clock->set(kStart + 19);
    EXPECT_EQ(dm().getRemoveType(), -1);
    clock->set(kStart + 20);  // the cycle repeats 10 s after that spawn
    EXPECT_EQ(dm().getRemoveType(), 0);
}

TEST_F(Spawn, TopUpCountsNineSecondStepsOfAbsence) {
    const std::pair<int, int> absences[] = {
        {0, 0}, {8, 0}, {9, 1}, {89, 9}, {90, 10}, {10000, 10}, {-5, 0},
    };
    for (const auto& [away, topUp] : absences) {
        relaunch();
        clock->set(kStart);
        loadMobs({0, 1}, kStart - away);
        EXPECT_EQ(dm().getInitMobNum(), topUp) << "away " << away;
        EXPECT_EQ(dm().getInitMobNum(), topUp) << "the stamp must stay";
    }
    // The clock was set back 5 s: nothing spawns until the last spawn + 9.
    EXPECT_FALSE(dm().getSpawnFlg());
    clock->set(kStart + 13);
    EXPECT_FALSE(dm().getSpawnFlg());
    clock->set(kStart + 14);
    EXPECT_TRUE(dm().getSpawnFlg());

    // The top-up leaves the stamp alone, so the frame check spawns one more at once.
    relaunch();
    loadMobs({}, kStart + 14 - 89);
    EXPECT_EQ(dm().getInitMobNum(), 9);
    EXPECT_TRUE(dm().getSpawnFlg());
    EXPECT_EQ(dm().getInitMobNum(), 0);
}

TEST_F(Spawn, StampsAtTheEndOfTheRangeDoNotOverflow) {
    clock->set(INT32_MAX);
    loadMobs({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, INT32_MAX, INT32_MAX);
    EXPECT_EQ(dm().getRemoveType(), -1);
    EXPECT_FALSE(dm().getRareSpawnFlg());
    EXPECT_EQ(dm().getInitMobNum(), 0);
    dm().subMobNum(0);
    EXPECT_FALSE(dm().getSpawnFlg());

    clock->set(INT32_MAX);
    relaunch();
    loadMobs({}, INT32_MIN);
    EXPECT_EQ(dm().getInitMobNum(), 10);
    EXPECT_TRUE(dm().getSpawnFlg());
}

TEST_F(Spawn, FeverLastsFromTheStartSecondThroughFourMore) {
    loadMobs({}, kStart);
    clock->set(kStart + 2);
    dm().startFeverTime([] { FAIL() << "the fever callback is never run by the state"; });
    for (int at = 2; at <= 6; ++at) {
        clock->set(kStart + at);
        EXPECT_TRUE(dm().getFeverFlg()) << at;
    }
    clock->set(kStart + 7);
    EXPECT_FALSE(dm().getFeverFlg());

    // Without interval the free slots fill one per call, up to ten.
    clock->set(kStart + 6);
    int spawned = 0;
    while (dm().getSpawnFlg() && spawned < 20) {
        dm().getSpawnMobNum();
        ++spawned;
    }
    EXPECT_EQ(spawned, 10);
    EXPECT_EQ(dm().getCurrentMobNum(), 10);

    // Once it is over, the 9 s interval counts from the last spawn of the fever.
    dm().subMobNum(dm().getMobNums().front());
    clock->set(kStart + 14);
    EXPECT_FALSE(dm().getSpawnFlg());
    clock->set(kStart + 15);
    EXPECT_TRUE(dm().getSpawnFlg());
}

TEST_F(Spawn, NewKindsComeFromTheEndingsNotYetReached) {
    struct Case {
        std::vector<bool> viewed;
        std::set<int> kinds;
    };
    const Case cases[] = {
        {{false, false, false, false}, {0, 1, 2}}, {{true, false, true, false}, {1}},
        {{false, true, false, true}, {0, 2}},      {{true, true, true, false}, {3}},
        {{true, true, true, true}, {3}},
    };
    testing_support::ScopedRandom random(7);
    for (const auto& c : cases) {
        relaunch();
        loadSave(
            {{"_viewEnding", Value(bools({c.viewed[0], c.viewed[1], c.viewed[2], c.viewed[3]}))}});
        std::set<int> seen;
        for (int i = 0; i < 60; ++i) {
            int kind = dm().getSpawnMobNum();
            EXPECT_EQ(dm().getMobNums().back(), kind);
            seen.insert(kind);
        }
        EXPECT_EQ(seen, c.kinds);  // uniform over the candidates: 60 draws reach them all
        EXPECT_EQ(dm().getCurrentMobNum(), 60);
    }
}

TEST_F(Spawn, RemovalTakesTheOldestOfItsKindAndCountsAKill) {
    loadMobs({0, 1, 2, 1}, kStart);
    dm().subMobNum(1);
    EXPECT_EQ(dm().getMobNums(), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(killNums(), (std::vector<int>{0, 1, 0}));

    dm().subMobNum(3);  // not present: nothing, no kill
    dm().subMobNum(7);
    EXPECT_EQ(dm().getMobNums(), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(killNums(), (std::vector<int>{0, 1, 0}));

    // Kind 3 leaves the list without a kill count of its own.
    dm().setMobNum(3);
    dm().setMobNum(0);
    dm().setMobNum(3);
    dm().subMobNum(3);
    EXPECT_EQ(dm().getMobNums(), (std::vector<int>{0, 2, 1, 0, 3}));
    EXPECT_EQ(killNums(), (std::vector<int>{0, 1, 0}));
    dm().save();
    EXPECT_EQ(readSave()["_killNums"], Value(ints({0, 1, 0})));
}

TEST_F(Spawn, TheRareVisitorComesAtMostOncePerHour) {
    loadMobs({}, kStart, kStart);
    const std::pair<int, bool> steps[] = {
        {3600, false}, {3601, true}, {3601, false}, {7201, false}, {7202, true},
    };
    for (const auto& [at, comes] : steps) {
        clock->set(kStart + at);
        EXPECT_EQ(dm().getRareSpawnFlg(), comes) << "at +" << at;
    }
    dm().save();
    EXPECT_EQ(readSave()["_lastRareSpawnTime"], Value(kStart + 7202));
}

}  // namespace
}  // namespace state_test
