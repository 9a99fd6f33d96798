/*
 * Exercises the parts of the game state outside area progress: catalog texts, leaving reminders,
 * coupons, the review offer, advert timing, unsaved flags and the local date. The tests call dm()
 * and compare its answers with the recorded host calls, the log or the save file. Time is moved by
 * setting the fixture's clock, never by waiting. Where saving matters, relaunch() followed by
 * load() separates what was written from what was only in memory.
 */
#include "tests/state/StateFixture.h"

namespace state_test {
namespace {

using testing_support::LogCapture;

class Extras : public StateTest {};

// Builds the run of wide U+3000 spaces that ends a reminder text, so that the expected padding is
// a visible count.
std::string ideographicSpaces(int count) {
    std::string run;
    for (int i = 0; i < count; ++i) {
        run += "\u3000";
    }
    return run;
}

TEST_F(Extras, CatalogTexts) {
    EXPECT_EQ(dm().getMaxAreaNum(), 10);
    EXPECT_EQ(dm().getAreaName(3), "area 3");
    EXPECT_EQ(dm().getAreaDetail(3), "area 3 line 1\nline 2\nline 3");
    EXPECT_EQ(dm().getCollectionName(9), "collection 9");
    // Collection numbers past the end fall back to the last entry, so 99 reads as 9. Area numbers
    // do not: 10 gives an empty name. A negative collection number is also empty.
    EXPECT_EQ(dm().getCollectionName(99), dm().getCollectionName(9));
    EXPECT_EQ(dm().getCollectionDetail(99), "collection 9 line 1\nline 2\nline 3");
    EXPECT_EQ(dm().getCollectionDetail(0).find('\\'), std::string::npos);
    EXPECT_EQ(dm().getAreaName(10), "");
    EXPECT_EQ(dm().getCollectionDetail(-1), "");
}

// With no entries there is no last collection for 99 to fall back on, so it is empty too, and
// ending() holds because no area is left to clear.
TEST_F(Extras, MissingCatalogsAreEmpty) {
    engine::FileUtils::setSearchPaths({saves.path() + "nowhere/"});
    relaunch();
    LogCapture log;
    dm().load();
    EXPECT_EQ(log.count("catalog"), 2);
    EXPECT_EQ(dm().getMaxAreaNum(), 0);
    EXPECT_EQ(dm().getAreaName(0), "");
    EXPECT_EQ(dm().getCollectionName(99), "");
    EXPECT_EQ(dm().getAreaOpenState(0), 0);
    EXPECT_TRUE(dm().ending());
    endTutorial();
    dm().clearCurrentArea();  // no area to clear: ignored with a log line, never a crash
    EXPECT_EQ(readSave()["_areaOpenState"], Value(ValueArray{}));
}

TEST_F(Extras, RemindersOnLeaving) {
    using Call = RecordingHost::Call;
    const char* cancel = "cancelLocalNotification";
    const char* show = "showLocalNotification";
    const char* cancelSig = "(I)V";
    const char* showSig = "(Ljava/lang/String;II)V";
    // The three cancels come first, then each reminder with its text, its delay in seconds (one
    // hour, two days, three days) and the id that the cancel uses.
    const std::vector<Call> scheduled = {
        {cancel, cancelSig, {1}},
        {cancel, cancelSig, {2}},
        {cancel, cancelSig, {3}},
        {show,
         showSig,
         {"猫看着这边好像想说什么…。要试着对话吗？" + ideographicSpaces(9), 3600, 1}},
        {show,
         showSig,
         {"…( ﾟдﾟ)ハッ！现在不是悠闲的休息的时候吧！？" + ideographicSpaces(7), 172800, 2}},
        {show,
         showSig,
         {"暑假会一直继续…啊，还…没关系…有关系！？" + ideographicSpaces(9), 259200, 3}},
    };

    dm().load();
    dm().setNotification();  // during the tutorial: nothing
    EXPECT_TRUE(host->calls.empty());

    endTutorial();
    struct Case {
        const char* what;
        int push;  // -1: never set (default on)
        std::vector<Call> calls;
    };
    // The default row must stay first: once a later row writes key_push, the setting is no longer
    // unset.
    const Case cases[] = {
        {"default", -1, scheduled},
        {"on", 1, scheduled},
        {"off", 0, {}},
    };
    for (const auto& c : cases) {
        if (c.push >= 0) {
            engine::KeyValueStore::shared().setInteger("key_push", c.push);
        }
        // Drops the calls of the row before, so that "off" proves that not even a cancel is sent.
        host->calls.clear();
        dm().setNotification();
        EXPECT_EQ(host->calls, c.calls) << c.what;
    }

    // The settings switch cancels all three at once.
    host->calls.clear();
    dm().resetNotification();
    EXPECT_EQ(host->calls, std::vector<Call>(scheduled.begin(), scheduled.begin() + 3));
}

TEST_F(Extras, CouponsStopAtNine) {
    // Each pair is the amount added and the total after it: 7 + 5 would be 12 but stops at 9.
    const std::pair<int, int> adds[] = {{1, 1}, {6, 7}, {5, 9}, {3, 9}, {0, 9}};
    for (const auto& [add, after] : adds) {
        dm().addCouponNum(add);
        EXPECT_EQ(dm().getCouponNum(), after) << "+" << add;
    }
    // Subtracting has no lower limit: ten steps down from 9 end at -1.
    for (int i = 0; i < 10; ++i) {
        dm().subCouponNum();
    }
    EXPECT_EQ(dm().getCouponNum(), -1);  // callers check before using one
}

TEST_F(Extras, ReviewOfferAndVersions) {
    dm().load();
    LogCapture log;
    EXPECT_FALSE(dm().getReviewFlg());  // tutorial still running, review never used
    endTutorial();
    EXPECT_TRUE(dm().getReviewFlg());
    EXPECT_TRUE(log.contains("review no 0 == 1"));
    // Using the review raises the logged number from 0 to 1, which ends the offer.
    dm().setReviewFlg();
    EXPECT_FALSE(dm().getReviewFlg());
    EXPECT_TRUE(log.contains("review no 1 == 1"));

    dm().setReviewVersion(5);
    dm().setPopupVersion(2);
    dm().save();
    ValueMap written = readSave();
    EXPECT_EQ(written["_reviewNo"], Value(1));
    EXPECT_EQ(written["_reviewVersion"], Value(5));
    EXPECT_EQ(written["_popupVersion"], Value(2));
}

TEST_F(Extras, ReturnAdvertAfterMoreThanFiveMinutes) {
    dm().setGoodAdTime();
    // The limit is strict: exactly 300 seconds away is still too short, 301 is enough.
    const std::pair<int, bool> returns[] = {{0, false}, {300, false}, {301, true}, {5000, true}};
    for (const auto& [away, shown] : returns) {
        clock->set(kStart + away);
        EXPECT_EQ(dm().checkViewGoodAd(), shown) << away;
    }
}

TEST_F(Extras, InterstitialThrottle) {
    LogCapture log;
    // Only a request that gets through restarts the wait, which must exceed 60 seconds. The
    // refusal at 60 does not delay 61; after that, 121 is just 60 seconds on and fails, while 122
    // passes.
    const std::pair<int, bool> asks[] = {{0, true},  {1, false},   {60, false},
                                         {61, true}, {121, false}, {122, true}};
    for (const auto& [at, through] : asks) {
        clock->set(kStart + at);
        EXPECT_EQ(dm().checkAmoadInter(), through) << at;
    }
    // Refused requests log too, one line for each of the six. The last line shows the time now and
    // that of the previous pass, at 61.
    EXPECT_EQ(log.count("aaa now"), 6);
    EXPECT_TRUE(log.contains(engine::format("aaa now %d %d", kStart + 122, kStart + 61)));
}

TEST_F(Extras, FlagsKeptInMemoryOnly) {
    LogCapture log;
    EXPECT_FALSE(dm().getVideoAdFlg());
    dm().setVideoAdFlg(true);
    EXPECT_TRUE(log.contains("video === 1"));
    EXPECT_EQ(dm().getAreaSelectSnsNo(), -1);
    dm().setAreaSelectSnsNo(4);
    dm().setForgroundFlg(true);
    endTutorial();
    dm().save();
    ValueMap written = readSave();
    // Unlike the two flags, this number is saved, so it is still 4 after the relaunch while they
    // are back to false.
    EXPECT_EQ(written["_areaSelectSnsNo"], Value(4));

    relaunch();  // a new process
    dm().load();
    EXPECT_FALSE(dm().getVideoAdFlg());
    EXPECT_FALSE(dm().getForgroundFlg());
    EXPECT_EQ(dm().getAreaSelectSnsNo(), 4);
}

TEST_F(Extras, TodayAndHourInLocalTime) {
    {
        testing_support::ScopedTimeZone zone("UTC0");
        EXPECT_EQ(dm().today(), 20231114);
        EXPECT_EQ(dm().hour(), 22);
    }
    {
        // In this POSIX form a negative offset lies east of UTC, so local time is eight hours
        // ahead and 22 h becomes 6 h on the next day.
        testing_support::ScopedTimeZone zone("CST-8");
        EXPECT_EQ(dm().today(), 20231115);
        EXPECT_EQ(dm().hour(), 6);
        clock->set(kStart + 63999);  // 23:59:59 local
        EXPECT_EQ(dm().today(), 20231115);
        EXPECT_EQ(dm().hour(), 23);
        clock->advance(1);
        EXPECT_EQ(dm().today(), 20231116);
        EXPECT_EQ(dm().hour(), 0);
    }
}

}  // namespace
}  // namespace state_test
