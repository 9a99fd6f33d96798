/*
 * Runs DataManager against real files in a temporary folder: a test writes a property list or
 * damaged bytes, loads it, checks the getters, then saves and inspects what landed on disk. Two
 * rules shape the order of calls. A save is dropped until the tutorial has ended, so tests that
 * expect a file call endTutorial() or load a state past it. Writing also goes on behind save(), so
 * waitForSaves() comes before a direct look at the file. Loading again keeps some fields from
 * memory, and relaunch() is what gives a test a fresh start. The later tests make the writing
 * itself fail through a replaced FileIo, remove the folder, or check that unreadable files are set
 * aside.
 */
#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>

#include "engine/base/AtomicFile.h"
#include "tests/state/StateFixture.h"

namespace state_test {
namespace {

using testing_support::LogCapture;
using testing_support::readWholeFile;
using testing_support::writeWholeFile;

// Lists bare names, without descending into subfolders. Comparing the whole set with an expected
// one also catches a temporary file left behind by a save. The iterator throws if the folder does
// not exist.
std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class SaveFile : public StateTest {};

// With no file, load() fills in the new-game values: area 0 in state 2, the other nine in state 0.
// The last check shows that loading alone does not create the file.
TEST_F(SaveFile, FirstLaunchIsANewGame) {
    EXPECT_EQ(&DataManager::getInstance(), &dm());
    dm().load();
    EXPECT_EQ(areaStates(), (std::vector<int>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(killNums(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(viewedEndings(), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(dm().getMobNums().empty());
    EXPECT_EQ(dm().getRound(), 0);
    EXPECT_EQ(dm().getLv(), 0);
    EXPECT_EQ(dm().getCurrentArea(), 0);
    EXPECT_EQ(dm().getTutorialState(), 0);
    EXPECT_FALSE(dm().getOpeningFlg());
    EXPECT_EQ(dm().getReviewVersion(), 1);
    EXPECT_EQ(dm().getPopupVersion(), 0);
    EXPECT_EQ(dm().getAreaSelectSnsNo(), -1);
    EXPECT_FALSE(dm().getShowEndingFlg());
    EXPECT_FALSE(dm().getVideoAdFlg());
    EXPECT_FALSE(saveExists());
}

TEST_F(SaveFile, NothingIsWrittenDuringTheTutorial) {
    dm().load();
    // Five steps leave the tutorial one short of its end, so save() writes nothing. waitForSaves()
    // still returns true because a dropped save is not a failed one.
    for (int step = 0; step < 5; ++step) {
        dm().incTutorialState();
    }
    dm().addCouponNum(2);
    dm().save();
    EXPECT_TRUE(dm().waitForSaves());
    EXPECT_FALSE(saveExists());

    // The next launch starts the tutorial afresh.
    relaunch();
    dm().load();
    // Both the five steps and the two coupons lived only in memory, so the relaunch loses them
    // together.
    EXPECT_EQ(dm().getTutorialState(), 0);
    EXPECT_EQ(dm().getCouponNum(), 0);

    dm().incTutorialState();
    endTutorial();  // the sixth step ends it: now saves go through
    dm().save();
    EXPECT_TRUE(dm().waitForSaves());
    EXPECT_TRUE(saveExists());
}

// Every key of the file, with a value that differs from the new-game default.
ValueMap fullSave() {
    // The tutorial state of 7 is past the tutorial's end, so a state loaded from this map can be
    // saved again. The map has twenty entries, the full set of keys save() writes, and the round
    // trip relies on that count.
    return ValueMap{
        {"_goodAdTime", Value(kStart - 500)},
        {"_mobNums", Value(ints({2, 0, 1, 3}))},
        {"_lastSpawnTime", Value(kStart - 20)},
        {"_lastRareSpawnTime", Value(kStart - 30)},
        {"_startNum", Value(12)},
        {"_popupVersion", Value(4)},
        {"_reviewVersion", Value(3)},
        {"_tutorialState", Value(7)},
        {"_couponNum", Value(5)},
        {"_reviewNo", Value(1)},
        {"_exp", Value(17)},
        {"_lv", Value(3)},
        {"_charactorNum", Value(8)},
        {"_areaOpenState", Value(ints({4, 4, 2, 3, 1, 0, 0, 4, 0, 0}))},
        {"_killNums", Value(ints({40, 3, 27}))},
        {"_viewEnding", Value(bools({true, false, true, false}))},
        {"_currentArea", Value(3)},
        {"_round", Value(2)},
        {"_openingFlg", Value(true)},
        {"_areaSelectSnsNo", Value(-1)},
    };
}

TEST_F(SaveFile, RoundTripKeepsEveryKeyWithItsType) {
    writeSave(fullSave());
    // A new game already holds -1 here, so without this 6 a load that skipped the key would pass
    // unnoticed.
    dm().setAreaSelectSnsNo(6);  // the file's -1 must overwrite it
    dm().load();

    EXPECT_EQ(dm().getMobNums(), (std::vector<int>{2, 0, 1, 3}));
    EXPECT_EQ(dm().getStartNum(), 12);
    EXPECT_EQ(dm().getPopupVersion(), 4);
    EXPECT_EQ(dm().getReviewVersion(), 3);
    EXPECT_EQ(dm().getTutorialState(), 7);
    EXPECT_EQ(dm().getCouponNum(), 5);
    EXPECT_FALSE(dm().getReviewFlg());
    // The text shows what is left to the next level, not what was gained: at level 3 the step is
    // 100, and 100 - 17 = 83.
    EXPECT_EQ(dm().getFormatExpNum(), "83/100");
    EXPECT_EQ(dm().getLv(), 3);
    EXPECT_EQ(dm().getCharactorNum(), 8);
    EXPECT_EQ(areaStates(), (std::vector<int>{4, 4, 2, 3, 1, 0, 0, 4, 0, 0}));
    EXPECT_EQ(killNums(), (std::vector<int>{40, 3, 27}));
    EXPECT_EQ(viewedEndings(), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(dm().getCurrentArea(), 3);
    EXPECT_EQ(dm().getRound(), 2);
    EXPECT_TRUE(dm().getOpeningFlg());
    EXPECT_EQ(dm().getAreaSelectSnsNo(), -1);
    EXPECT_EQ(dm().getInitMobNum(), 2);   // 20 s since the last spawn
    EXPECT_TRUE(dm().checkViewGoodAd());  // left 500 s ago

    // Takes the input file away, so that what is read next can only come from save().
    std::filesystem::remove(savePath());
    dm().save();
    ValueMap written = readSave();
    EXPECT_EQ(written, fullSave());

    // Types as the file declares them, not merely equal values.
    ASSERT_EQ(written.size(), 20u);
    const std::set<std::string> intArrays = {"_mobNums", "_areaOpenState", "_killNums"};
    for (const auto& [key, value] : written) {
        if (intArrays.count(key)) {
            ASSERT_EQ(value.type(), Value::Type::Array) << key;
            for (const auto& item : value.asArray()) {
                EXPECT_EQ(item.type(), Value::Type::Integer) << key;
            }
        } else if (key == "_viewEnding") {
            ASSERT_EQ(value.type(), Value::Type::Array);
            for (const auto& item : value.asArray()) {
                EXPECT_EQ(item.type(), Value::Type::Boolean);
            }
        } else if (key == "_openingFlg") {
            EXPECT_EQ(value.type(), Value::Type::Boolean);
        } else {
            EXPECT_EQ(value.type(), Value::Type::Integer) << key;
        }
    }
    // No other value in fullSave() is negative, so this text must come from _areaSelectSnsNo. It
    // shows that -1 is written out as a plain integer and not left out as a default.
    EXPECT_NE(readWholeFile(savePath()).find("<integer>-1</integer>"), std::string::npos);
}

// A load is not a full reset. The lists are rebuilt from their defaults and then from the file,
// while a scalar whose key is missing keeps the value it had. That is why a test that needs a
// clean state calls relaunch() instead of loading twice.
TEST_F(SaveFile, LoadResetsTheListsAndKeepsMemoryOnlyFields) {
    loadSave({{"_mobNums", Value(ints({1, 1}))}, {"_couponNum", Value(2)}});
    dm().setMobNum(0);
    dm().setVideoAdFlg(true);
    dm().setForgroundFlg(true);
    dm().setShowEndingNo(1);
    dm().startFeverTime(nullptr);
    dm().addCouponNum(3);

    // A file without lists still resets them; keys it lacks keep their memory value.
    writeSave({{"_tutorialState", Value(6)}});
    dm().load();
    EXPECT_TRUE(dm().getMobNums().empty());
    EXPECT_EQ(areaStates()[0], 2);
    // 2 from the first file plus the 3 added since; the second file has no _couponNum, so the sum
    // survives the load.
    EXPECT_EQ(dm().getCouponNum(), 5);
    EXPECT_TRUE(dm().getVideoAdFlg());
    EXPECT_TRUE(dm().getForgroundFlg());
    EXPECT_TRUE(dm().getShowEndingFlg());
    EXPECT_TRUE(dm().getFeverFlg());

    // An empty dictionary stops after the reset: every other field stays.
    dm().setMobNum(2);
    writeWholeFile(savePath(), engine::Plist::toXml(Value(ValueMap{})));
    dm().load();
    EXPECT_TRUE(dm().getMobNums().empty());
    EXPECT_EQ(dm().getCouponNum(), 5);
    EXPECT_TRUE(dm().getTutorialEndFlg());
    EXPECT_TRUE(saveExists());  // an empty file is a readable one: nothing is moved aside
}

// The lists have fixed lengths of 10 areas, 3 kill counts and 4 endings. File values are laid over
// the defaults position by position: {6} gives {6, 0, 0}, and {1, 2, 3, 4, 5} gives {1, 2, 3}.
// Code that indexes these lists relies on the lengths holding for any file.
TEST_F(SaveFile, FileArraysNeverGrowTheResetLists) {
    struct Case {
        const char* what;
        ValueMap keys;
        std::vector<int> areas;
        std::vector<int> kills;
        std::vector<bool> endings;
    };
    const std::vector<bool> none = {false, false, false, false};
    // The longer arrays come with _currentArea 9 because they describe a finished lap, with area 9
    // in state 3. With another current area, load() would put that one back to 3 and the expected
    // list would no longer match.
    const Case cases[] = {
        {"empty arrays",
         {{"_areaOpenState", Value(ValueArray{})}, {"_killNums", Value(ValueArray{})}},
         {2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0},
         none},
        {"shorter arrays",
         {{"_areaOpenState", Value(ints({4, 2}))},
          {"_killNums", Value(ints({6}))},
          {"_viewEnding", Value(bools({true}))}},
         {4, 2, 0, 0, 0, 0, 0, 0, 0, 0},
         {6, 0, 0},
         {true, false, false, false}},
        {"longer arrays",
         {{"_areaOpenState", Value(ints({4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 1, 1}))},
          {"_currentArea", Value(9)},
          {"_killNums", Value(ints({1, 2, 3, 4, 5}))},
          {"_viewEnding", Value(bools({false, true, false, true, true, true}))}},
         {4, 4, 4, 4, 4, 4, 4, 4, 4, 3},
         {1, 2, 3},
         {false, true, false, true}},
    };
    for (const auto& c : cases) {
        relaunch();
        loadSave(c.keys);
        EXPECT_EQ(areaStates(), c.areas) << c.what;
        EXPECT_EQ(killNums(), c.kills) << c.what;
        EXPECT_EQ(viewedEndings(), c.endings) << c.what;

        dm().save();
        // The saved arrays must have the full lengths too, so a short or long array is evened out
        // by one load and save.
        ValueMap written = readSave();
        EXPECT_EQ(written["_areaOpenState"].asArray().size(), 10u) << c.what;
        EXPECT_EQ(written["_killNums"].asArray().size(), 3u) << c.what;
        EXPECT_EQ(written["_viewEnding"].asArray().size(), 4u) << c.what;
    }
}

TEST_F(SaveFile, KeysOfTheWrongTypeReadThroughConversions) {
    loadSave({
        {"_openingFlg", Value(2)},                   // integer as flag: not 0
        {"_exp", Value("7")},                        // decimal text
        {"_couponNum", Value(true)},                 // flag as integer
        {"_viewEnding", Value(ints({1, 0, 5, 0}))},  // integers as flags
        {"_killNums", Value(ValueArray{Value("4"), Value(true), Value(2.9)})},
        {"_mobNums", Value(3)},            // not an array: no entries
        {"_areaOpenState", Value("4,4")},  // not an array: the reset stays
    });
    EXPECT_TRUE(dm().getOpeningFlg());
    // The text "7" was read as a number: 25 - 7 = 18 left at level 0.
    EXPECT_EQ(dm().getFormatExpNum(), "18/25");
    EXPECT_EQ(dm().getCouponNum(), 1);
    EXPECT_EQ(viewedEndings(), (std::vector<bool>{true, false, true, false}));
    // Each element is converted on its own: the text "4" gives 4, true gives 1, and 2.9 is cut to
    // 2, not rounded to 3.
    EXPECT_EQ(killNums(), (std::vector<int>{4, 1, 2}));
    EXPECT_TRUE(dm().getMobNums().empty());
    EXPECT_EQ(areaStates()[0], 2);

    // Written back with the declared types.
    dm().save();
    ValueMap written = readSave();
    EXPECT_EQ(written["_openingFlg"], Value(true));
    EXPECT_EQ(written["_exp"], Value(7));
    EXPECT_EQ(written["_viewEnding"], Value(bools({true, false, true, false})));
    EXPECT_EQ(written["_killNums"], Value(ints({4, 1, 2})));
}

TEST_F(SaveFile, CountersAtTheLimitsOfADamagedFileStaySound) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // Every counter starts at the largest int, where one more step would overflow, which is
    // undefined for signed integers. Each must stay at the limit. The fourth kill count is
    // dropped, as the list holds three.
    loadSave({{"_exp", Value(kMax)},
              {"_startNum", Value(kMax)},
              {"_killNums", Value(ints({kMax, 0, 0, 0}))},
              {"_mobNums", Value(ints({0}))}});
    dm().incExp();
    dm().incStartNum();
    dm().subMobNum(0);
    EXPECT_EQ(dm().getExp(), kMax);
    EXPECT_EQ(dm().getStartNum(), kMax);
    EXPECT_EQ(dm().getKillNum(0), kMax);
    EXPECT_EQ(dm().getExpPer(), 0);
    // What is left is held at 0 once the experience passes the step; 25 minus the largest int
    // would otherwise show as a huge negative number.
    EXPECT_EQ(dm().getFormatExpNum(), "0/25");

    // Counting down from the lowest coupon count the game can be driven to.
    loadSave({{"_couponNum", Value(0)}});
    // In memory the coupon count may fall below zero, here 0 - 3 = -3; only load() raises a
    // negative count to 0. Adding the smallest int to -3 would overflow, so the sum stops at that
    // limit, and so does the next subtraction.
    for (int i = 0; i < 3; ++i) {
        dm().subCouponNum();
    }
    EXPECT_EQ(dm().getCouponNum(), -3);
    dm().addCouponNum(kMin);
    EXPECT_EQ(dm().getCouponNum(), kMin);
    dm().subCouponNum();
    EXPECT_EQ(dm().getCouponNum(), kMin);
}

// Files that parse but hold what the game never writes: each value is brought back into the
// range the game works in (with one log line), and what is saved afterwards loads back alike.
TEST_F(SaveFile, ImpossibleValuesAreBroughtIntoRange) {
    // Static because the captureless lambdas below pass it to EXPECT_EQ, which takes its arguments
    // by reference; a plain local constant would need a capture there.
    static constexpr int kMax = std::numeric_limits<int>::max();
    // Reading this as 5 would give a valid coupon count and hide the damage. The expected result
    // of 9 shows that the limit is applied to the wide value, before it is narrowed to int.
    constexpr int64_t kOver = 4'294'967'301;  // 2^32 + 5: a bare cast reads it as 5
    auto many = [](int n, Value item) { return Value(ValueArray(static_cast<size_t>(n), item)); };
    struct Case {
        const char* what;
        ValueMap keys;
        // Called twice for each case, after loading the damaged file and again after saving and
        // reloading, so it must only read the state and not change it.
        std::function<void(DataManager&)> expect;
        bool tutorialKey = true;  // the case's keys come on top of an ended tutorial
        bool inRange = false;     // nothing to bring back, so no log line
    };
    const Case cases[] = {
        {"kinds outside 0-3 leave",
         {{"_mobNums", many(11, Value(7))}},
         [](DataManager& d) { EXPECT_TRUE(d.getMobNums().empty()); }},
        {"kinds outside 0-3 among good ones",
         {{"_mobNums", Value(ints({-1, 0, 4, 3, 9, 2}))}},
         [](DataManager& d) { EXPECT_EQ(d.getMobNums(), (std::vector<int>{0, 3, 2})); }},
        {"more than ten entries keep the newest ten",
         {{"_mobNums", Value(ints({0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}))}},
         [](DataManager& d) {
             // Twelve entries go in and the first two, 0 and 1, are dropped, so the list now
             // begins at the old third entry.
             EXPECT_EQ(d.getMobNums(), (std::vector<int>{2, 0, 1, 2, 0, 1, 2, 0, 1, 2}));
         }},
        {"a list that would be re-saved over the read limit",
         {{"_mobNums", many(200'000, Value(true))}},
         [](DataManager& d) { EXPECT_EQ(d.getMobNums(), std::vector<int>(10, 1)); }},
        {"tutorial state -1", {{"_tutorialState", Value(-1)}},
         [](DataManager& d) { EXPECT_EQ(d.getTutorialState(), 6); }},
        {"tutorial state 1", {{"_tutorialState", Value(1)}},
         [](DataManager& d) { EXPECT_EQ(d.getTutorialState(), 6); }},
        {"tutorial state 2^31", {{"_tutorialState", Value(int64_t{1} << 31)}},
         [](DataManager& d) { EXPECT_TRUE(d.getTutorialEndFlg()); }},
        {"no tutorial state in an existing file",
         {{"_couponNum", Value(3)}},
         [](DataManager& d) {
             // A readable file without this key counts as past the tutorial, since the game writes
             // no file before the tutorial ends. Having no file at all gives state 0 instead.
             EXPECT_EQ(d.getTutorialState(), 6);
             EXPECT_EQ(d.getCouponNum(), 3);
         },
         false},
        {"area states outside 0-4 are closed",
         {{"_areaOpenState", Value(ints({4, 7, 2, -3, 5, 0, 0, 0, 0, 0}))}},
         [](DataManager& d) {
             // Positions 1, 3 and 4 held 7, -3 and 5. They become 0, not the nearest valid state,
             // so damage never hands out a cleared area.
             for (int area : {1, 3, 4}) {
                 EXPECT_EQ(d.getAreaOpenState(area), 0) << area;
             }
             EXPECT_EQ(d.getAreaOpenState(2), 2);
         }},
        {"no area selectable: the lowest closed one opens",
         {{"_areaOpenState", Value(ints({4, 3, 0, 0, 0, 0, 0, 0, 0, 0}))}},
         [](DataManager& d) {
             // Areas 0 and 1 are cleared and the rest closed, which would leave the player nothing
             // to choose. Just one area opens, the lowest closed one, and it gets state 1; area 3
             // stays closed.
             EXPECT_EQ(d.getAreaOpenState(2), 1);
             EXPECT_EQ(d.getAreaOpenState(3), 0);
         }},
        {"every area closed: area 0 opens",
         {{"_areaOpenState", Value(ints({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))}},
         [](DataManager& d) { EXPECT_EQ(d.getAreaOpenState(0), 1); }},
        {"every area cleared is the lap's end, not a fault",
         {{"_areaOpenState", Value(ints({4, 4, 4, 4, 4, 4, 4, 4, 4, 3}))},
          {"_currentArea", Value(9)}},
         [](DataManager& d) {
             // States 3 and 4 both count as cleared, so ending() holds and no area needs opening.
             // The values are left alone and no log line is expected.
             EXPECT_TRUE(d.ending());
             EXPECT_EQ(d.getAreaOpenState(0), 4);
             EXPECT_EQ(d.getAreaOpenState(9), 3);
         },
         true, true},
        // The title sends a current area in state 4 to the area selection, which would have
        // nothing to offer: the lap is over, so the current area goes back to "cleared, not yet
        // shown" and the title plays the ending the lap earned.
        {"every area cleared and shown leads to the lap's ending",
         {{"_areaOpenState", Value(ints({4, 4, 4, 4, 4, 4, 4, 4, 4, 4}))},
          {"_currentArea", Value(9)}},
         [](DataManager& d) {
             // Only the current area goes back to 3; area 8 keeps its 4.
             EXPECT_TRUE(d.ending());
             EXPECT_EQ(d.getAreaOpenState(9), 3);
             EXPECT_EQ(d.getAreaOpenState(8), 4);
         }},
        {"every area cleared, the current one shown",
         {{"_areaOpenState", Value(ints({4, 4, 4, 4, 4, 4, 4, 4, 4, 3}))},
          {"_currentArea", Value(0)}},
         [](DataManager& d) {
             EXPECT_TRUE(d.ending());
             EXPECT_EQ(d.getAreaOpenState(0), 3);
             EXPECT_EQ(d.getAreaOpenState(1), 4);
         }},
        {"level above the table", {{"_lv", Value(10)}},
         [](DataManager& d) { EXPECT_EQ(d.getLv(), 9); }},
        {"negative level", {{"_lv", Value(-1)}}, [](DataManager& d) { EXPECT_EQ(d.getLv(), 0); }},
        {"coupons beyond int32", {{"_couponNum", Value(kOver)}},
         [](DataManager& d) { EXPECT_EQ(d.getCouponNum(), 9); }},
        {"coupons above nine", {{"_couponNum", Value(12)}},
         [](DataManager& d) { EXPECT_EQ(d.getCouponNum(), 9); }},
        {"negative coupons", {{"_couponNum", Value(-4)}},
         [](DataManager& d) { EXPECT_EQ(d.getCouponNum(), 0); }},
        {"current area beyond the catalog", {{"_currentArea", Value(10)}},
         [](DataManager& d) { EXPECT_EQ(d.getCurrentArea(), 9); }},
        {"negative current area", {{"_currentArea", Value(-1)}},
         [](DataManager& d) { EXPECT_EQ(d.getCurrentArea(), 0); }},
        {"negative experience", {{"_exp", Value(-5)}},
         [](DataManager& d) {
             EXPECT_EQ(d.getExp(), 0);
             EXPECT_EQ(d.getFormatExpNum(), "25/25");
         }},
        {"kill counts below zero and beyond int32",
         {{"_killNums", Value(ValueArray{Value(-1), Value(kOver), Value(3)})}},
         [](DataManager& d) {
             // A kill count has no upper limit but the int itself, so the oversized value becomes
             // the largest int, where coupons stop at 9. The bad neighbours leave the good 3
             // untouched.
             EXPECT_EQ(d.getKillNum(0), 0);
             EXPECT_EQ(d.getKillNum(1), kMax);
             EXPECT_EQ(d.getKillNum(2), 3);
         }},
        {"counters below zero or beyond int32",
         {{"_startNum", Value(-2)}, {"_round", Value(int64_t{1} << 40)}},
         [](DataManager& d) {
             EXPECT_EQ(d.getStartNum(), 0);
             EXPECT_EQ(d.getRound(), kMax);
         }},
        {"negative lap", {{"_round", Value(-1)}}, [](DataManager& d) { EXPECT_EQ(d.getRound(), 0); }},
        {"share area beyond the catalog", {{"_areaSelectSnsNo", Value(12)}},
         [](DataManager& d) { EXPECT_EQ(d.getAreaSelectSnsNo(), -1); }},
        {"a time beyond int32 is not read", {{"_lastSpawnTime", Value(kOver)}},
         [](DataManager& d) { EXPECT_EQ(d.getLastSpawnTime(), 0); }},
    };
    for (const Case& c : cases) {
        // Names the case in any failure below, including those raised inside its expect lambda,
        // which has no message of its own.
        SCOPED_TRACE(c.what);
        relaunch();
        ValueMap keys = c.keys;
        // emplace() leaves an existing key alone, so a case that brings its own _tutorialState
        // keeps it. The case that tests the missing key turns this off.
        if (c.tutorialKey) {
            keys.emplace("_tutorialState", Value(6));
        }
        writeSave(keys);
        LogCapture log;
        dm().load();
        c.expect(dm());
        // One line per load, however many values were brought back: the case with _startNum and
        // _round both out of range still logs once.
        EXPECT_EQ(log.count("out of range"), c.inRange ? 0 : 1);

        // Saved as it is now, the file is one the next launch reads, and it reads the same.
        dm().save();
        // The file size is read straight from disk on the next line, so the writer must have
        // finished. The size check matters most for the list of 200,000 entries, which has to be
        // cut to ten before it is saved.
        ASSERT_TRUE(dm().waitForSaves());
        EXPECT_LE(std::filesystem::file_size(savePath()), engine::Plist::kMaxFileBytes);
        relaunch();
        log.clear();
        dm().load();
        c.expect(dm());
        // The corrected state must itself be in range. A correction that needed another one on the
        // next launch would show up here as a second log line.
        EXPECT_EQ(log.count("out of range"), 0);
    }
}

// A catalog so large that the state would be saved as a file the reader sets aside: the older
// file is kept instead, and the state knows its save failed.
TEST_F(SaveFile, AStateTooLargeToReadBackIsNotWritten) {
    std::string records;
    // Each record is 7 bytes here but adds one number to the saved area list, and
    // "<integer>0</integer>" takes 20. A catalog of 1.4 million bytes so leads to a save of at
    // least 4 million.
    for (int i = 0; i < 200'000; ++i) {
        records += "<dict/>";
    }
    writeWholeFile(
        assets.file("area.plist"),
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>" + records + "</array></plist>");
    relaunch();
    ASSERT_EQ(dm().getMaxAreaNum(), 200'000);
    dm().load();
    endTutorial();
    // Written after load(), which would have moved this unreadable text aside. The test only
    // compares its bytes.
    writeWholeFile(savePath(), "older");

    LogCapture log;
    dm().save();
    dm().save();
    // Still true, because the refused state never became a write that could fail. A caller that
    // wants to know about a refusal has to ask getSaveFailedFlg().
    EXPECT_TRUE(dm().waitForSaves());
    // Compared inside EXPECT_TRUE so that a failure prints the message and not several megabytes
    // of property list.
    EXPECT_TRUE(readWholeFile(savePath()) == "older") << "the older file stays";
    EXPECT_TRUE(dm().getSaveFailedFlg());
    // Two saves were refused but one line is logged, so a state that stays too large does not fill
    // the log.
    EXPECT_EQ(log.count("save refused"), 1);
}

TEST_F(SaveFile, LoadSeesTheNewestSave) {
    dm().load();
    endTutorial();
    dm().addCouponNum(1);
    dm().save();
    dm().addCouponNum(2);
    dm().save();
    dm().addCouponNum(4);  // never saved
    dm().load();           // no wait in between: load itself waits for the writer
    // 1 + 2 = 3 from the second save. Reading before the writer was done could give 1, and 7 would
    // mean the unsaved 4 had survived the load.
    EXPECT_EQ(dm().getCouponNum(), 3);
}

// Fails one system call of the durable replacement, as a full disk or a dying device would.
class FaultyIo : public engine::FileIo {
  public:
    // Each kind stops the replacement at a different step: writing the bytes, forcing them to
    // disk, or renaming over the old file. Calls that are not made to fail go through to the real
    // FileIo, so real files are involved up to that point.
    enum class Fail { Write, ShortWriteThenFull, Fsync, Rename };
    explicit FaultyIo(Fail fail) : fail_(fail) {}
    long write(int fd, const char* data, unsigned long size) override {
        if (fail_ == Fail::Write || (fail_ == Fail::ShortWriteThenFull && wrote_)) {
            errno = ENOSPC;
            return -1;
        }
        if (fail_ == Fail::ShortWriteThenFull) {
            wrote_ = true;
            // Writes half and returns that smaller count, as POSIX allows. For 1000 bytes the
            // caller sees 500 and has to ask for the rest, and that second call finds the disk
            // full. A caller that took the short count for success would install half a file.
            return FileIo::write(fd, data, size / 2);
        }
        return FileIo::write(fd, data, size);
    }
    int fsync(int fd) override {
        if (fail_ == Fail::Fsync) {
            errno = EIO;
            return -1;
        }
        return FileIo::fsync(fd);
    }
    int rename(const char* from, const char* to) override {
        if (fail_ == Fail::Rename) {
            errno = EXDEV;
            return -1;
        }
        return FileIo::rename(from, to);
    }

  private:
    Fail fail_;
    // Never set back, so a FaultyIo serves one save attempt; the test makes a new one for each
    // kind of failure.
    bool wrote_ = false;
};

TEST_F(SaveFile, AFailedSaveKeepsTheOldFileAndTheGame) {
    const std::pair<FaultyIo::Fail, const char*> faults[] = {
        {FaultyIo::Fail::Write, "write"},
        {FaultyIo::Fail::ShortWriteThenFull, "short write"},
        {FaultyIo::Fail::Fsync, "fsync"},
        {FaultyIo::Fail::Rename, "rename"},
    };
    dm().load();
    endTutorial();
    dm().addCouponNum(2);
    dm().save();
    ASSERT_TRUE(dm().waitForSaves());
    EXPECT_FALSE(dm().getSaveFailedFlg());

    for (const auto& [fail, what] : faults) {
        const std::string before = readWholeFile(savePath());
        dm().addCouponNum(1);
        FaultyIo io(fail);
        LogCapture log;
        engine::setFileIoForTesting(&io);
        dm().save();
        // The writer uses the replaced FileIo while it works, so the wait must come before the
        // real one is put back. Otherwise the write could escape the failure, or reach io after it
        // has gone out of scope.
        bool saved = dm().waitForSaves();
        engine::setFileIoForTesting(nullptr);

        EXPECT_FALSE(saved) << what;
        EXPECT_TRUE(dm().getSaveFailedFlg()) << what;
        EXPECT_EQ(readWholeFile(savePath()), before) << what;
        // The save file is the only thing in the folder: a failed replacement has cleaned up its
        // temporary file.
        EXPECT_EQ(filesIn(saves.path()), std::set<std::string>{"data.plist"}) << what;
        EXPECT_EQ(log.count("save failed"), 1) << what;

        // Memory kept the change; the next good save writes it and says saving works again.
        dm().save();
        EXPECT_EQ(readSave()["_couponNum"], Value(dm().getCouponNum())) << what;
        EXPECT_FALSE(dm().getSaveFailedFlg()) << what;
        EXPECT_EQ(log.count("work again"), 1) << what;
    }
    // 2 coupons from the start and one from each of the four rounds; no failed save lost a change
    // from memory.
    EXPECT_EQ(dm().getCouponNum(), 6);
}

// A data folder removed while the game runs (a cleaner, the player tidying up) is made again by
// the next save, which lands; the settings, which go through the same writer, land too.
TEST_F(SaveFile, ARemovedDataFolderIsMadeAgainAndTheNextSaveLands) {
    dm().load();
    endTutorial();
    dm().addCouponNum(2);
    dm().save();
    ASSERT_TRUE(dm().waitForSaves());

    // The second round shows that the folder is looked after on each save, and not just the first
    // time it goes missing.
    for (int removal = 0; removal < 2; ++removal) {
        SCOPED_TRACE(removal == 0 ? "first removal" : "removed again");
        std::filesystem::remove_all(saves.path());
        dm().addCouponNum(1);
        engine::KeyValueStore::shared().setInteger("key_se", removal);
        LogCapture log;
        dm().save();
        EXPECT_TRUE(dm().waitForSaves());
        EXPECT_FALSE(dm().getSaveFailedFlg());
        EXPECT_EQ(log.count("made it again"), 1);
        // Making the folder again is part of the same save, so the player is never told that
        // saving failed.
        EXPECT_EQ(log.count("save failed"), 0);
        EXPECT_EQ(readSave().size(), 20u);
        EXPECT_EQ(readSave()["_couponNum"], Value(dm().getCouponNum()));
        // flush() hands the settings to the writer and waitForDisk() waits until they are written;
        // without both, the file might not be there yet when it is looked for.
        engine::KeyValueStore::shared().flush();
        engine::KeyValueStore::shared().waitForDisk();
        EXPECT_TRUE(engine::FileUtils::isFileExist(saves.file("settings.plist")));
    }
}

TEST_F(SaveFile, AnUnreadableSaveIsMovedAsideAndANewGameStarts) {
    std::string deep;
    for (int i = 0; i < 40; ++i) {
        deep += "<array>";
    }
    // Each entry is refused for a different reason: bytes that are not XML, a document cut off
    // after 300 characters, a root that is not a dictionary, arrays 40 deep, and a file one byte
    // over the size limit.
    const std::pair<const char*, std::string> damaged[] = {
        {"not a property list", "\x01\x02 garbage \xff"},
        {"torn in the middle", engine::Plist::toXml(Value(fullSave())).substr(0, 300)},
        {"root is an array", engine::Plist::toXml(Value(ints({1, 2, 3})))},
        {"nested too deep", "<?xml version=\"1.0\"?><plist version=\"1.0\">" + deep},
        {"over the size limit", std::string(engine::Plist::kMaxFileBytes + 1, ' ')},
    };
    for (const auto& [what, content] : damaged) {
        relaunch();
        std::filesystem::remove_all(saves.path());
        std::filesystem::create_directories(saves.path());
        // The name of the copy carries the clock's time, so each case moves on a second to get its
        // own. The expected name must be built after this step to match the one load() uses.
        clock->advance(1);
        const std::string aside = savePath() + engine::format(".bad-%d", clock->now());
        writeWholeFile(savePath(), content);

        LogCapture log;
        dm().load();
        EXPECT_EQ(log.count("kept as"), 1) << what;
        EXPECT_FALSE(saveExists()) << what;
        ASSERT_TRUE(engine::FileUtils::isFileExist(aside)) << what;
        EXPECT_EQ(readWholeFile(aside), content) << what;
        EXPECT_EQ(areaStates(), (std::vector<int>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0})) << what;
        // An unreadable file starts the tutorial again from 0, unlike a readable one that merely
        // lacks the key, which counts as past it.
        EXPECT_EQ(dm().getTutorialState(), 0) << what;

        // The new game's first save leaves the damaged copy alone.
        endTutorial();
        dm().save();
        EXPECT_EQ(readSave().size(), 20u) << what;
        EXPECT_EQ(readWholeFile(aside), content) << what;
    }
}

TEST_F(SaveFile, TwoDamagedSavesInOneSecondAreBothKept) {
    // The clock stands still in this test, so both copies ask for the same name. The second one
    // gets "-1" added instead of replacing the first, and no damaged save is lost.
    const std::string aside = savePath() + engine::format(".bad-%d", kStart);
    LogCapture log;
    writeWholeFile(savePath(), "first");
    dm().load();
    writeWholeFile(savePath(), "second");
    dm().load();
    EXPECT_EQ(readWholeFile(aside), "first");
    EXPECT_EQ(readWholeFile(aside + "-1"), "second");
    EXPECT_EQ(log.count("kept as"), 2);
}

}  // namespace
}  // namespace state_test
