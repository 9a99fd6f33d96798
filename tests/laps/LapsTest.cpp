// Four laps of the real program, played by its bot from a brand-new game on one data folder:
// the first lap split into runs that quit in the middle so that the next launch resumes in the
// main scene, the calendar and the ending; then one run per lap. After every lap the saved file
// must show the new lap, and over all runs the scene log must hold every scene change of the
// game.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Plist.h"
#include "tests/support/TestSupport.h"

// POSIX expects a program to declare this itself; the headers provide it only as an extension.
extern char** environ;

namespace {

struct ProgramRun {
    // The exit code; it stays -1 when the program could not be started or was ended by a signal,
    // so a check for 0 catches a crash as well.
    int status = -1;
    std::string output;
    long peakKilobytes = 0;  // ru_maxrss of the child
    double seconds = 0;
};

// Runs the program to its end and returns everything it printed, with standard output and standard
// error merged in the order written. The call blocks until the child has closed its output and
// ended.
ProgramRun runProgram(const std::vector<std::string>& arguments) {
    ProgramRun run;
    std::vector<std::string> args{SORVEL_PROGRAM};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // These point into the strings of args, so they are taken only once that list is complete: a
    // growing vector could move its strings. The same holds for envp and env below. Both lists
    // must end in a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // Mesa keeps allocations until exit in libraries it has unloaded by then; a sanitizer
    // build of the program would report them as leaks of unknown modules.
    std::vector<std::string> env{"LSAN_OPTIONS=detect_leaks=0"};
    for (char** e = environ; *e; ++e) {
        // An inherited entry of this name is skipped, since with two of them it would be unclear
        // which one counts. The comparison with 0 tests for a prefix.
        if (std::string(*e).rfind("LSAN_OPTIONS=", 0) != 0) {
            env.emplace_back(*e);
        }
    }
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both outputs of the child go into the pipe. The child also closes the reading end, which
    // belongs to the parent.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its writing end before it reads. While any copy stays open, read
    // never reports the end and the loop below would hang after the child is gone.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return run;
    }
    std::array<char, 4096> buffer{};
    // Reading comes before waiting: a child that fills the pipe blocks until someone empties it,
    // so waiting first could leave both stuck.
    for (ssize_t n; (n = read(pipeFds[0], buffer.data(), buffer.size())) > 0;) {
        run.output.append(buffer.data(), static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int raw = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, whereas getrusage would give the largest of all
    // children so far.
    if (wait4(pid, &raw, 0, &usage) == pid) {
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.peakKilobytes = usage.ru_maxrss;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return run;
}

// What the saved file says.
struct Saved {
    int round = 0;
    // -1 is also what readSaved stores for a key missing from the file, so a check for 0 fails on
    // an incomplete file instead of passing by default.
    int exp = -1;
    int level = -1;
    int currentArea = -1;
    int coupons = -1;
    int tutorialState = -1;
    bool openingSeen = false;
    // One state per area. The tests below rely on 2 for the area being played, 3 for a cleared one
    // and 4 for one cleared and shown; 0 and 1 belong to areas not yet played.
    std::vector<int> areas;
    std::vector<int> mobs;
    std::array<int, 3> kills{};
    std::array<bool, 4> endings{};
    // Last spawn, last rare visitor, leave time.
    std::array<int, 3> times{};
};

// Gives nothing when the file cannot be loaded or its root is not a map. The folder is joined to
// the name as it stands, so it must end in a separator.
std::optional<Saved> readSaved(const std::string& folder) {
    const engine::Plist::LoadResult file = engine::Plist::load(folder + "data.plist");
    if (file.status != engine::Plist::Status::Ok || file.root.type() != engine::Value::Type::Map) {
        return std::nullopt;
    }
    const engine::ValueMap& root = file.root.asMap();
    auto integer = [&root](const char* key) {
        auto it = root.find(key);
        return it == root.end() ? -1 : it->second.asInt();
    };
    // A missing key or a value that is not an array gives an empty list, which the size checks in
    // the tests then catch.
    auto integers = [&root](const char* key) {
        std::vector<int> out;
        auto it = root.find(key);
        if (it != root.end() && it->second.type() == engine::Value::Type::Array) {
            for (const engine::Value& v : it->second.asArray()) {
                out.push_back(v.asInt());
            }
        }
        return out;
    };
    Saved s;
    s.round = integer("_round");
    s.exp = integer("_exp");
    s.level = integer("_lv");
    s.currentArea = integer("_currentArea");
    s.coupons = integer("_couponNum");
    s.tutorialState = integer("_tutorialState");
    s.times = {integer("_lastSpawnTime"), integer("_lastRareSpawnTime"), integer("_goodAdTime")};
    if (auto it = root.find("_openingFlg"); it != root.end()) {
        s.openingSeen = it->second.asBool();
    }
    s.areas = integers("_areaOpenState");
    s.mobs = integers("_mobNums");
    const std::vector<int> kills = integers("_killNums");
    // Bounded by the array and by the file: extra entries are ignored and missing ones stay 0. The
    // endings below are read in the same way.
    for (size_t k = 0; k < 3 && k < kills.size(); ++k) {
        s.kills[k] = kills[k];
    }
    if (auto it = root.find("_viewEnding");
        it != root.end() && it->second.type() == engine::Value::Type::Array) {
        const engine::ValueArray& endings = it->second.asArray();
        for (size_t e = 0; e < 4 && e < endings.size(); ++e) {
            s.endings[e] = endings[e].asBool();
        }
    }
    return s;
}

// The bot's report of one run.
struct BotReport {
    struct Lap {
        int ending = -1;
        long frames = 0;
        double wall = 0;
        // How often the bot tapped each kind, 0 to 3.
        std::array<int, 4> taps{};
    };
    std::vector<Lap> laps;                 // laps that ended in the run
    std::vector<std::array<int, 4>> left;  // one per lap ended, then one for a stopped lap
    bool stopped = false;
    long stoppedFrames = 0;
};

// sscanf stops at the first number it cannot read, so a short list leaves the remaining counts at
// 0: "4 7" gives {4, 7, 0, 0}.
std::array<int, 4> fourCounts(const std::string& text) {
    std::array<int, 4> c{};
    std::sscanf(text.c_str(), "%d %d %d %d", &c[0], &c[1], &c[2], &c[3]);
    return c;
}

// Picks the bot's lines out of the mixed output and ignores the rest. For example "bot: lap 2
// ended with ending 1 after 900 frames, 3.5 s wall, taps per kind [4 5 6 0]" becomes a lap with
// ending 1, 900 frames, 3.5 seconds and taps {4, 5, 6, 0}.
BotReport parseReport(const std::string& output) {
    BotReport report;
    const std::regex ended(
        R"(bot: lap \d+ ended with ending (-?\d+) after (\d+) frames, ([0-9.]+) s wall, taps per kind \[([0-9 ]+)\])");
    const std::regex left(R"(bot: lap \d+ temptations that left per kind \[([0-9 ]+)\])");
    const std::regex stopped(R"(bot: stopped .* after (\d+) frames)");
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, ended)) {
            report.laps.push_back(
                {std::stoi(m[1]), std::stol(m[2]), std::stod(m[3]), fourCounts(m[4])});
        } else if (std::regex_search(line, m, left)) {
            // Kept in the order printed, so in a run that ended no lap the first entry belongs to
            // the lap it stopped in.
            report.left.push_back(fourCounts(m[1]));
        } else if (std::regex_search(line, m, stopped)) {
            report.stopped = true;
            report.stoppedFrames = std::stol(m[1]);
        }
    }
    return report;
}

// Every scene change of the game, as the scene log writes it. The title opens the ending both
// when every area is cleared and from an ending bookmark: the same line.
const std::set<std::string> kSceneChanges = {
    "launch Splash none",
    "Splash Loading fadeThroughBlack:0.5",
    "Loading Title none",
    "Title Opening crossFade:0.5",
    "Title Game none",
    "Title AreaSelect none",
    "Title Ending none",
    "Title Calendar none",
    "Title Opening none",
    "Opening AreaSelect none",
    "Opening Title none",
    "AreaSelect Game none",
    "Game Title none",
    "Game Setting none",
    "Game Collection none",
    "Game Ending none",
    "Game Calendar none",
    "Calendar Debut none",
    "Debut Debut2 crossFade:0.5",
    "Debut AreaSelect none",
    "Debut2 TimeLeap none",
    "Debut2 AreaSelect none",
    "TimeLeap AreaSelect none",
    "Ending Title none",
    "Setting Game none",
    "Collection Game none",
};

class LapsTest : public ::testing::Test {
  protected:
    // Runs the program with the options common to all runs, checks the saved times and prints a
    // summary. Calls within one test share the data folder, which is how a launch resumes where
    // the last one quit, and they share the scene log, which gathers the changes of all runs.
    ProgramRun play(const std::string& what, std::vector<std::string> botArguments) {
        std::vector<std::string> args{"--headless",
                                      "--data-dir",
                                      data.path(),
                                      "--scene-log",
                                      data.file("scenes.log"),
                                      "--draw-every",
                                      std::to_string(SORVEL_LAPS_DRAW_EVERY)};
        args.insert(args.end(), botArguments.begin(), botArguments.end());
        ProgramRun run = runProgram(args);
        // The bot's clock runs hours ahead of the real one; the game it saves never does.
        const int64_t realNow = std::time(nullptr);
        // A file that cannot be read is passed over here; the tests assert on it themselves. A
        // time missing from the file is -1 and passes the check.
        if (const std::optional<Saved> saved = readSaved(data.path())) {
            for (int stamp : saved->times) {
                EXPECT_LE(stamp, realNow) << what;
            }
        }
        std::cout << "[ laps     ] " << what << ": " << run.seconds << " s, peak "
                  << run.peakKilobytes / 1024 << " MiB\n";
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            // Only the bot's own lines are echoed. The full output is printed by the callers when
            // a run fails.
            if (line.rfind("bot: lap", 0) == 0 || line.rfind("bot: stopped", 0) == 0) {
                std::cout << "[ laps     ]   " << line << "\n";
            }
        }
        return run;
    }

    // A new fixture, and so a new folder, is made for each test; within one test it carries the
    // game from run to run.
    testing_support::TempDir data;
};

TEST_F(LapsTest, FourLapsFromANewGameReachEveryEndingAndEverySceneChange) {
    std::vector<int> endings;
    std::array<int, 3> killsBefore{};
    // Temptations of kinds 0 to 2 that left, summed over all runs of the current lap. It is reset
    // only when a lap ends, because the first lap is spread over four runs.
    std::array<int, 3> leftThisLap{};
    std::array<bool, 4> viewedBefore{};
    auto addLeft = [&leftThisLap](const BotReport& report, size_t index) {
        // A failed ASSERT leaves only this lambda; the test itself goes on and the sum lacks this
        // run.
        ASSERT_LT(index, report.left.size());
        for (size_t k = 0; k < 3; ++k) {
            leftThisLap[k] += report.left[index][k];
        }
    };

    // The first lap in four runs: each of the first three quits where the next launch must
    // pick the game up again.
    struct Part {
        const char* what;
        std::vector<std::string> args;
        // Where the saved game must stand for the next launch.
        bool (*standsRight)(const Saved&);
    };
    // The limits count within one run: the second part clears one area and the third nine more,
    // which makes all ten. Each part has its own seed and relies on the saved game the part before
    // it left, so their order matters.
    const Part parts[] = {
        {"lap 1 to a few taps after the tutorial (the next launch resumes the main scene)",
         {"--bot", "1", "--bot-quit-after-taps", "12", "--bot-seed", "11"},
         [](const Saved& s) { return s.currentArea == 0 && s.areas[0] == 2; }},
        {"lap 1 to the first cleared area (the next launch resumes the calendar)",
         {"--bot", "1", "--bot-quit-after-clear", "1", "--bot-seed", "12"},
         [](const Saved& s) {
             // The first area is cleared and exactly two others have been opened to choose from.
             return s.areas[0] == 3 && std::count(s.areas.begin(), s.areas.end(), 1) == 2;
         }},
        {"lap 1 to its last cleared area (the next launch resumes the ending)",
         {"--bot", "1", "--bot-quit-after-clear", "9", "--bot-seed", "13"},
         [](const Saved& s) {
             return std::all_of(s.areas.begin(), s.areas.end(), [](int a) { return a >= 3; });
         }},
    };
    for (const Part& part : parts) {
        SCOPED_TRACE(part.what);
        const ProgramRun run = play(part.what, part.args);
        ASSERT_EQ(run.status, 0) << run.output;
        const BotReport report = parseReport(run.output);
        // The run must have stopped by its limit without ending a lap. Entry 0 of the temptations
        // that left is then that of the unfinished lap.
        ASSERT_TRUE(report.stopped) << run.output;
        ASSERT_TRUE(report.laps.empty()) << run.output;
        addLeft(report, 0);
        const std::optional<Saved> saved = readSaved(data.path());
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved->areas.size(), 10u);
        EXPECT_TRUE(part.standsRight(*saved));
        EXPECT_GT(saved->tutorialState, 5);
        EXPECT_TRUE(saved->openingSeen);
        // The count goes up when a lap ends, so it is still 0 even with every area cleared.
        EXPECT_EQ(saved->round, 0);
        // The game started with no kills, so the saved totals must equal the sum over the parts
        // played so far, not those of the last run alone.
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(saved->kills[k], leftThisLap[k]) << "kind " << k;
        }
    }

    // The first pass only finishes the lap begun above, resuming at its ending; the later ones
    // play a whole lap each. The seeds run from 21 to 24.
    for (int lap = 1; lap <= 4; ++lap) {
        SCOPED_TRACE("lap " + std::to_string(lap));
        const ProgramRun run = play("lap " + std::to_string(lap) + " to its end",
                                    {"--bot", "1", "--bot-seed", std::to_string(20 + lap)});
        ASSERT_EQ(run.status, 0) << run.output;
        const BotReport report = parseReport(run.output);
        ASSERT_EQ(report.laps.size(), 1u) << run.output;
        addLeft(report, 0);
        const BotReport::Lap& played = report.laps.front();

        const std::optional<Saved> saved = readSaved(data.path());
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->round, lap);
        // The ending is used as an index right below, so a value out of range has to stop the test
        // here.
        ASSERT_GE(played.ending, 0);
        ASSERT_LE(played.ending, 3);
        EXPECT_FALSE(viewedBefore[static_cast<size_t>(played.ending)])
            << "an ending already viewed is never earned again";
        // Just one flag may change in a lap: the ending played is added and those seen earlier
        // stay.
        for (int e = 0; e < 4; ++e) {
            EXPECT_EQ(saved->endings[static_cast<size_t>(e)],
                      viewedBefore[static_cast<size_t>(e)] || e == played.ending)
                << "ending " << e;
        }
        // Ending a lap already writes the start of the next: level, experience and visitors are
        // cleared and only the first area is open. The opening, the tutorial, the endings and the
        // kills carry over.
        EXPECT_EQ(saved->exp, 0);
        EXPECT_EQ(saved->level, 0);
        EXPECT_EQ(saved->currentArea, 0);
        ASSERT_EQ(saved->areas.size(), 10u);
        EXPECT_EQ(saved->areas[0], 1);
        for (size_t a = 1; a < saved->areas.size(); ++a) {
            EXPECT_EQ(saved->areas[a], 0) << "area " << a;
        }
        EXPECT_TRUE(saved->mobs.empty());
        EXPECT_TRUE(saved->openingSeen);
        EXPECT_GT(saved->tutorialState, 5);
        EXPECT_GE(saved->coupons, 0);
        EXPECT_LE(saved->coupons, 9);
        // Kills never reset: they grew by every temptation of kinds 0 to 2 that left.
        for (size_t k = 0; k < 3; ++k) {
            // Compared with the total at the end of the previous lap: if 12 were saved then and 5
            // left during this lap, the file must now say 17. For the first lap the sum includes
            // its three earlier parts.
            EXPECT_EQ(saved->kills[k] - killsBefore[k], leftThisLap[k]) << "kind " << k;
        }
        // Kind 3 comes exactly once endings 0, 1 and 2 have been reached.
        const bool ordinaryAllViewed = viewedBefore[0] && viewedBefore[1] && viewedBefore[2];
        // viewedBefore still describes the time before this lap, so the change to kind 3 is
        // expected in the lap after the one that completes the three endings.
        if (ordinaryAllViewed) {
            EXPECT_GT(played.taps[3], 0);
            EXPECT_EQ(played.taps[0] + played.taps[1] + played.taps[2], 0);
        } else {
            EXPECT_EQ(played.taps[3], 0);
        }
        // The first lap is left out, as its last run holds just the tail of a lap and its figures
        // would not compare with the others.
        if (lap > 1) {
            std::cout << "[ laps     ] lap " << lap << ": " << played.frames << " frames, "
                      << played.wall << " s wall (drawing every " << SORVEL_LAPS_DRAW_EVERY
                      << "th frame), peak " << run.peakKilobytes / 1024 << " MiB\n";
        }
        endings.push_back(played.ending);
        // Taken over only after all checks of this lap, which need the values from before it.
        viewedBefore = saved->endings;
        killsBefore = saved->kills;
        leftThisLap = {};
    }
    // Four laps giving four different endings means that each came exactly once. Ending 3 must be
    // the last, because it depends on the other three.
    EXPECT_EQ(std::set<int>(endings.begin(), endings.end()), (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(endings.back(), 3);

    // Every scene change of the game happened, and nothing else did.
    const std::string log = testing_support::readWholeFile(data.file("scenes.log"));
    // A set, since most changes occur many times; what counts is which ones took place, not how
    // often or in what order.
    std::set<std::string> seen;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        seen.insert(line);
    }
    std::string missing;
    // All missing changes are collected before the check, so a single failure names the whole
    // list. The second loop looks the other way, for lines in the log that are not in the table.
    for (const std::string& change : kSceneChanges) {
        if (!seen.count(change)) {
            missing += "\n  " + change;
        }
    }
    EXPECT_TRUE(missing.empty()) << "scene changes never taken:" << missing;
    std::string unexpected;
    for (const std::string& change : seen) {
        if (!kSceneChanges.count(change)) {
            unexpected += "\n  " + change;
        }
    }
    EXPECT_TRUE(unexpected.empty()) << "scene changes the game does not have:" << unexpected;
}

// A saved game whose every area is cleared and shown (no area left to choose, no ending played
// yet) goes on to the ending the lap earned and then to the next lap.
TEST_F(LapsTest, AFileWithEveryAreaClearedAndShownPlaysItsEndingAndTheNextLap) {
    // Ten areas, all in the state for cleared and shown. Of the kills below, 9 for kind 1 is the
    // largest, which decides the first ending; no ending has been viewed, so none is ruled out.
    engine::ValueArray areas(10, engine::Value(4));
    engine::ValueArray kills{engine::Value(3), engine::Value(9), engine::Value(4)};
    engine::ValueArray endings(4, engine::Value(false));
    const engine::ValueMap file{
        {"_tutorialState", engine::Value(7)},
        {"_openingFlg", engine::Value(true)},
        {"_startNum", engine::Value(12)},
        {"_areaOpenState", engine::Value(areas)},
        {"_currentArea", engine::Value(9)},
        {"_lv", engine::Value(9)},
        {"_exp", engine::Value(700)},
        {"_killNums", engine::Value(kills)},
        {"_viewEnding", engine::Value(endings)},
        {"_round", engine::Value(2)},
        {"_couponNum", engine::Value(1)},
    };
    // Written before the program first runs in this folder, so the launch takes it for a game left
    // earlier.
    testing_support::writeWholeFile(data.file("data.plist"),
                                    engine::Plist::toXml(engine::Value(file)));
    const ProgramRun run =
        play("a lap from every area cleared and shown", {"--bot", "2", "--bot-seed", "31"});
    ASSERT_EQ(run.status, 0) << run.output;
    const BotReport report = parseReport(run.output);
    ASSERT_EQ(report.laps.size(), 2u) << run.output;
    EXPECT_EQ(report.laps[0].ending, 1) << "the most kills of an ending not yet reached";
    // Ending 1 has just been used and 3 needs the other three first, so only 0 and 2 remain. Which
    // of them comes depends on how the bot plays the second lap, and the test accepts either.
    const int next = report.laps[1].ending;
    EXPECT_TRUE(next == 0 || next == 2) << next;
    const std::optional<Saved> saved = readSaved(data.path());
    ASSERT_TRUE(saved);
    // The file began at round 2 and two laps ended.
    EXPECT_EQ(saved->round, 4);
    // With 2 as the second ending, for instance, this is {false, true, true, false}.
    EXPECT_EQ(saved->endings, (std::array<bool, 4>{next == 0, true, next == 2, false}));
    ASSERT_EQ(saved->areas.size(), 10u);
    EXPECT_EQ(saved->areas[0], 1);
    EXPECT_EQ(saved->level, 0);

    const std::string log = testing_support::readWholeFile(data.file("scenes.log"));
    // Shows that the title went directly to the ending, without passing through the main scene
    // first.
    EXPECT_NE(log.find("Title Ending none"), std::string::npos) << log;
}

}  // namespace
