// Two whole runs of the game in one process, one after the other: the second starts from
// nothing, whatever the first left behind.
#include <optional>

#include "engine/image/SpriteFrameCache.h"
#include "engine/runtime/Runtime.h"
#include "host/driver/ScriptRunner.h"
#include "promo/QumoAdManager.h"
#include "tests/shell/ShellFixture.h"

namespace {

using shell_testing::ShellTest;

// Launch, the title, the main scene, the background: then the session ends.
constexpr const char* kRun = R"(wait 7
expect scene Title
goto Game
wait 1
expect scene Game
background
)";

const char* kPastTheTutorial = R"(<?xml version="1.0"?>
<plist version="1.0"><dict><key>_tutorialState</key><integer>7</integer>
<key>_openingFlg</key><true/><key>_currentArea</key><integer>0</integer>
<key>_couponNum</key><integer>4</integer>
<key>_areaOpenState</key><array><integer>2</integer></array></dict></plist>)";

class TwoSessions : public ShellTest {
  protected:
    void play() {
        auto parsed = AutomationScript::parse(kRun);
        ASSERT_TRUE(parsed.ok());
        ScriptRunner runner(*session, "");
        auto error = runner.run(parsed.commands);
        ASSERT_FALSE(error) << error->describe();
    }
};

TEST_F(TwoSessions, TheSecondSeesNoneOfTheFirstsServices) {
    engine::Runtime* const outer = &engine::Runtime::current();

    // The first run fetches the promotion over the real HTTP client (nothing answers there).
    testing_support::writeWholeFile(data.file("data.plist"), kPastTheTutorial);
    SessionOptions first = options();
    first.promotionTransport = nullptr;
    first.promotionUrl = "http://127.0.0.1:9/sorvelg/info.php";
    start(first);
    ASSERT_NE(&engine::Runtime::current(), outer);
    play();
    EXPECT_EQ(DataManager::getInstance().getCouponNum(), 4);
    EXPECT_NE(engine::SpriteFrameCache::shared().find("window_x.png"), nullptr);
    EXPECT_FALSE(SceneDirectory::requests().empty());
    session.reset();
    EXPECT_EQ(&engine::Runtime::current(), outer);  // handed back as the first ended

    // The second, on another folder and without the promotion.
    testing_support::TempDir otherData;
    SessionOptions second = options();
    second.dataDir = otherData.path();
    second.promotionTransport = nullptr;
    second.promotionUrl.clear();
    second.clockStart = shell_testing::kStart + 500;
    struct Before {
        bool framesEmpty = false, noRequests = false, noScene = false, newClock = false;
        std::string settings;
    } before;
    std::optional<testing_support::LogCapture> log;
    second.beforeLaunch = [&](DesktopHost&) {
        log.emplace();  // in the second runtime's log
        before.framesEmpty = !engine::SpriteFrameCache::shared().find("window_x.png");
        before.noRequests = SceneDirectory::requests().empty();
        before.noScene = engine::SceneRunner::shared().runningScene() == nullptr;
        before.newClock = engine::Clock::now() == shell_testing::kStart + 500;
        before.settings = engine::KeyValueStore::shared().path();
    };
    start(second);
    EXPECT_TRUE(before.framesEmpty);
    EXPECT_TRUE(before.noRequests);
    EXPECT_TRUE(before.noScene);
    EXPECT_TRUE(before.newClock);
    EXPECT_EQ(before.settings, otherData.file("settings.plist"));
    // A new game: the tutorial from the start, none of the first run's coupons.
    EXPECT_EQ(DataManager::getInstance().getTutorialState(), 0);
    EXPECT_NE(DataManager::getInstance().getCouponNum(), 4);
    frames(60 * 7);
    // No transport was handed over from the first run: nothing is sent.
    EXPECT_EQ(log->count("127.0.0.1:9"), 0);
    EXPECT_EQ(session->host().calls().empty(), false);
    log.reset();
    session->enterBackground();
    session.reset();
    EXPECT_EQ(&engine::Runtime::current(), outer);
}

}  // namespace
