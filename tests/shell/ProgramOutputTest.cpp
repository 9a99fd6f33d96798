// What the real program prints and leaves behind: its log at each level, the demo run without
// a display, and the play bot on a saved game (its clock, and a game that gives it nothing).
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/base/Plist.h"
#include "tests/shell/ShellFixture.h"

namespace {

using shell_testing::ProgramRun;
using shell_testing::runProgram;

// Through the tutorial's first frames (a trace line per frame) and the lifecycle hooks.
constexpr const char* kShortRun =
    "wait 2\ngoto Game\nwait 1\nbackground\nforeground\nwait 0.5\nquit\n";

// Lines of the game's trace: they are debug lines, and one of them comes on every frame.
const char* const kTrace[] = {"main: native init", "forground =!!!", "ts = ", "http start=="};

int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ProgramLog, TheGamesTraceShowsOnlyAtDebugLevel) {
    testing_support::TempDir dir;
    testing_support::writeWholeFile(dir.file("short.script"), kShortRun);
    const std::string common = "--headless --draw-every 30 --data-dir " + dir.path() +
                               "data --script " + dir.path() + "short.script";

    const ProgramRun quiet = runProgram(common);
    ASSERT_EQ(quiet.status, 0) << quiet.output;
    for (const char* line : kTrace) {
        EXPECT_EQ(quiet.output.find(line), std::string::npos) << line << "\n" << quiet.output;
    }
    EXPECT_LE(lineCount(quiet.output), 5) << quiet.output;

    const ProgramRun traced = runProgram("--log-level debug " + common);
    ASSERT_EQ(traced.status, 0) << traced.output;
    for (const char* line : kTrace) {
        EXPECT_NE(traced.output.find(line), std::string::npos) << line << "\n" << traced.output;
    }
    EXPECT_GT(lineCount(traced.output), 60) << "a trace line per frame of the tutorial";

    EXPECT_EQ(runProgram("--log-level loud " + common).status, 2);
}

TEST(ProgramDemo, WithoutADisplayItKeepsToWarningsAndEndsWithHowToPlay) {
    testing_support::TempDir dir;
    testing_support::writeWholeFile(dir.file("short.script"),
                                    "wait 2\nscreenshot splash.png\ngoto Game\nwait 1\nquit\n");
    // Not --headless: the missing display is what makes it the demo.
    const ProgramRun run =
        runProgram("--draw-every 30 --data-dir " + dir.path() + "data --screenshot-dir " +
                       dir.path() + "shots --script " + dir.path() + "short.script",
                   "env -u DISPLAY -u WAYLAND_DISPLAY");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(dir.file("shots/splash.png")));
    EXPECT_NE(run.output.find("no display here"), std::string::npos) << run.output;
    for (const char* line : kTrace) {
        EXPECT_EQ(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    }
    // The last words: where the screenshots are and the ways to a window.
    const size_t last = run.output.rfind("screenshots are in " + dir.path() + "shots/");
    ASSERT_NE(last, std::string::npos) << run.output;
    const std::string end = run.output.substr(last);
    for (const char* way : {"graphical session", "ssh -X", "xvfb-run", "play.sh"}) {
        EXPECT_NE(end.find(way), std::string::npos) << way << "\n" << run.output;
    }
    EXPECT_LE(lineCount(run.output), 14) << run.output;
}

// The integer of a key of the saved file; nullopt when absent.
std::optional<int64_t> savedInteger(const std::string& folder, const char* key) {
    const engine::Plist::LoadResult file = engine::Plist::load(folder + "data.plist");
    if (file.status != engine::Plist::Status::Ok || file.root.type() != engine::Value::Type::Map) {
        return std::nullopt;
    }
    const auto it = file.root.asMap().find(key);
    if (it == file.root.asMap().end()) {
        return std::nullopt;
    }
    return it->second.asInt();
}

const char* const kSavedTimes[] = {"_lastSpawnTime", "_lastRareSpawnTime", "_goodAdTime"};

// The bot waits by moving its virtual clock on, hours at a time; the game it leaves behind
// must go on from the real clock (a later launch would otherwise spawn nothing for as long).
TEST(ProgramBot, LeavesNoSavedTimeInTheFutureOfTheRealClock) {
    testing_support::TempDir dir;
    const ProgramRun run = runProgram(
        "--headless --draw-every 30 --bot 1 --bot-seed 11 "
        "--bot-quit-after-taps 12 --data-dir " +
        dir.path());
    const int64_t realNow = std::time(nullptr);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("s ahead of the real one"), std::string::npos)
        << "the run is meant to move the clock past the real one\n"
        << run.output;
    for (const char* key : kSavedTimes) {
        const auto stamp = savedInteger(dir.path(), key);
        ASSERT_TRUE(stamp) << key;
        EXPECT_LE(*stamp, realNow) << key;
        EXPECT_GT(*stamp, realNow - 3600) << key << ": moved back by no more than the lead";
    }
}

// A saved game whose last spawn lies years ahead (as the fast clock of a bot once left it)
// keeps the main scene empty; the rare visitor still comes whenever the clock moves an hour.
TEST(ProgramBot, AnEmptyMainSceneIsReportedAfterAMinuteOfGameTime) {
    testing_support::TempDir dir;
    testing_support::writeWholeFile(dir.file("data.plist"),
                                    R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>_areaOpenState</key>
	<array><integer>2</integer><integer>0</integer><integer>0</integer><integer>0</integer><integer>0</integer>
	<integer>0</integer><integer>0</integer><integer>0</integer><integer>0</integer><integer>0</integer></array>
	<key>_couponNum</key><integer>1</integer>
	<key>_currentArea</key><integer>0</integer>
	<key>_exp</key><integer>12</integer>
	<key>_lastSpawnTime</key><integer>2147000000</integer>
	<key>_lastRareSpawnTime</key><integer>0</integer>
	<key>_mobNums</key><array/>
	<key>_openingFlg</key><true/>
	<key>_startNum</key><integer>1</integer>
	<key>_tutorialState</key><integer>7</integer>
</dict>
</plist>
)");
    const ProgramRun run = runProgram(
        "--headless --draw-every 60 --bot 1 --bot-seed 5 "
        "--data-dir " +
        dir.path());
    const int64_t realNow = std::time(nullptr);
    EXPECT_EQ(run.status, 1) << run.output;
    const size_t stuck = run.output.find("bot stuck on Game: for 3601 frames");
    ASSERT_NE(stuck, std::string::npos) << run.output;
    // What the screen holds, child by child: the experience count and the empty slots.
    const std::string report = run.output.substr(stuck);
    EXPECT_NE(report.find("the screen holds:\n  tag 0 "), std::string::npos) << report;
    EXPECT_NE(report.find("CharMapLabel \"13/25\""), std::string::npos) << report;
    EXPECT_EQ(report.find(" Mob "), std::string::npos) << report;
    // The stamp it could not reach is not left in the future either.
    for (const char* key : kSavedTimes) {
        const auto stamp = savedInteger(dir.path(), key);
        ASSERT_TRUE(stamp) << key;
        EXPECT_LE(*stamp, realNow) << key;
    }
}

}  // namespace
