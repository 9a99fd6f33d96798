// An area's clear counts once whatever moment the process dies at: the real game clears an area
// on a slow disk and is killed with SIGKILL at frames all through the white fade that follows
// the clearing tap; the saved file must hold the clear (and the tap), and the next start must
// go on from it (the title leads to the calendar) instead of playing the area again.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/base/Plist.h"
#include "engine/base/StringFormat.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

using engine::Value;
using engine::ValueArray;
using engine::ValueMap;

// One child with its report and pace pipes.
class Child {
  public:
    Child(const std::string& data, const char* mode) {
        int report[2], pace[2];
        if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(pace, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2 failed";
            return;
        }
        readFd_ = report[0];
        paceFd_ = pace[1];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, report[1], 3);
        posix_spawn_file_actions_adddup2(&actions, pace[0], 4);
        std::string program = SORVEL_CLEAR_LOOP;
        std::string assets = SORVEL_ASSET_DIR;
        std::string three = "3", four = "4", how = mode;
        std::vector<char*> args = {program.data(), const_cast<char*>(data.c_str()),
                                   assets.data(),  three.data(),
                                   four.data(),    how.data(),
                                   nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), environ) != 0) {
            ADD_FAILURE() << "cannot start " << program;
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(report[1]);
        ::close(pace[0]);
    }
    ~Child() {
        if (pid_ > 0) {
            kill();
        }
        ::close(readFd_);
        ::close(paceFd_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line the child reports; nothing when it ended or said nothing for 60 s.
    std::optional<std::string> next() {
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd p{readFd_, POLLIN, 0};
            char chunk[256];
            ssize_t n = 0;
            if (::poll(&p, 1, 60'000) <= 0 || (n = ::read(readFd_, chunk, sizeof chunk)) <= 0) {
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    void goOn() {
        if (::write(paceFd_, "g", 1) != 1) {
            ADD_FAILURE() << "cannot pace the child";
        }
    }
    void kill() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int readFd_ = -1;
    int paceFd_ = -1;
    std::string buffer_;
};

ValueArray ints(std::initializer_list<int> items) {
    ValueArray out;
    for (int item : items) {
        out.emplace_back(item);
    }
    return out;
}

// Area 0 one tap short of cleared, one temptation on the scene (spawned at the clock's start,
// so that nothing tops it up), the first lap.
std::string oneTapShort() {
    return engine::Plist::toXml(Value(ValueMap{
        {"_tutorialState", Value(6)},
        {"_openingFlg", Value(true)},
        {"_areaOpenState", Value(ints({2, 0, 0, 0, 0, 0, 0, 0, 0, 0}))},
        {"_currentArea", Value(0)},
        {"_exp", Value(24)},
        {"_lv", Value(0)},
        {"_mobNums", Value(ints({1}))},
        {"_killNums", Value(ints({0, 0, 0}))},
        {"_lastSpawnTime", Value(1'750'000'000)},
        {"_lastRareSpawnTime", Value(2'100'000'000)},
    }));
}

TEST(ClearKill, AClearKilledAnywhereInItsFadeCountsOnceAndTheNextStartGoesOnFromIt) {
    // The first frames (where a save is still on its way), then frames across the second.
    std::vector<int> killFrames = {1, 2, 3, 30, 58};
    std::mt19937 random(20270103);
    for (int i = 0; i < 3; ++i) {
        killFrames.push_back(std::uniform_int_distribution<int>(4, 57)(random));
    }
    for (int killFrame : killFrames) {
        SCOPED_TRACE(engine::format("killed at frame %d of the fade", killFrame));
        testing_support::TempDir data;
        testing_support::writeWholeFile(data.file("data.plist"), oneTapShort());
        {
            Child child(data.path(), "clear");
            int opacity = 0;
            for (int frame = 1; frame <= killFrame; ++frame) {
                std::optional<std::string> line = child.next();
                ASSERT_TRUE(line) << "the child ended before frame " << frame;
                int reported = 0;
                ASSERT_EQ(std::sscanf(line->c_str(), "f %d %d", &reported, &opacity), 2) << *line;
                ASSERT_EQ(reported, frame);
                if (frame < killFrame) {
                    child.goOn();
                }
            }
            ASSERT_GT(opacity, 0) << "the fade shows by now";
            child.kill();
        }

        engine::Plist::LoadResult file = engine::Plist::load(data.file("data.plist"));
        ASSERT_EQ(file.status, engine::Plist::Status::Ok);
        const ValueMap& saved = file.root.asMap();
        auto integer = [&saved](const char* key) {
            auto it = saved.find(key);
            return it == saved.end() ? -99 : it->second.asInt();
        };
        auto list = [&saved](const char* key) {
            auto it = saved.find(key);
            return it == saved.end() ? ValueArray{} : it->second.asArray();
        };
        const ValueArray areas = list("_areaOpenState");
        ASSERT_EQ(areas.size(), 10u);
        EXPECT_EQ(areas[0].asInt(), 3) << "the clear is on disk once its fade shows";
        EXPECT_EQ(std::count_if(areas.begin(), areas.end(),
                                [](const Value& a) { return a.asInt() == 1; }),
                  2)
            << "the first clear of a lap opens two areas, once";
        EXPECT_EQ(integer("_exp"), 25);
        EXPECT_EQ(integer("_lv"), 0);
        EXPECT_EQ(integer("_round"), 0);
        EXPECT_EQ(integer("_areaSelectSnsNo"), 0);
        EXPECT_TRUE(list("_mobNums").empty()) << "the tapped temptation is gone";
        const ValueArray kills = list("_killNums");
        ASSERT_EQ(kills.size(), 3u);
        EXPECT_EQ(kills[1].asInt(), 1) << "and counted";

        Child next(data.path(), "title");
        std::optional<std::string> line = next.next();
        ASSERT_TRUE(line);
        EXPECT_EQ(*line, "s Calendar") << "the next start goes on with the story of the clear";
    }
}

}  // namespace
