/*
 * Each test runs a whole app session on a test host and checks what happens from launch through
 * splash and loading to the title, on leaving and returning, and on quitting. A test that needs a
 * saved game writes data.plist first, because start() reads it during launch. Time then moves
 * through frames(n) at 60 frames a second, or through shiftClock() for time spent away. Results
 * are read from the recorded scene requests, the calls made to the host, the log, the file on disk
 * and the DataManager singleton, which holds the game in memory.
 */
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/shell/Loading.h"
#include "engine/base/AtomicFile.h"
#include "engine/base/Plist.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/scene/Label.h"
#include "engine/scene/ProgressBar.h"
#include "tests/shell/ShellFixture.h"

namespace {

using shell_testing::ShellTest;

// What had happened at the moment a launch step ran.
struct Moment {
    // All start false, so a step that never ran fails the EXPECT_TRUE checks on its Moment. For
    // sceneRunning false is also the expected value, so that field proves nothing unless the
    // others are checked with it.
    bool stateLoaded = false;
    bool atlasLoaded = false;
    bool clickPreloaded = false;
    bool sceneRunning = false;
};

// The order is proved by snapshots: now() is taken inside the promotion request and inside the
// footer banner call, and both are compared with what should already be done by then.
TEST_F(ShellTest, LaunchRunsItsStepsInOrderAndShowsTheSplashLast) {
    // A saved game whose start count tells whether the state was read before a step.
    testing_support::writeWholeFile(data.file("data.plist"), R"(<?xml version="1.0"?>
<plist version="1.0"><dict><key>_startNum</key><integer>7</integer>
<key>_tutorialState</key><integer>6</integer></dict></plist>)");
    // The comparison with 7 is exact, so stateLoaded holds after the file is read and before this
    // start is counted; a stored 3 has become 4 by the time the title is asked for.
    auto now = [this] {
        Moment m;
        m.stateLoaded = DataManager::getInstance().getStartNum() == 7;
        m.atlasLoaded = engine::SpriteFrameCache::shared().find("loading_txt_0.png") != nullptr;
        m.clickPreloaded = audio->isPreloaded("bgm_se/btn.mp3");
        m.sceneRunning = engine::SceneRunner::shared().runningScene() != nullptr;
        return m;
    };
    Moment atPromotion;
    Moment atFooter;
    std::vector<std::string> callsBeforePromotion;
    SessionOptions o = options();
    // Null until beforeLaunch sets it. The promotion transport dereferences it, so this relies on
    // that hook running before the promotion is requested.
    DesktopHost* host = nullptr;
    o.promotionUrl = "http://promo.test/sorvelg/info.php";  // builds have none by default
    // Stands in for the network. The response handler is neither kept nor called, so the request
    // goes unanswered and launch has to carry on without a reply.
    o.promotionTransport = [&](const std::string&, const std::vector<std::string>&, size_t,
                               QumoAdManager::ResponseHandler) {
        atPromotion = now();
        for (const auto& call : host->calls()) {
            callsBeforePromotion.push_back(call.method);
        }
    };
    // Empty until the hook builds it, yet declared out here so that the capture is still alive
    // when the log is checked after start().
    std::optional<testing_support::LogCapture> log;
    o.beforeLaunch = [&](DesktopHost& h) {
        log.emplace();  // the session's own log
        host = &h;
        const HostActivity::Method* original = h.findStaticMethod("initFooterAdMob", "()V");
        // A failed ASSERT leaves just this lambda, not the test, so the launch would go on without
        // the wrapper and the atFooter checks below would fail as well.
        ASSERT_NE(original, nullptr);
        // A copy, because the wrapper is registered under the same name and signature as the entry
        // being pointed to. It is also captured by value, since this local is gone when the hook
        // returns.
        HostActivity::Method wrapped = *original;
        h.registerMethod("initFooterAdMob", "()V", [&, wrapped](const std::vector<HostArg>& a) {
            atFooter = now();
            return wrapped(a);
        });
    };
    start(o);

    EXPECT_TRUE(log->contains("main: native init"));
    EXPECT_TRUE(atPromotion.stateLoaded);
    EXPECT_TRUE(atPromotion.atlasLoaded);
    EXPECT_TRUE(atPromotion.clickPreloaded);
    EXPECT_TRUE(callsBeforePromotion.empty()) << "adverts are prepared after the promotion";
    EXPECT_FALSE(atPromotion.sceneRunning);
    EXPECT_TRUE(atFooter.atlasLoaded);
    EXPECT_FALSE(atFooter.sceneRunning) << "the footer banner is prepared before the splash";

    EXPECT_EQ(engine::SceneRunner::shared().frameInterval(), 1.0 / 60);
    EXPECT_EQ(engine::SceneRunner::shared().windowSize(), (engine::Size{768, 1024}));
    // The whole list is compared, so one more host method, or the same one twice, fails here.
    EXPECT_EQ(hostMethods(), std::vector<std::string>{"initFooterAdMob"});
    EXPECT_TRUE(session->host().adverts().icon.created);
    EXPECT_FALSE(session->host().adverts().icon.visible);
    EXPECT_EQ(screen(), "Splash");
    EXPECT_TRUE(SceneDirectory::requests().empty());
}

TEST_F(ShellTest, SplashShowsForOneAndAHalfSecondsThenFadesIntoTheLoading) {
    start();
    // 89 frames are about 1.483 s, one frame short of the 90 that make 1.5 s.
    frames(89);
    EXPECT_TRUE(SceneDirectory::requests().empty());
    frames(1);  // 1.5 s
    ASSERT_EQ(SceneDirectory::requests().size(), 1u);
    EXPECT_EQ(SceneDirectory::requests()[0].id, SceneId::Loading);
    EXPECT_EQ(SceneDirectory::requests()[0].transition.kind,
              engine::SceneTransition::Kind::FadeThroughBlack);
    EXPECT_DOUBLE_EQ(SceneDirectory::requests()[0].transition.seconds, 0.5);
    // The request is only recorded on frame 90; the loading screen is built and becomes the
    // running one on the next frame.
    frames(1);
    EXPECT_EQ(screen(), "Loading") << "the incoming scene counts during the fade";
    EXPECT_TRUE(engine::SceneRunner::shared().inTransition());
    // The fade lasts 0.5 s, which is 30 frames.
    frames(30);
    EXPECT_FALSE(engine::SceneRunner::shared().inTransition());
    EXPECT_EQ(callsTo("CCGATrackerSendView"), 1);
    // The view call is also the last one the host received, so its arguments can be read from the
    // back of the list.
    EXPECT_EQ(session->host().calls().back().args, std::vector<HostArg>{"loading"});
}

TEST_F(ShellTest, LoadingFillsTheBarInFiveStepsAndAsksForTheTitleOnceOnTheSixthTick) {
    testing_support::writeWholeFile(data.file("data.plist"), R"(<?xml version="1.0"?>
<plist version="1.0"><dict><key>_startNum</key><integer>3</integer>
<key>_tutorialState</key><integer>6</integer></dict></plist>)");
    start();
    frames(90);  // the splash asks for the loading; it is built on the next frame
    // Drops the splash's own request, so that the first one seen in the loop below is the request
    // for the title.
    SceneDirectory::clearRequests();
    frames(1);
    auto* loading = dynamic_cast<Loading*>(SceneDirectory::runningScreen());
    ASSERT_NE(loading, nullptr);
    auto* bar = loading->childByTag<engine::ProgressBar>(Loading::kBarTag);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->localZ(), 1);

    // The frames on which each 0.3 s step of the bar lands, and the value it lands on.
    std::vector<float> reached;
    std::vector<int> landedAt;
    int titleFrame = -1;
    // The sixth tick is due near frame 6 * 51 = 306. The bound of 400 ends the loop if no request
    // comes, and titleFrame then stays -1 and fails the timing check.
    for (int frame = 1; frame <= 400; ++frame) {
        frames(1);
        // Checked before the bar is read, because the bar belongs to the loading screen that the
        // title is about to replace.
        if (!SceneDirectory::requests().empty()) {
            titleFrame = frame;
            break;
        }
        // The bar glides between steps, so only whole multiples of 20 count as landings. At 20.4
        // the truncated value 20 passes the modulo test, but 20.4 differs from 20 and is rejected.
        // A value the bar rests on for many frames is recorded once, as it equals the last one.
        const float p = bar->percentage();
        if (p > 0 && (reached.empty() || p != reached.back()) && static_cast<int>(p) % 20 == 0 &&
            p == static_cast<float>(static_cast<int>(p))) {
            reached.push_back(p);
            landedAt.push_back(frame);
        }
    }
    // An ASSERT, because the lines below index landedAt up to 4; both vectors grow together, so
    // five values mean five frames.
    ASSERT_EQ(reached, (std::vector<float>{20, 40, 60, 80, 100}));
    // Ticks every 0.85 s (51 frames), each step taking 0.3 s (18 frames).
    EXPECT_NEAR(landedAt[0], 51 + 18, 2);
    // With these figures the steps land near frames 69, 120, 171, 222 and 273, and the title
    // follows near 306, 33 frames after the last.
    for (size_t i = 1; i < landedAt.size(); ++i) {
        EXPECT_NEAR(landedAt[i] - landedAt[i - 1], 51, 1) << "step " << i;
    }
    // The sixth tick finds the bar full.
    EXPECT_NEAR(titleFrame - landedAt[4], 51 - 18, 2);
    ASSERT_EQ(SceneDirectory::requests().size(), 1u);
    EXPECT_EQ(SceneDirectory::requests()[0].id, SceneId::Title);
    EXPECT_EQ(SceneDirectory::requests()[0].transition.kind, engine::SceneTransition::Kind::None);
    EXPECT_EQ(DataManager::getInstance().getStartNum(), 4);
    // 120 frames cover more than two further 51-frame ticks, enough for a repeated request or a
    // second count of the start to show.
    frames(120);
    EXPECT_EQ(SceneDirectory::requests().size(), 1u) << "the title is asked for once";
    EXPECT_EQ(DataManager::getInstance().getStartNum(), 4);
}

TEST_F(ShellTest, LoadingShowsTheDayOfTheProgress) {
    struct Case {
        int experience;
        const char* day;
    };
    for (const Case c : {Case{0, "1"}, Case{25, "30"}}) {
        SCOPED_TRACE(c.experience);
        session.reset();  // the last run ends (and saves) before the new file is written
        testing_support::writeWholeFile(
            data.file("data.plist"),
            "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>_exp</key><integer>" +
                std::to_string(c.experience) +
                "</integer><key>_tutorialState</key><integer>6</integer></dict></plist>");
        start();
        // 90 frames of splash and one more to build the loading screen.
        frames(91);
        ASSERT_EQ(screen(), "Loading");
        // Gathers the text of each label directly under the screen. Comparing the full list also
        // proves that the day is the only such label.
        std::vector<std::string> labels;
        for (const auto& child : SceneDirectory::runningScreen()->children()) {
            if (auto* label = dynamic_cast<engine::Label*>(child.get())) {
                labels.push_back(label->text());
                EXPECT_EQ(label->style().fontSize, 270);
                EXPECT_EQ(label->color(), (engine::Color3B{73, 60, 40}));
            }
        }
        EXPECT_EQ(labels, std::vector<std::string>{c.day});
    }
}

// Leaving and coming back, for each side of the 300 s return-advert gap, before and after
// the end of the tutorial.
struct AwayCase {
    bool tutorialEnded;
    int awaySeconds;
    bool returnAdvert;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AwayCase. It makes failures name the case in words instead of raw bytes.
void PrintTo(const AwayCase& c, std::ostream* out) {
    *out << (c.tutorialEnded ? "after" : "during") << " the tutorial, " << c.awaySeconds
         << " s away";
}

class AwayTest : public ShellTest, public ::testing::WithParamInterface<AwayCase> {};

TEST_P(AwayTest, BackgroundAndForegroundFollowTheTutorialAndTheGap) {
    const AwayCase c = GetParam();
    start();
    if (c.tutorialEnded) {
        endTutorial();
    }
    // Two coupons are held on leaving and three more are added while away. After the tutorial the
    // return reloads the saved 2; during it there is no file to reload, so memory keeps 2 + 3 = 5.
    DataManager::getInstance().addCouponNum(2);
    session->enterBackground();

    EXPECT_FALSE(engine::SceneRunner::shared().loopRunning());
    const uint64_t stoppedAt = engine::SceneRunner::shared().frameCount();
    frames(5);
    EXPECT_EQ(engine::SceneRunner::shared().frameCount(), stoppedAt) << "no frames while away";
    EXPECT_EQ(std::filesystem::exists(data.file("data.plist")), c.tutorialEnded);
    EXPECT_EQ(callsTo("showLocalNotification"), c.tutorialEnded ? 3 : 0);

    // Changed in memory after leaving: a reload on return brings back the saved value.
    DataManager::getInstance().addCouponNum(3);
    // Moves the session's clock instead of waiting, so the gap can be set to the exact second.
    session->shiftClock(c.awaySeconds);
    testing_support::LogCapture log;
    session->enterForeground();

    EXPECT_TRUE(log.contains("forground =!!!!!!!!!!!!!!!!!!!!!!!!!!!"));
    EXPECT_TRUE(engine::SceneRunner::shared().loopRunning());
    EXPECT_EQ(callsTo("showGoodAd"), c.returnAdvert ? 1 : 0);
    EXPECT_EQ(DataManager::getInstance().getForgroundFlg(), c.tutorialEnded);
    EXPECT_EQ(DataManager::getInstance().getCouponNum(), c.tutorialEnded ? 2 : 5);
}

// The gap must be exceeded: exactly 300 s brings no advert and 301 s does, in both tutorial
// states. Saving, notifications and the reload depend on the tutorial alone.
INSTANTIATE_TEST_SUITE_P(Gap, AwayTest,
                         ::testing::Values(AwayCase{false, 300, false}, AwayCase{false, 301, true},
                                           AwayCase{true, 300, false}, AwayCase{true, 301, true}));

// The disk refuses every save: full, or mounted read-only.
class RefusingIo : public engine::FileIo {
  public:
    // The error code picks the call that fails: EROFS refuses the open, ENOSPC lets the file be
    // opened and refuses the write. Any other code passes both calls through.
    explicit RefusingIo(int error) : error_(error) {}
    int openExclusive(const char* path) override {
        // Fails as the system call would, with errno set and -1 returned, so the caller sees an
        // ordinary disk error.
        if (error_ == EROFS) {
            errno = EROFS;
            return -1;
        }
        return FileIo::openExclusive(path);
    }
    long write(int fd, const char* data, unsigned long size) override {
        if (error_ == ENOSPC) {
            errno = ENOSPC;
            return -1;
        }
        return FileIo::write(fd, data, size);
    }

  private:
    int error_;
};

// A save that fails on leaving must not be undone by the reload on return: the game in memory
// is newer than the file, so the return saves again instead of reading the file back.
TEST_F(ShellTest, AFailedSaveOnLeavingIsRetriedOnReturnInsteadOfReloaded) {
    // One way for saves to fail. end must undo begin completely, since the next pass opens with a
    // save that has to succeed.
    struct Fault {
        const char* what;
        std::function<void()> begin;
        std::function<void()> end;
    };
    // Installed by plain address, so both must outlive the time they are in use; each fault's end
    // puts nullptr back.
    RefusingIo full(ENOSPC);
    RefusingIo readOnly(EROFS);
    const std::string folder = data.path();
    // The folder's path without trailing slashes: "/tmp/x/" becomes "/tmp/x". A regular file
    // cannot be created under a name that ends in a slash.
    const std::string bare = folder.substr(0, folder.find_last_not_of('/') + 1);
    const Fault faults[] = {
        {"full disk", [&] { engine::setFileIoForTesting(&full); },
         [] { engine::setFileIoForTesting(nullptr); }},
        {"read-only folder", [&] { engine::setFileIoForTesting(&readOnly); },
         [] { engine::setFileIoForTesting(nullptr); }},
        // A removed folder is made again; one that a file stands in place of cannot be.
        {"folder replaced by a file",
         [&] {
             std::filesystem::remove_all(folder);
             testing_support::writeWholeFile(bare, "not a folder");
         },
         [&] {
             // The file has to go first, because a directory cannot be created where a regular
             // file stands. The folder comes back empty, so the retry must write the save from
             // nothing.
             std::filesystem::remove(bare);
             std::filesystem::create_directories(folder);
         }},
    };
    // Reads the count from disk, independently of DataManager. A missing key gives -1, which
    // cannot match the expected count of at least 1.
    auto savedCoupons = [this] {
        engine::Plist::LoadResult file = engine::Plist::load(data.file("data.plist"));
        const engine::Value* coupons = file.root.find("_couponNum");
        return coupons ? coupons->asInt() : -1;
    };
    start();
    endTutorial();
    DataManager& dm = DataManager::getInstance();
    // The expected total, carried across the faults and capped like the game's own count: 1, 2,
    // then 3 if the cap allows.
    int coupons = 0;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        session->enterBackground();  // a good save
        session->enterForeground();
        ASSERT_FALSE(dm.getSaveFailedFlg());
        // Progress made after the last good save, in every kind of field.
        coupons = std::min(coupons + 1, DataManager::kCouponMax);
        dm.addCouponNum(1);
        dm.setAreaOpenState(4, 1);
        dm.setMobNum(1);
        dm.subMobNum(1);
        // Read back before the fault begins, so the later check compares with whatever this pass
        // reached.
        const int kills = dm.getKillNum(1);

        fault.begin();
        session->enterBackground();
        EXPECT_TRUE(dm.getSaveFailedFlg());
        testing_support::LogCapture log;
        session->enterForeground();  // the disk is still failing: the retry fails too
        EXPECT_EQ(log.count("saving it again"), 1);
        EXPECT_TRUE(dm.getForgroundFlg()) << "the main scene still tops up";
        EXPECT_EQ(dm.getCouponNum(), coupons);
        EXPECT_EQ(dm.getAreaOpenState(4), 1);
        EXPECT_EQ(dm.getKillNum(1), kills);
        // The retry's outcome is settled only after this wait; checking the flag earlier could
        // read the result of the save made on leaving.
        dm.waitForSaves();
        EXPECT_TRUE(dm.getSaveFailedFlg());

        // Once the disk takes saves again, the next return's retry puts the game on it.
        session->enterBackground();
        // Ended between leaving and returning, so the save on leaving still fails and only the
        // retry can have put the coupons on disk.
        fault.end();
        session->enterForeground();
        dm.waitForSaves();
        EXPECT_FALSE(dm.getSaveFailedFlg());
        EXPECT_EQ(savedCoupons(), coupons);
        EXPECT_EQ(dm.getCouponNum(), coupons);
        // Closes the area again, so that opening it in the next pass is a real change.
        dm.setAreaOpenState(4, 0);
    }
}

// The saved file lost or damaged while the game is away: the reload on return has nothing to
// read, and would leave the lists of a new game beside the level, area and coupons of memory.
// Memory is kept instead and written again whole.
TEST_F(ShellTest, ASaveLostWhileAwayIsWrittenAgainFromMemoryOnReturn) {
    const std::string path = data.file("data.plist");
    // Each loss runs after the save on leaving and before the return. The last one is a
    // well-formed plist with nothing in it, which must count as unreadable too.
    const std::pair<const char*, std::function<void()>> losses[] = {
        {"deleted", [&] { std::filesystem::remove(path); }},
        {"garbage", [&] { testing_support::writeWholeFile(path, "\x01\x02 not a plist"); }},
        {"torn",
         [&] {
             const std::string whole = testing_support::readWholeFile(path);
             testing_support::writeWholeFile(path, whole.substr(0, whole.size() / 2));
         }},
        {"emptied", [&] { testing_support::writeWholeFile(path, ""); }},
        {"an empty dictionary",
         [&] {
             testing_support::writeWholeFile(
                 path, R"(<?xml version="1.0"?><plist version="1.0"><dict/></plist>)");
         }},
    };
    start();
    endTutorial();
    DataManager& dm = DataManager::getInstance();
    // Progress in every list and beside them.
    dm.setAreaOpenState(0, 4);
    dm.setAreaOpenState(3, 3);
    dm.setAreaOpenState(5, 2);
    dm.setCurrentArea(5);
    dm.lvUp();
    dm.lvUp();
    dm.addCouponNum(3);
    dm.setViewEnding(1);
    // Mobs 2 and 0 are added, 0 is taken out and counted as a kill, then 1 is added. That leaves
    // the list {2, 1} in this order and one kill for 0.
    dm.setMobNum(2);
    dm.setMobNum(0);
    dm.subMobNum(0);
    dm.setMobNum(1);
    // Nothing changes the game between passes, so the same values are expected after each loss.
    for (const auto& [what, lose] : losses) {
        SCOPED_TRACE(what);
        session->enterBackground();
        // The reference copy, taken before the damage; the rewritten file must equal it byte for
        // byte.
        const std::string saved = testing_support::readWholeFile(path);
        ASSERT_FALSE(saved.empty());
        lose();
        testing_support::LogCapture log;
        session->enterForeground();
        EXPECT_EQ(log.count("could not be read on return"), 1);
        EXPECT_EQ(dm.getAreaOpenState(0), 4);
        EXPECT_EQ(dm.getAreaOpenState(3), 3);
        EXPECT_EQ(dm.getAreaOpenState(5), 2);
        EXPECT_EQ(dm.getCurrentArea(), 5);
        EXPECT_EQ(dm.getLv(), 2);
        EXPECT_EQ(dm.getCouponNum(), 3);
        EXPECT_TRUE(dm.getViewEnding(1));
        EXPECT_EQ(dm.getKillNum(0), 1);
        EXPECT_EQ(dm.getMobNums(), (std::vector<int>{2, 1}));
        EXPECT_TRUE(dm.getForgroundFlg()) << "the main scene still tops up";
        // The file may be read only once the rewrite has finished, and a failed save stops the
        // test here.
        ASSERT_TRUE(dm.waitForSaves());
        EXPECT_EQ(testing_support::readWholeFile(path), saved) << "written again whole";
    }
}

TEST_F(ShellTest, QuittingRunsTheBackgroundHookSoTheStateIsOnDisk) {
    start();
    // Needed for the checks below, as leaving during the tutorial neither saves nor schedules
    // notifications.
    endTutorial();
    DataManager::getInstance().addCouponNum(4);
    session->quit();
    EXPECT_FALSE(engine::SceneRunner::shared().loopRunning());
    const std::string saved = testing_support::readWholeFile(data.file("data.plist"));
    EXPECT_NE(saved.find("<key>_couponNum</key>"), std::string::npos);
    EXPECT_EQ(callsTo("showLocalNotification"), 3);
    session->quit();
    EXPECT_EQ(callsTo("showLocalNotification"), 3) << "quitting twice leaves once";
}

}  // namespace
