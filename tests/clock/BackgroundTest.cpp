// Days in the background: the application's hooks around the running main scene.
#include <algorithm>

#include "engine/scene/GridNode.h"
#include "play/kit/Modal.h"
#include "play/kit/Tags.h"
#include "tests/clock/ClockFixture.h"

using namespace clock_test;

namespace {

constexpr engine::Vec2 kItemButton{768 - 60, 1024 - 350};
constexpr engine::Vec2 kUseButton{384, 512 - 95 - 48};  // button_0.png hangs from (384, 417)
constexpr engine::Vec2 kOkButton{384, 512 - 95};
constexpr const char* kForegroundLine = "forground =!!!!!!!!!!!!!!!!!!!!!!!!!!!";

}  // namespace

TEST_F(ClockTest, DaysInTheBackgroundReloadTopUpShowTheReturnAdvertAndEndTheFever) {
    Played played;
    played.mobs = {0, 1, 2};
    played.coupons = 2;
    loadSave(played.file());
    startGame();
    frames(40);
    runner().tap(kItemButton);
    frames(12);
    runner().tap(kUseButton);
    ASSERT_TRUE(dm().getFeverFlg());
    ASSERT_NE(dynamic_cast<engine::GridNode*>(game()->childByTag(0)), nullptr);

    // Leaving in the middle of the fever: the loop stops, the leave time is stamped, the
    // state is on disk and the three reminders are scheduled afresh. The music plays on.
    host->calls.clear();
    app->enterBackground();
    EXPECT_FALSE(runner().loopRunning());
    EXPECT_FALSE(runner().stepFrame());
    EXPECT_EQ(dm().getGoodAdTime(), kStart);
    expectFileMatchesMemory();
    std::vector<std::string> methods;
    for (const auto& call : host->calls) {
        methods.push_back(call.method);
    }
    EXPECT_EQ(methods,
              (std::vector<std::string>{"cancelLocalNotification", "cancelLocalNotification",
                                        "cancelLocalNotification", "showLocalNotification",
                                        "showLocalNotification", "showLocalNotification"}));
    const auto reminders = host->callsTo("showLocalNotification");
    ASSERT_EQ(reminders.size(), 3u);
    const int delays[] = {3600, 172800, 259200};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reminders[i].args[1], HostArg(delays[i]));
        EXPECT_EQ(reminders[i].args[2], HostArg(i + 1));
    }
    EXPECT_EQ(audio->currentMusic(), "bgm_se/main.mp3");

    // Three days away; something changed in memory only must give way to the saved state.
    dm().addCouponNum(3);
    clock->advance(3 * kDay);
    testing_support::LogCapture log;
    app->enterForeground();
    EXPECT_TRUE(log.contains(kForegroundLine));
    EXPECT_TRUE(runner().loopRunning());
    EXPECT_TRUE(dm().getForgroundFlg());
    EXPECT_EQ(dm().getCouponNum(), played.coupons - 1);
    EXPECT_EQ(host->callsTo("showGoodAd").size(), 1u);
    EXPECT_FALSE(dm().getFeverFlg());
    EXPECT_EQ(mobCount(), 3);

    // The next frame tops up to ten; the last spawn is days old, so the oldest is renewed.
    frames(1);
    EXPECT_FALSE(dm().getForgroundFlg());
    EXPECT_EQ(mobCount(), 10);
    EXPECT_EQ(dm().getCurrentMobNum(), 9);
    EXPECT_EQ(dm().getKillNum(0), played.kills[0] + 1);

    // What is left of the fever's five frame seconds runs out: the plain picture comes back
    // and the item button answers again.
    frames(300);
    EXPECT_NE(dynamic_cast<engine::Sprite*>(game()->childByTag(0)), nullptr);
    EXPECT_EQ(dynamic_cast<engine::GridNode*>(game()->childByTag(0)), nullptr);
    runner().tap(kItemButton);
    EXPECT_NE(game()->childByTag<Modal>(tags::kWindow), nullptr);

    app->enterBackground();
    expectFileMatchesMemory();
    expectProgressIntact(played, {1, 0, 0}, 0, 1);
    expectStampsWithin(played.leftAt, kStart + 3 * kDay);
}

TEST_F(ClockTest, DaysInTheBackgroundDuringTheTutorialOnlyBringTheReturnAdvert) {
    dm().load();  // a first launch: no saved game
    startGame();
    frames(1);
    ASSERT_EQ(dm().getTutorialState(), 1);
    ASSERT_EQ(mobCount(), 6);
    // A mark in a list that a reload would reset (a new game has every other area closed).
    dm().setAreaOpenState(1, 1);

    app->enterBackground();
    EXPECT_FALSE(runner().loopRunning());
    EXPECT_FALSE(engine::FileUtils::isFileExist(DataManager::savePath()));
    EXPECT_TRUE(host->callsTo("showLocalNotification").empty());
    EXPECT_TRUE(host->callsTo("cancelLocalNotification").empty());

    clock->advance(3 * kDay);
    app->enterForeground();
    EXPECT_FALSE(dm().getForgroundFlg());
    EXPECT_EQ(dm().getAreaOpenState(1), 1) << "reloaded during the tutorial";
    EXPECT_EQ(host->callsTo("showGoodAd").size(), 1u);

    frames(60);
    EXPECT_EQ(mobCount(), 6);
    EXPECT_TRUE(dm().getMobNums().empty());
    EXPECT_EQ(visitor(), nullptr);
    EXPECT_EQ(dm().getLastSpawnTime(), 0);

    // The tutorial goes on where it was.
    runner().tap(kOkButton);
    frames(18);
    EXPECT_EQ(dm().getTutorialState(), 2);
    app->enterBackground();
    EXPECT_FALSE(engine::FileUtils::isFileExist(DataManager::savePath()));
}

TEST_F(ClockTest, AFeverLeftForTheBackgroundEndsOnTheFirstFrameBack) {
    Played played;
    played.mobs = {0, 1, 2};
    played.coupons = 3;
    loadSave(played.file());
    startGame();
    frames(40);
    auto useItem = [this] {
        runner().tap(kItemButton);
        frames(12);
        runner().tap(kUseButton);
    };
    auto count = [](const engine::Node& parent, int tag) {
        return std::count_if(parent.children().begin(), parent.children().end(),
                             [tag](const auto& child) { return child->tag() == tag; });
    };
    auto feverShowing = [&] {
        return dynamic_cast<engine::GridNode*>(game()->childByTag(0)) != nullptr ||
               count(*game(), 38) > 0 || count(*runner().runningScene(), 142) > 0;
    };

    // A second away inside the fever: it goes on.
    useItem();
    ASSERT_TRUE(dm().getFeverFlg());
    frames(60);
    app->enterBackground();
    clock->advance(1);
    app->enterForeground();
    frames(1);
    ASSERT_TRUE(dm().getFeverFlg());
    EXPECT_NE(dynamic_cast<engine::GridNode*>(game()->childByTag(0)), nullptr);
    EXPECT_EQ(count(*game(), 38), 1);

    // A minute away: the fever lapsed meanwhile, and the frame back shows the plain picture.
    frames(30);
    app->enterBackground();
    clock->advance(60);
    app->enterForeground();
    frames(1);
    EXPECT_FALSE(dm().getFeverFlg());
    EXPECT_FALSE(feverShowing());
    EXPECT_NE(dynamic_cast<engine::Sprite*>(game()->childByTag(0)), nullptr);
    EXPECT_FALSE(game()->scheduled("feverend"));

    // The next fever has one flash and its own five seconds.
    frames(30);
    useItem();
    ASSERT_TRUE(dm().getFeverFlg());
    EXPECT_EQ(count(*game(), 38), 1);
    EXPECT_EQ(count(*runner().runningScene(), 142), 1);
    frames(299);
    EXPECT_NE(dynamic_cast<engine::GridNode*>(game()->childByTag(0)), nullptr);
    frames(1);
    EXPECT_NE(dynamic_cast<engine::Sprite*>(game()->childByTag(0)), nullptr);
    frames(31);
    EXPECT_FALSE(feverShowing());
    EXPECT_EQ(dm().getCouponNum(), played.coupons - 2);
}
