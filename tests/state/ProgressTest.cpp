/*
 * Follows a game through experience, levels, opening and clearing areas, the reset after a lap and
 * the choice of ending. Area states read as 0 closed, 1 newly opened, 2 open, 3 just cleared and 4
 * cleared earlier; clearCurrentArea() makes the 3 and may open an area, and setSelectOpenArea()
 * then turns 1 into 2 and 3 into 4. Tests that loop over cases or seeds relaunch for each one, so
 * that no progress carries over. Random choices are seeded, so a failing seed can be repeated.
 */
#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/state/StateFixture.h"

namespace state_test {
namespace {

using testing_support::LogCapture;
using testing_support::ScopedRandom;

class Progress : public StateTest {
  protected:
    // Starts the game from a save holding only the area states and the current area.
    void loadAreas(std::initializer_list<int> states, int current) {
        loadSave({{"_areaOpenState", Value(ints(states))}, {"_currentArea", Value(current)}});
    }
    // Area numbers, in ascending order, whose state is one of `wanted`: {0} lists the closed
    // areas, {1, 2} those that can be picked.
    std::vector<int> areasIn(std::initializer_list<int> wanted) {
        std::vector<int> found;
        for (int i = 0; i < dm().getMaxAreaNum(); ++i) {
            if (std::count(wanted.begin(), wanted.end(), dm().getAreaOpenState(i))) {
                found.push_back(i);
            }
        }
        return found;
    }
};

TEST_F(Progress, ExperienceBarTextAndDay) {
    struct Case {
        int level;
        int exp;
        int missing;
        const char* text;
        int day;
    };
    // The percentage reached is cut to a whole number before it is taken from 100: 34 of 35 is
    // 97.1, so 3 are missing. The day is the same share of 30, cut down but at least 1: 24 of 25
    // gives 28.8, so day 28. Experience beyond the need counts as full.
    const Case cases[] = {
        {0, 0, 100, "25/25", 1},
        {0, 5, 80, "20/25", 6},
        {0, 24, 4, "1/25", 28},
        {0, 25, 0, "0/25", 30},
        {0, 26, 0, "0/25", 30},
        {1, 34, 3, "1/35", 29},
        {1, 1, 98, "34/35", 1},
        {9, 699, 1, "1/700", 29},
        {9, 700, 0, "0/700", 30},
        // Single precision: 53/100*100 is 52.99998 as a float (double would give 53).
        {3, 53, 48, "47/100", 15},
        {3, 29, 71, "71/100", 8},
    };
    for (const auto& c : cases) {
        relaunch();
        dm().load();
        for (int i = 0; i < c.level; ++i) {
            dm().lvUp();
        }
        for (int i = 0; i < c.exp; ++i) {
            dm().incExp();
        }
        EXPECT_EQ(dm().getExpPer(), c.missing) << c.level << "/" << c.exp;
        EXPECT_EQ(dm().getFormatExpNum(), c.text) << c.level << "/" << c.exp;
        EXPECT_EQ(dm().getPerDate(), c.day) << c.level << "/" << c.exp;
    }
}

TEST_F(Progress, ChoosingAnAreaOffersTheRestAndRaisesTheLevel) {
    loadAreas({4, 1, 3, 2, 1, 0, 0, 0, 0, 0}, 2);
    dm().incExp();
    dm().setSelectOpenArea(0);  // area 0: no level, experience kept
    // Choosing any area settles the whole list: the 1s become 2 and the 3 becomes 4, while the
    // chosen area 0 keeps its 4.
    EXPECT_EQ(areaStates(), (std::vector<int>{4, 2, 4, 2, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(dm().getCurrentArea(), 0);
    EXPECT_EQ(dm().getLv(), 0);
    EXPECT_EQ(dm().getFormatExpNum(), "24/25");

    // Area 4 is uncleared, so the level rises and the experience starts again; a kept point would
    // read 34/35.
    dm().setSelectOpenArea(4);
    EXPECT_EQ(dm().getCurrentArea(), 4);
    EXPECT_EQ(dm().getLv(), 1);
    EXPECT_EQ(dm().getFormatExpNum(), "35/35");
}

TEST_F(Progress, ClearingAnAreaOpensOneOfTheMiddleAreas) {
    std::set<int> opened;
    for (uint32_t k = 1; k <= 12; ++k) {
        // The product wraps at 32 bits, which turns the small numbers 1 to 12 into widely spread
        // seeds.
        uint32_t seed = k * 2654435761u;
        ScopedRandom random(seed);
        relaunch();
        loadAreas({4, 2, 2, 0, 0, 0, 0, 0, 0, 0}, 1);
        // With the loaded file gone, the read below can only find what clearCurrentArea() itself
        // wrote.
        std::filesystem::remove(savePath());
        dm().clearCurrentArea();

        EXPECT_EQ(dm().getAreaOpenState(1), 3);
        EXPECT_EQ(dm().getAreaSelectSnsNo(), 1);
        // The other open areas were loaded as 2, so the only 1 is the area just opened. It comes
        // from 3 to 8, as area 9 is held back.
        std::vector<int> fresh = areasIn({1});
        ASSERT_EQ(fresh.size(), 1u) << seed;
        EXPECT_GE(fresh[0], 3);
        EXPECT_LE(fresh[0], 8);
        EXPECT_EQ(dm().getAreaOpenState(9), 0);
        opened.insert(fresh[0]);
        EXPECT_EQ(readSave()["_areaOpenState"].asArray()[1], Value(3));  // saved at once
    }
    EXPECT_GT(opened.size(), 2u);  // a random choice, not a fixed one
}

TEST_F(Progress, AWholeLapOpensTheAreasInTheirOrder) {
    // Enough seeds that a first clear opening area 9 early would show (2 chances in 9 each).
    // Low seeds of the twister rarely put the last of nine first, so spread them.
    for (uint32_t k = 1; k <= 24; ++k) {
        uint32_t seed = k * 2654435761u;
        ScopedRandom random(seed);
        relaunch();
        std::filesystem::remove(savePath());  // a brand-new game each time
        dm().load();
        endTutorial();
        LogCapture log;

        std::vector<int> openedPerClear;
        std::set<int> played;
        for (int clear = 1; clear <= 10; ++clear) {
            EXPECT_FALSE(dm().ending()) << seed;
            played.insert(dm().getCurrentArea());
            std::vector<int> closedBefore = areasIn({0});
            dm().clearCurrentArea();
            std::vector<int> closedAfter = areasIn({0});
            // The fall in the number of closed areas is the number this clear opened.
            openedPerClear.push_back(static_cast<int>(closedBefore.size() - closedAfter.size()));
            if (clear < 9) {
                EXPECT_EQ(dm().getAreaOpenState(9), 0) << "area 9 is kept for last";
            }
            // After the tenth clear no open area is left to pick.
            if (clear == 10) {
                break;
            }
            // The area selection: pick one of the open areas.
            std::vector<int> open = areasIn({1, 2});
            ASSERT_FALSE(open.empty()) << seed << " clear " << clear;
            // The pick draws from the same seeded generator as the opening of areas, so one seed
            // fixes the whole lap.
            dm().setSelectOpenArea(
                open[static_cast<size_t>(engine::Random::below(static_cast<int>(open.size())))]);
            // Each pick is an uncleared area and raises the level by one. The tenth clear has no
            // pick after it, so the lap ends at level 9.
            EXPECT_EQ(dm().getLv(), clear);
        }
        // One area is open at the start and nine more open on the way. The eighth clear opens
        // none, because only area 9 is still closed and one other area is unplayed; the ninth
        // clear then opens area 9.
        EXPECT_EQ(openedPerClear, (std::vector<int>{2, 1, 1, 1, 1, 1, 1, 0, 1, 0})) << seed;
        EXPECT_EQ(log.count("last open  9"), 1) << seed;
        EXPECT_EQ(played.size(), 10u);
        EXPECT_TRUE(dm().ending()) << seed;
        EXPECT_EQ(dm().getLv(), 9);
    }
}

TEST_F(Progress, ClearedAreasAndTheOpeningAreTheShareCandidates) {
    loadAreas({4, 0, 3, 0, 0, 4, 0, 0, 0, 0}, 0);
    ScopedRandom random(5);
    std::set<int> seen;
    // Candidates are the areas in state 3 or 4, here 0, 2 and 5, plus 99 for the opening. Sixty
    // draws give each of the four ample chance to appear.
    for (int i = 0; i < 60; ++i) {
        seen.insert(dm().getRandomClearAreaNum());
    }
    EXPECT_EQ(seen, (std::set<int>{99, 0, 2, 5}));

    relaunch();
    // Without a save no area is cleared, which leaves 99 as the only candidate.
    std::filesystem::remove(savePath());
    dm().load();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dm().getRandomClearAreaNum(), 99);
    }
}

TEST_F(Progress, ALapEndsWithAResetThatTheCallerSaves) {
    loadSave({{"_areaOpenState", Value(ints({4, 4, 4, 4, 4, 4, 4, 4, 4, 3}))},
              {"_currentArea", Value(9)},
              {"_lv", Value(9)},
              {"_exp", Value(30)},
              {"_mobNums", Value(ints({0, 2}))},
              {"_killNums", Value(ints({3, 4, 5}))},
              {"_couponNum", Value(4)},
              {"_openingFlg", Value(true)},
              {"_round", Value(1)}});
    const std::string before = testing_support::readWholeFile(savePath());
    // Marks ending 2 as viewed, adds a round and clears level, experience, mobs and areas. Kill
    // counts, coupons, the opening flag and the finished tutorial outlast the lap.
    dm().resetData(2);

    EXPECT_EQ(dm().getRound(), 2);
    EXPECT_EQ(viewedEndings(), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(dm().getLv(), 0);
    EXPECT_EQ(dm().getFormatExpNum(), "25/25");
    EXPECT_EQ(dm().getCurrentArea(), 0);
    EXPECT_TRUE(dm().getMobNums().empty());
    EXPECT_EQ(areaStates(), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(killNums(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(dm().getCouponNum(), 4);
    EXPECT_TRUE(dm().getOpeningFlg());
    EXPECT_TRUE(dm().getTutorialEndFlg());
    EXPECT_EQ(host->textsPassedTo("CCGATrackerSendView"), std::vector<std::string>{"round_2_end"});
    // Any write still under way must finish first, or the comparison below could pass too early.
    EXPECT_TRUE(dm().waitForSaves());
    EXPECT_EQ(testing_support::readWholeFile(savePath()), before);  // not saved by itself

    // A replay changes nothing at all.
    dm().setShowEndingNo(0);
    // With a replay pending, the round stays at 2, ending 0 stays unviewed and the host still has
    // only the one call from the first reset.
    dm().resetData(0);
    EXPECT_EQ(dm().getRound(), 2);
    EXPECT_FALSE(dm().getViewEnding(0));
    EXPECT_EQ(host->calls.size(), 1u);
}

// Among the three kinds whose ending is not yet viewed, the one with most kills wins and a tie
// goes to the lowest index. When all three are viewed the answer is 3.
TEST_F(Progress, TheEndingGoesToTheMostDefeatedKindNotYetReached) {
    struct Case {
        std::vector<bool> viewed;
        std::vector<int> kills;
        int ending;
    };
    // The row with everything viewed must stay last, since the checks after the loop run on the
    // state it leaves.
    const Case cases[] = {
        {{false, false, false}, {5, 5, 3}, 0},  // tie: lowest index
        {{true, false, false}, {5, 5, 3}, 1},   // 0 reached: skipped even with most kills
        {{true, false, false}, {9, 4, 6}, 2},  {{false, true, false}, {2, 5, 5}, 2},
        {{false, false, false}, {0, 0, 0}, 0}, {{true, true, false}, {0, 0, 0}, 2},
        {{false, false, false}, {1, 7, 2}, 1}, {{true, true, true}, {9, 9, 9}, 3},
    };
    for (const auto& c : cases) {
        relaunch();
        loadSave({{"_viewEnding", Value(bools({c.viewed[0], c.viewed[1], c.viewed[2], false}))},
                  {"_killNums", Value(ints({c.kills[0], c.kills[1], c.kills[2]}))}});
        LogCapture log;
        EXPECT_EQ(dm().getEndingNo(), c.ending)
            << c.kills[0] << "," << c.kills[1] << "," << c.kills[2];
        EXPECT_EQ(log.count(engine::format("ending no = %d", c.ending)), 1);
    }

    // A pending replay wins whatever was reached.
    EXPECT_FALSE(dm().getShowEndingFlg());
    dm().setShowEndingNo(4);
    EXPECT_TRUE(dm().getShowEndingFlg());
    EXPECT_EQ(dm().getEndingNo(), 4);
    // -1 withdraws the replay, so the choice falls back to the loaded state, where all three are
    // viewed: 3.
    dm().setShowEndingNo(-1);
    EXPECT_FALSE(dm().getShowEndingFlg());
    LogCapture log;
    EXPECT_EQ(dm().getEndingNo(), 3);
}

}  // namespace
}  // namespace state_test
