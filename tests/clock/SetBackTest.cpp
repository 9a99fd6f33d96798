// The wall clock turned back before the last spawn, with the main scene running.
#include "tests/clock/ClockFixture.h"

using namespace clock_test;

TEST_F(ClockTest, ClockSetBackHoldsSpawningUntilItPassesTheLastSpawnAgain) {
    const Played played;
    loadSave(played.file());
    startGame();
    frames(40);
    ASSERT_EQ(mobCount(), 4);
    const int32_t last = played.lastSpawn;

    // A day back, an hour back, then up to one second before the interval is over again:
    // nothing new, nothing renewed, the same four on screen.
    const std::vector<Mob*> shown = mobs();
    for (int32_t t : {kStart - kDay, kStart - 3600, last - 1, last, last + 8}) {
        SCOPED_TRACE(t - last);
        at(t, 120);
        EXPECT_EQ(dm().getInitMobNum(), 0);
        EXPECT_EQ(mobs(), shown);
        EXPECT_EQ(dm().getMobNums(), played.mobs);
        EXPECT_EQ(dm().getLastSpawnTime(), last);
        EXPECT_EQ(visitor(), nullptr);
    }

    // Still set back: a rebuilt main scene and a return from the background add nothing.
    at(kStart - 3600);
    runner().replaceScene(Game::scene());
    frames(40);
    EXPECT_EQ(mobCount(), 4);
    app->enterBackground();
    app->enterForeground();
    frames(2);
    EXPECT_FALSE(dm().getForgroundFlg());
    EXPECT_EQ(mobCount(), 4);
    EXPECT_EQ(dm().getMobNums(), played.mobs);

    // The temptations there stay tappable; the tap is counted and saved.
    const int kind = tapOne();
    ASSERT_GE(kind, 0);
    frames(30);
    EXPECT_EQ(mobCount(), 3);
    expectFileMatchesMemory();
    std::vector<int> left = {0, 0, 0};
    ++left[static_cast<size_t>(kind)];
    expectProgressIntact(played, left, 1);

    // Once the clock reaches the last spawn + 9 s the 9 s rhythm resumes.
    at(last + 9);
    EXPECT_EQ(mobCount(), 4);
    EXPECT_EQ(dm().getLastSpawnTime(), last + 9);
    at(last + 17);
    EXPECT_EQ(mobCount(), 4);
    at(last + 18);
    EXPECT_EQ(mobCount(), 5);
    EXPECT_EQ(dm().getCurrentMobNum(), 5);

    app->enterBackground();
    expectFileMatchesMemory();
    expectProgressIntact(played, left, 1);
    expectStampsWithin(played.leftAt, last + 18);
}

TEST_F(ClockTest, ClockSetBackRenewsNothingInAFullListUntilTenSecondsAfterTheLastSpawn) {
    Played played;
    played.mobs = {0, 1, 2, 1, 2, 0, 1, 2, 1, 2};
    loadSave(played.file());
    startGame();
    frames(40);
    ASSERT_EQ(mobCount(), 10);
    const int32_t last = played.lastSpawn;

    for (int32_t t : {kStart - 30 * kDay, last - 100, last, last + 9}) {
        SCOPED_TRACE(t - last);
        at(t, 120);
        EXPECT_EQ(dm().getRemoveType(), -1);
        EXPECT_EQ(dm().getMobNums(), played.mobs);
        for (Mob* mob : mobs()) {
            EXPECT_EQ(mob->opacity(), 255) << "nothing fades out";
        }
    }

    // Ten seconds after the last spawn the oldest kind (0, in slot 4) fades out and the
    // interval starts again; its replacement comes nine seconds later into the freed slot.
    at(last + 10);
    EXPECT_EQ(dm().getCurrentMobNum(), 9);
    EXPECT_EQ(dm().getLastSpawnTime(), last + 10);
    frames(61);
    EXPECT_EQ(game()->childByTag(4), nullptr);
    at(last + 18);
    EXPECT_EQ(game()->childByTag(4), nullptr);
    at(last + 19);
    EXPECT_NE(game()->childByTag(4), nullptr);
    EXPECT_EQ(dm().getCurrentMobNum(), 10);

    app->enterBackground();
    expectFileMatchesMemory();
    expectProgressIntact(played, {1, 0, 0}, 0);
    expectStampsWithin(played.leftAt, last + 19);
}
