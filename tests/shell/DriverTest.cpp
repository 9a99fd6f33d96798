#include <picojson.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>

#include "app/nav/SceneDirectory.h"
#include "bridge/NativeCodeLauncher.h"
#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "engine/image/Image.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "host/driver/ScriptRunner.h"
#include "host/driver/StateDump.h"
#include "tests/shell/ShellFixture.h"

namespace {

using shell_testing::ShellTest;

// Adds a script runner and a folder for its output to the shell fixture. The session must have
// been started before run is called, as the runner works on it directly.
class DriverTest : public ShellTest {
  protected:
    // Returns the error of the command that failed, or nothing when the script passed or quit. A
    // script that does not parse fails the test here.
    std::optional<AutomationScript::Error> run(const std::string& text) {
        AutomationScript::Parsed parsed = AutomationScript::parse(text);
        // GoogleTest evaluates the streamed message only when the check fails, so the error is not
        // touched on a good parse.
        EXPECT_TRUE(parsed.ok()) << parsed.error->describe();
        // The runner lasts for this one script only; what carries over to the next call is the
        // session.
        ScriptRunner runner(*session, shots.path());
        return runner.run(parsed.commands);
    }
    testing_support::TempDir shots;
};

TEST_F(DriverTest, ExpectationsPassOrNameTheFailingLine) {
    start();
    struct Case {
        const char* script;
        int failingLine;  // 0: passes
        const char* message;
    };
    // Each case runs on from where the previous one left the game.
    const Case cases[] = {
        {"expect scene Splash\nexpect no-child 1\n", 0, ""},
        {"# the splash lasts 1.5 s\nwait 1.5\nframes 1\nexpect scene Loading\nexpect child 1\n", 0,
         ""},
        {"expect scene Loading\n\nexpect scene Title\n", 3, "expected scene Title, found Loading"},
        {"expect no-child 1\n", 1, "Loading has a child with tag 1"},
        {"tap-child 77\n", 1, "Loading has no child with tag 77"},
        {"goto Splash\nexpect scene Splash\n", 0, ""},
    };
    // The order of the table matters. The Loading cases need the wait in the second one, and the
    // last goes back to Splash by command.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto error = run(c.script);
        if (c.failingLine == 0) {
            EXPECT_FALSE(error) << error->describe();
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->describe(),
                      "line " + std::to_string(c.failingLine) + ": " + c.message);
        }
    }
}

// An absence of 301 s is just over the 300 s gap, so the return advert is shown once. The two
// seconds of waiting then bring the clock from 301 to 303, which also shows that coming back added
// nothing to it.
TEST_F(DriverTest, LifecycleAndClockCommandsDriveTheHooks) {
    start();
    ASSERT_FALSE(run("background\nclock +301\nforeground\n"));
    EXPECT_EQ(callsTo("showGoodAd"), 1);
    EXPECT_EQ(session->wallClock(), shell_testing::kStart + 301);
    ASSERT_FALSE(run("wait 2\n"));
    EXPECT_EQ(session->wallClock(), shell_testing::kStart + 303) << "1 s per 60 frames";
    ASSERT_FALSE(run("share cancel\n"));
    EXPECT_EQ(session->host().autoAnswer(), ShareAnswer::Cancel);
}

// The clock is a signed 32-bit count of seconds that must wrap instead of stopping or overflowing.
// Starting one below the maximum, the first second reaches the maximum and the second one lands on
// the minimum.
TEST_F(DriverTest, TheVirtualClockRunsOnPastTheEndOfTheThirtyTwoBitRange) {
    constexpr int32_t kLast = std::numeric_limits<int32_t>::max();
    constexpr int32_t kFirst = std::numeric_limits<int32_t>::min();
    SessionOptions o = options();
    o.clockStart = kLast - 1;
    start(o);
    // Frames carry the clock over the end, where it reads as the system clock would (1901).
    ASSERT_FALSE(run("wait 2\n"));
    EXPECT_EQ(session->wallClock(), kFirst);
    // The largest shifts either way wrap the same way.
    ASSERT_FALSE(run("clock +2147483647\n"));
    // The minimum, -2147483648, plus 2147483647 is -1.
    EXPECT_EQ(session->wallClock(), -1);
    // The first shift goes from -1 back to the minimum, and the second steps below it and comes
    // out at the maximum.
    ASSERT_FALSE(run("clock -2147483647\nclock -1\n"));
    EXPECT_EQ(session->wallClock(), kLast);
    // The main scene plays on over the boundary.
    ASSERT_FALSE(run("goto Game\nwait 3\nexpect scene Game\n"));
    // Three seconds on from the maximum is close to the minimum, so this holds only if the clock
    // has wrapped again while the Game scene ran.
    EXPECT_LT(session->wallClock(), kFirst + 5);
}

// Runs a script in slices, as a frame loop would: begin takes the commands and each advance may
// step at most the given number of frames. The result must be the same as from a run in one go.
TEST_F(DriverTest, ASteppedRunKeepsToItsFrameBudgetAndFailsOnTheSameLine) {
    start();
    AutomationScript::Parsed parsed =
        AutomationScript::parse("wait 1\nexpect scene Loading\n");  // the splash lasts 1.5 s
    ASSERT_TRUE(parsed.ok());
    ScriptRunner runner(*session, shots.path());
    runner.begin(parsed.commands);
    EXPECT_EQ(runner.advance(40), ScriptRunner::Progress::Running);
    EXPECT_EQ(runner.advance(20), ScriptRunner::Progress::Running) << "60 frames waited";
    // The failing command uses no frames, so the budget of 20 is left unspent and the clock stays
    // where the wait ended.
    EXPECT_EQ(runner.advance(20), ScriptRunner::Progress::Failed);
    ASSERT_TRUE(runner.failure());
    EXPECT_EQ(runner.failure()->describe(), "line 2: expected scene Loading, found Splash");
    EXPECT_EQ(session->wallClock(), shell_testing::kStart + 1) << "no frame beyond the wait";
}

// The second line would fail if it were reached, since the game is still on the splash; no error
// shows that quit stopped the script.
TEST_F(DriverTest, QuitEndsTheScriptThere) {
    start();
    EXPECT_FALSE(run("quit\nexpect scene Title\n"));
}

// Waiting 1.6 s is 96 frames, enough for the splash to hand over at 90 and for Loading to be built
// and report its view to the host.
TEST_F(DriverTest, DumpIsJsonWithTheWholeStateTheScreenAndTheHostCalls) {
    start();
    ASSERT_FALSE(run("wait 1.6\ndump out/state.json\n"));
    const std::string text = testing_support::readWholeFile(shots.file("out/state.json"));
    picojson::value root;
    // picojson returns an empty string when parsing succeeds. The checks on the type of root and
    // state come before get, because get on a value of another type is an error.
    const std::string error = picojson::parse(root, text);
    ASSERT_TRUE(error.empty()) << error << "\n" << text;
    ASSERT_TRUE(root.is<picojson::object>());
    const auto& top = root.get<picojson::object>();
    EXPECT_EQ(root.get("scene").to_str(), "Loading");
    // The clock counts whole seconds, so 96 frames read as one second.
    EXPECT_EQ(root.get("time").get<double>(), shell_testing::kStart + 1);
    EXPECT_TRUE(top.count("bgm"));

    // Keys that must be present with a value. The names are matched exactly, odd spellings
    // included, so renaming one in the dump fails here. The shorter list further down asks for
    // presence only and allows null.
    const std::set<std::string> savedKeys = {
        "_goodAdTime",   "_mobNums",       "_lastSpawnTime", "_lastRareSpawnTime",
        "_startNum",     "_popupVersion",  "_reviewVersion", "_tutorialState",
        "_couponNum",    "_reviewNo",      "_exp",           "_lv",
        "_charactorNum", "_areaOpenState", "_killNums",      "_viewEnding",
        "_currentArea",  "_round",         "_openingFlg",    "_areaSelectSnsNo"};
    ASSERT_TRUE(root.get("state").is<picojson::object>());
    const auto& state = root.get("state").get<picojson::object>();
    for (const std::string& key : savedKeys) {
        ASSERT_TRUE(state.count(key)) << key;
        EXPECT_FALSE(state.at(key).is<picojson::null>()) << key;
    }
    for (const char* key : {"videoAdFlg", "feverStartTime", "showEndingNo", "amoadInterTime"}) {
        EXPECT_TRUE(state.count(key)) << key;
    }
    // A new game has its own starting values: no experience, -1 for showEndingNo and 2 for the
    // first area.
    EXPECT_EQ(state.at("showEndingNo").get<double>(), -1);
    EXPECT_EQ(state.at("_exp").get<double>(), 0);
    EXPECT_EQ(state.at("_areaOpenState").get<picojson::array>().at(0).get<double>(), 2);
    EXPECT_TRUE(state.count("forgroundFlg"));

    // The children may come in any order, so the bar is searched for by its tag, and the flag
    // catches a dump that lacks it.
    bool bar = false;
    for (const auto& child : root.get("children").get<picojson::array>()) {
        if (child.get("tag").get<double>() == 1) {
            bar = true;
            EXPECT_EQ(child.get("z").get<double>(), 1);
            // Looks for part of the name only, so a namespace or other text around the class name
            // does no harm.
            EXPECT_NE(child.get("class").to_str().find("ProgressBar"), std::string::npos);
            EXPECT_EQ(child.get("position").get<picojson::array>().size(), 2u);
        }
    }
    EXPECT_TRUE(bar);
    const auto& host = root.get("host").get<picojson::array>();
    ASSERT_GE(host.size(), 2u);
    // Host calls are listed in the order they were made: the footer is prepared at launch, and the
    // view is reported when Loading appears.
    EXPECT_EQ(host[0].get("method").to_str(), "initFooterAdMob");
    EXPECT_EQ(host[1].get("method").to_str(), "CCGATrackerSendView");
    EXPECT_EQ(host[1].get("args").get<picojson::array>().at(0).to_str(), "loading");
}

// The dump's tree: boxes in design points after every parent's scale and anchor, a label's
// box round its ink, and visibility that a hidden or transparent parent passes down.
TEST_F(DriverTest, DumpGivesEveryNodeItsWorldBoxVisibilityAndText) {
    start();
    ASSERT_FALSE(run("wait 1.6\n"));
    ScreenLayer* screen = SceneDirectory::runningScreen();
    ASSERT_TRUE(screen);
    auto holder = engine::Node::create();
    holder->setContentSize({100, 50});
    holder->setAnchor({0.5f, 0.5f});
    holder->setPosition({300, 400});
    holder->setScale(2);
    auto box = engine::Node::create();
    box->setContentSize({10, 20});
    box->setAnchor({1, 0});
    box->setPosition({30, 5});
    auto label = engine::Label::create("图鉴", "fonts/boku2bold.ttf", 40);
    label->setPosition({50, 25});
    auto hidden = engine::Node::create();
    hidden->setVisible(false);
    auto underHidden = engine::Node::create();
    auto clear = engine::Node::create();
    clear->setOpacity(0);
    auto underClear = engine::Node::create();
    hidden->addChild(underHidden);
    clear->addChild(underClear);
    holder->addChild(box);
    holder->addChild(label);
    holder->addChild(hidden);
    holder->addChild(clear);
    screen->addChild(holder, 0, 4321);

    ASSERT_FALSE(run("dump tree.json\n"));
    picojson::value root;
    ASSERT_TRUE(
        picojson::parse(root, testing_support::readWholeFile(shots.file("tree.json"))).empty());
    auto rect = [](const picojson::value& v) {
        const auto& a = v.get<picojson::array>();
        EXPECT_EQ(a.size(), 4u);
        return engine::Rect(
            static_cast<float>(a.at(0).get<double>()), static_cast<float>(a.at(1).get<double>()),
            static_cast<float>(a.at(2).get<double>()), static_cast<float>(a.at(3).get<double>()));
    };
    EXPECT_EQ(rect(root.get("visibleRect")), engine::Rect(0, 0, 768, 1024));
    const picojson::value* node = nullptr;
    for (const auto& child : root.get("children").get<picojson::array>()) {
        if (child.get("tag").get<double>() == 4321) {
            node = &child;
        }
    }
    ASSERT_TRUE(node);
    // 100 x 50 centred on (300, 400) at twice the size.
    EXPECT_EQ(rect(node->get("box")), engine::Rect(200, 350, 200, 100));
    const auto& kids = node->get("children").get<picojson::array>();
    ASSERT_EQ(kids.size(), 4u);
    // Its bottom-right corner at (30, 5) of the holder: (260, 360) in the world, twice as big.
    EXPECT_EQ(rect(kids[0].get("box")), engine::Rect(240, 360, 20, 40));
    EXPECT_TRUE(kids[0].get("visible").get<bool>());
    EXPECT_EQ(kids[1].get("text").to_str(), "图鉴");
    EXPECT_NE(kids[1].get("class").to_str().find("Label"), std::string::npos);
    const engine::Rect ink = rect(kids[1].get("box"));
    const engine::Rect whole =
        label->worldBox({0, 0, label->contentSize().width, label->contentSize().height});
    EXPECT_GT(ink.size.width, 0);
    EXPECT_GT(ink.size.height, 0);
    EXPECT_TRUE(ink.size.width < whole.size.width || ink.size.height < whole.size.height)
        << "the ink is less than the laid-out box";
    EXPECT_GE(ink.minX(), whole.minX());
    EXPECT_GE(ink.minY(), whole.minY());
    EXPECT_LE(ink.maxX(), whole.maxX());
    EXPECT_LE(ink.maxY(), whole.maxY());
    for (size_t i : {2u, 3u}) {
        EXPECT_FALSE(kids[i].get("visible").get<bool>()) << i;
        EXPECT_FALSE(kids[i].get("children").get(0).get("visible").get<bool>()) << i;
    }
}

// Takes one picture without the banner and one with it, then compares single pixels. The window is
// an eighth of the 768 x 1024 design size, so 50 points come to about 6 pixels, or the rows from
// 122 down to 127.
TEST_F(DriverTest, ScreenshotWritesThePictureWithAStandInWhereABannerShows) {
    SessionOptions o = options();
    o.render = true;
    o.windowWidth = 96;
    o.windowHeight = 128;
    start(o);
    ASSERT_FALSE(run("frames 2\nscreenshot splash.png\n"));
    NativeCodeLauncher::showFooterBanner();
    ASSERT_FALSE(run("screenshot banner.png\n"));

    const std::string png = testing_support::readWholeFile(shots.file("splash.png"));
    ASSERT_GT(png.size(), 8u);
    // A PNG file starts with an eight-byte signature whose second to fourth bytes spell PNG.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Rows count from the top, with four bytes to a pixel. Pixel 10 of row 125 in a picture 96
    // wide starts at byte (125 * 96 + 10) * 4 = 48040. Alpha is left out of the result.
    auto rgbaAt = [](const engine::Image& image, int x, int row) {
        const size_t i = (static_cast<size_t>(row) * image.width + x) * 4;
        return std::array<int, 3>{image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
    };
    const auto plain = engine::decodeImage(png, "splash.png");
    const auto banner =
        engine::decodeImage(testing_support::readWholeFile(shots.file("banner.png")), "banner.png");
    ASSERT_TRUE(plain && banner);
    ASSERT_EQ(plain->width, 96);
    ASSERT_EQ(plain->height, 128);
    // The footer's stand-in is a light grey strip along the bottom, 50 points (6 pixels here).
    auto lightGrey = [](std::array<int, 3> c) {
        // Grey means that green and blue lie within 8 of red, and light that red is at least 180.
        return c[0] >= 180 && std::abs(c[0] - c[1]) <= 8 && std::abs(c[0] - c[2]) <= 8;
    };
    // The same spot must not be light grey without the banner, or the check on the second picture
    // would prove nothing.
    EXPECT_FALSE(lightGrey(rgbaAt(*plain, 10, 125)));
    EXPECT_TRUE(lightGrey(rgbaAt(*banner, 10, 125))) << "the bottom shows the footer stand-in";
    EXPECT_EQ(rgbaAt(*banner, 48, 64), rgbaAt(*plain, 48, 64)) << "the rest is the game";
}

// Stores a size, starts a session that asks for another one, and then follows the size the session
// writes back when it quits.
TEST_F(DriverTest, TheWindowSizeComesFromTheKeyValueStoreAndIsKeptThereOnQuitting) {
    const std::string settings = data.file("settings.plist");
    {
        // The store is closed at the end of this block, before the session opens the same file.
        // Waiting for the disk makes sure that the session finds both numbers there.
        engine::KeyValueStore before(settings);
        before.setInteger(GameSession::kWindowWidthKey, 300);
        before.setInteger(GameSession::kWindowHeightKey, 400);
        before.flush();
        before.waitForDisk();
    }
    SessionOptions o = options();
    o.render = true;
    o.windowWidth = 96;
    o.windowHeight = 128;
    // With this set, the stored 300 x 400 wins over the 96 x 128 asked for above.
    o.rememberWindow = true;
    start(o);
    EXPECT_EQ(session->window()->drawableSize(), (engine::PixelSize{300, 400}));

    session->noteWindowSize(120, 500);  // too small to keep
    session->noteWindowSize(640, 480);
    // Quitting puts the last accepted size on disk, so the file is read only after it.
    session->quit();
    const engine::KeyValueStore after(settings);
    EXPECT_EQ(after.getInteger(GameSession::kWindowWidthKey, 0), 640);
    EXPECT_EQ(after.getInteger(GameSession::kWindowHeightKey, 0), 480);
}

using shell_testing::ProgramRun;
using shell_testing::runProgram;

// Exit status 0 stands for a script that passed and 1 for one that failed or could not be parsed.
// The messages give the line within the script, and for bad.script the comment on its first line
// is counted too.
TEST(ProgramTest, HeadlessScriptExitsZeroWhenItPassesAndOneWithTheLineWhenNot) {
    testing_support::TempDir dir;
    testing_support::writeWholeFile(dir.file("pass.script"),
                                    "wait 2\nexpect scene Loading\nscreenshot loading.png\n"
                                    "dump state.json\nquit\n");
    // After half a second the splash, which lasts 1.5 s, is still showing.
    testing_support::writeWholeFile(dir.file("fail.script"), "wait 0.5\nexpect scene Ending\n");
    testing_support::writeWholeFile(dir.file("bad.script"), "# fine\nwait\n");
    // Ends with the folder of the scripts, so that each run only has to add a file name. The
    // folder path already carries its closing separator.
    const std::string common = "--headless --data-dir " + dir.path() + "data --screenshot-dir " +
                               dir.path() + "shots --script " + dir.path();

    const ProgramRun pass = runProgram("--report-first-frame " + common + "pass.script");
    EXPECT_EQ(pass.status, 0) << pass.output;
    const size_t firstFrame = pass.output.find("first-frame monotonic-ns ");
    EXPECT_NE(firstFrame, std::string::npos) << pass.output;
    // Searching on from just behind the first hit shows that the line is printed once and not for
    // later frames.
    EXPECT_EQ(pass.output.find("first-frame", firstFrame + 1), std::string::npos) << pass.output;
    EXPECT_TRUE(std::filesystem::exists(dir.file("shots/loading.png")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("shots/state.json")));

    const ProgramRun fail = runProgram(common + "fail.script");
    EXPECT_EQ(fail.status, 1);
    EXPECT_NE(fail.output.find("line 2: expected scene Ending, found Splash"), std::string::npos)
        << fail.output;

    const ProgramRun bad = runProgram(common + "bad.script");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("line 2: "), std::string::npos) << bad.output;
}

// Arguments that are refused give exit status 2, apart from the 1 of a failed script, and a
// message that starts with the program's name.
TEST(ProgramTest, HelpListsEveryOptionAndBadArgumentsAreRefused) {
    const ProgramRun help = runProgram("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--data-dir", "SORVEL_DATA_DIR", "--assets", "--window", "--headless", "--script",
          "--screenshot-dir", "--virtual-time", "--bot", "--bot-steer", "--bot-quit-after-clear",
          "--bot-quit-after-taps", "--bot-seed", "--scene-log", "--draw-every", "--log-level",
          "--random-seed", "--report-frame-times"}) {
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    }
    // Some entries are wrong by themselves and others only in combination: a script is refused
    // together with a bot, and headless is refused with neither. 4294967296 is 2 to the power of
    // 32, one more than an unsigned 32-bit number can hold.
    for (const char* refused :
         {"--window big", "--frobnicate", "--headless", "--headless --bot 0",
          "--headless --bot-steer 1", "--headless --bot 1 --bot-steer 4",
          "--headless --bot 1 --script x.script", "--headless --bot 1 --draw-every 0",
          "--headless --bot 1 --random-seed 4294967296", "--headless --bot 1 --random-seed x"}) {
        const ProgramRun run = runProgram(refused);
        EXPECT_EQ(run.status, 2) << refused;
        EXPECT_NE(run.output.find("sorvel: "), std::string::npos) << refused;
    }
}

// Splash takes 1.5 s and Loading six ticks of 0.85 s, together about 6.6 s, so 7.5 s is enough to
// reach Title. Each line names the scene left, the scene entered and the transition; the first
// scene has "launch" in place of a scene left.
TEST(ProgramTest, SceneLogHasOneLinePerSceneChangeWithItsTransition) {
    testing_support::TempDir dir;
    testing_support::writeWholeFile(dir.file("title.script"),
                                    "wait 7.5\nexpect scene Title\nquit\n");
    // A line already in the log has to survive, as the program adds to the file instead of
    // starting it afresh.
    testing_support::writeWholeFile(dir.file("scenes.log"), "earlier run\n");
    const ProgramRun run =
        runProgram("--headless --draw-every 30 --data-dir " + dir.path() + "data --scene-log " +
                   dir.path() + "scenes.log --script " + dir.path() + "title.script");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(testing_support::readWholeFile(dir.file("scenes.log")),
              "earlier run\n"
              "launch Splash none\n"
              "Splash Loading fadeThroughBlack:0.5\n"
              "Loading Title none\n");
}

}  // namespace

namespace {

// A window's frame that would look as the last one drawn is not drawn again; a change to
// the picture draws the next frame, and a headless session draws every frame whatever.
class FrameSkipTest : public ShellTest {
  protected:
    // Frames drawn and frames left undrawn over ten still frames and one changed frame.
    std::pair<uint64_t, uint64_t> stillThenChanged(bool headless) {
        SessionOptions o = options();
        o.headless = headless;
        o.render = true;
        start(o);
        auto scene = engine::Scene::create();
        auto layer = engine::ColorLayer::create({10, 20, 30, 255}, {768, 1024});
        scene->addChild(layer);
        engine::SceneRunner::shared().replaceScene(scene);
        // Five frames let the new scene come up and be drawn before counting starts, so its own
        // first picture is not among the results.
        for (int i = 0; i < 5; ++i) {
            session->stepFrame();
        }
        // This has to be a copy. The totals below are held by reference and follow the session,
        // and two references would make both differences zero.
        const DrawTotals before = session->drawTotals();
        for (int i = 0; i < 10; ++i) {
            session->stepFrame();
        }
        // Only the red part changes, from 10 to 200, which must be enough to have the next frame
        // drawn.
        layer->setColor({200, 20, 30});
        session->stepFrame();
        const DrawTotals& after = session->drawTotals();
        return {after.framesDrawn - before.framesDrawn,
                after.framesUnchanged - before.framesUnchanged};
    }
};

// The ten still frames are left undrawn and the recoloured one is drawn: 1 and 10.
TEST_F(FrameSkipTest, AWindowDrawsOnlyTheFramesThatChange) {
    EXPECT_EQ(stillThenChanged(false), (std::pair<uint64_t, uint64_t>{1, 10}));
}

// The same eleven frames are all drawn here, with none counted as unchanged.
TEST_F(FrameSkipTest, AHeadlessSessionDrawsEveryFrame) {
    EXPECT_EQ(stillThenChanged(true), (std::pair<uint64_t, uint64_t>{11, 0}));
}

}  // namespace
