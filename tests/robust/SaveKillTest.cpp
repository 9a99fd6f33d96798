// Saves survive a process killed at any moment: a child plays a deterministic sequence and
// saves after every step; the test kills it with SIGKILL at random (seeded) moments, inside
// and between its writes, checks both files, and starts the next child on the same folder.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "engine/base/Plist.h"
#include "engine/base/StringFormat.h"
#include "tests/robust/SaveSequence.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using engine::Value;
using engine::ValueMap;

constexpr int kKills = 500;
constexpr uint32_t kDefaultSeed = 20240611;
// Temporaries a kill may leave: one per file, of the last child that wrote it.
constexpr size_t kMaxLeftovers = 2;
constexpr auto kReportTimeout = std::chrono::seconds(30);

uint32_t seedFromEnvironment() {
    const char* text = std::getenv("SORVEL_KILL_SEED");
    return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : kDefaultSeed;
}

struct Report {
    char what = 0;  // 'L', 's' or 'd'
    int step = 0;
};

// One save-loop child with the read end of its report pipe.
class SaveLoop {
  public:
    SaveLoop(const std::string& saves, const std::string& catalogs) {
        int report[2], pace[2];
        if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(pace, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2 failed";
            return;
        }
        readFd_ = report[0];
        paceFd_ = pace[1];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, report[1], kReportFd);
        posix_spawn_file_actions_adddup2(&actions, pace[0], kPaceFd);
        std::string program = SORVEL_SAVE_LOOP;
        std::string reportFd = std::to_string(kReportFd);
        std::string paceFd = std::to_string(kPaceFd);
        std::vector<char*> args = {program.data(),
                                   const_cast<char*>(saves.c_str()),
                                   const_cast<char*>(catalogs.c_str()),
                                   reportFd.data(),
                                   paceFd.data(),
                                   nullptr};
        int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(report[1]);
        ::close(pace[0]);
        if (error != 0) {
            ADD_FAILURE() << "cannot start " << program;
            pid_ = -1;
        }
    }
    ~SaveLoop() {
        if (pid_ > 0) {
            kill();
        }
        for (int fd : {readFd_, paceFd_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    SaveLoop(const SaveLoop&) = delete;
    SaveLoop& operator=(const SaveLoop&) = delete;

    bool started() const { return pid_ > 0; }

    // Lets the child run that many more steps.
    void allow(int steps) {
        std::string go(static_cast<size_t>(std::max(steps, 0)), 'g');
        if (::write(paceFd_, go.data(), go.size()) != static_cast<ssize_t>(go.size())) {
            ADD_FAILURE() << "cannot pace the child";
        }
    }

    // The next report, or nothing when the child ended or said nothing for too long.
    std::optional<Report> next() {
        for (;;) {
            if (auto line = takeLine()) {
                Report r;
                if (std::sscanf(line->c_str(), "%c %d", &r.what, &r.step) == 2) {
                    reports_.push_back(r);
                    return r;
                }
                ADD_FAILURE() << "child said '" << *line << "'";
                return std::nullopt;
            }
            pollfd p{readFd_, POLLIN, 0};
            int ms = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(kReportTimeout).count());
            if (::poll(&p, 1, ms) <= 0 || !fill()) {
                return std::nullopt;
            }
        }
    }

    // Kills the child, reaps it and reads every report it had sent. Returns its wait status.
    int kill() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        while (fill()) {
        }
        while (auto line = takeLine()) {
            Report r;
            if (std::sscanf(line->c_str(), "%c %d", &r.what, &r.step) == 2) {
                reports_.push_back(r);
            }
        }
        return status;
    }

    const std::vector<Report>& reports() const { return reports_; }

  private:
    static constexpr int kReportFd = 3;
    static constexpr int kPaceFd = 4;

    bool fill() {
        char chunk[512];
        ssize_t n = ::read(readFd_, chunk, sizeof chunk);
        if (n <= 0) {
            return false;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    }
    std::optional<std::string> takeLine() {
        auto end = buffer_.find('\n');
        if (end == std::string::npos) {
            return std::nullopt;
        }
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
    }

    pid_t pid_ = -1;
    int readFd_ = -1;
    int paceFd_ = -1;
    std::string buffer_;
    std::vector<Report> reports_;
};

void writeCatalogs(const testing_support::TempDir& folder) {
    engine::ValueArray areas, gallery;
    for (int i = 0; i < save_sequence::kAreas; ++i) {
        areas.emplace_back(ValueMap{{"name", Value(engine::format("area %d", i))}});
        gallery.emplace_back(ValueMap{{"name", Value(engine::format("entry %d", i))}});
    }
    testing_support::writeWholeFile(folder.file("area.plist"), engine::Plist::toXml(Value(areas)));
    testing_support::writeWholeFile(folder.file("collection.plist"),
                                    engine::Plist::toXml(Value(gallery)));
}

// The step a file holds: 0 when absent, -1 (with a failure) when it is torn or holds a state
// of neither allowed step.
template <class Expected>
int stepOfFile(const std::string& path, std::vector<int> allowed, Expected expected,
               const std::string& context) {
    if (!std::filesystem::exists(path)) {
        if (std::find(allowed.begin(), allowed.end(), 0) == allowed.end()) {
            ADD_FAILURE() << context << ": " << path << " is missing";
            return -1;
        }
        return 0;
    }
    std::string bytes = testing_support::readWholeFile(path);
    auto parsed = engine::Plist::parse(bytes, path);
    if (!parsed || parsed->type() != Value::Type::Map) {
        ADD_FAILURE() << context << ": " << path << " does not parse (" << bytes.size()
                      << " bytes)";
        return -1;
    }
    for (int step : allowed) {
        if (step > 0 && parsed->asMap() == expected(step)) {
            return step;
        }
    }
    ADD_FAILURE() << context << ": " << path << " holds neither step " << allowed.front() << " nor "
                  << allowed.back() << "; against the first it differs in"
                  << save_sequence::differences(parsed->asMap(), expected(allowed.front()));
    return -1;
}

TEST(SaveKill, EveryKillLeavesTheLastOrNextStateAndTheNextStartLoadsIt) {
    const uint32_t seed = seedFromEnvironment();
    SCOPED_TRACE(engine::format("kill seed %u (rerun with SORVEL_KILL_SEED=%u)", seed, seed));
    testing_support::TempDir saves, catalogs;
    writeCatalogs(catalogs);
    const std::string dataPath = saves.file("data.plist");
    const std::string settingsPath = saves.file("settings.plist");
    const std::regex temporary(R"((data|settings)\.plist\.tmp-\d+-\d+)");

    std::mt19937 random(seed);
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    // Frame of the kill delays: a running mean of how long one step's writes take.
    double writeSeconds = 0.002;
    int dataStep = 0;      // what data.plist held after the previous kill
    int settingsStep = 0;  // what settings.plist held
    int insideWrites = 0, betweenWrites = 0, duringStart = 0;
    size_t mostLeftovers = 0;
    const auto began = Clock::now();

    for (int kill = 0; kill < kKills && !testing::Test::HasFailure(); ++kill) {
        SCOPED_TRACE(engine::format("kill %d", kill));
        SaveLoop child(saves.path(), catalogs.path());
        ASSERT_TRUE(child.started());

        // Where to strike: while a step's writes are under way ('s': after it began), between
        // two saves ('d': the child has finished a step and waits to be let on), and a few
        // times anywhere soon after the start ('L').
        const double plan = uniform(0, 1);
        const char event = plan < 0.08 ? 'L' : plan < 0.54 ? 's' : 'd';
        const int target = dataStep + 1 + static_cast<int>(uniform(0, 3));
        const double delay = event == 'L'   ? uniform(0, 0.004)
                             : event == 's' ? uniform(0, 1.5 * writeSeconds)
                                            : uniform(0, 0.0005);
        child.allow(event == 'L' ? static_cast<int>(uniform(0, 4)) : target - dataStep);
        std::optional<Clock::time_point> stepBegan;
        for (;;) {
            auto r = child.next();
            ASSERT_TRUE(r) << "the child ended or went silent before being killed";
            if (r->what == 's') {
                stepBegan = Clock::now();
            } else if (r->what == 'd' && stepBegan) {
                double took = std::chrono::duration<double>(Clock::now() - *stepBegan).count();
                writeSeconds = 0.9 * writeSeconds + 0.1 * took;
            }
            if (r->what == event && (event == 'L' || r->step >= target)) {
                break;
            }
        }
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(delay));
        while (Clock::now() < deadline) {
        }
        const int status = child.kill();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child ended by itself with status " << status;

        const auto& reports = child.reports();
        ASSERT_FALSE(reports.empty());
        ASSERT_EQ(reports.front().what, 'L');
        ASSERT_EQ(reports.front().step, dataStep)
            << "the restarted game loaded another state than the file held";
        int done = -1;
        for (const Report& r : reports) {
            if (r.what == 'd') {
                done = r.step;
            }
        }
        const char last = reports.back().what;
        (last == 's' ? insideWrites : last == 'd' ? betweenWrites : duringStart)++;

        // A completed step is on disk in both files; the step after it may be too. Before
        // any step completed, a file holds what it held or the first step this child wrote.
        const int loaded = dataStep;
        std::vector<int> dataAllowed =
            done >= 0 ? std::vector<int>{done, done + 1} : std::vector<int>{loaded, loaded + 1};
        std::vector<int> settingsAllowed = done >= 0 ? std::vector<int>{done, done + 1}
                                                     : std::vector<int>{settingsStep, loaded + 1};
        const std::string context = engine::format("last report %c %d", last, reports.back().step);
        dataStep = stepOfFile(dataPath, dataAllowed, save_sequence::expectedSave, context);
        settingsStep =
            stepOfFile(settingsPath, settingsAllowed, save_sequence::expectedSettings, context);
        ASSERT_GE(dataStep, 0);
        ASSERT_GE(settingsStep, 0);

        size_t leftovers = 0;
        for (const auto& entry : std::filesystem::directory_iterator(saves.path())) {
            const std::string name = entry.path().filename().string();
            if (name == "data.plist" || name == "settings.plist") {
                continue;
            }
            ASSERT_TRUE(std::regex_match(name, temporary)) << "unexpected file " << name;
            ++leftovers;
        }
        ASSERT_LE(leftovers, kMaxLeftovers) << "temporary files pile up in the save folder";
        mostLeftovers = std::max(mostLeftovers, leftovers);
    }

    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    std::printf(
        "%d kills in %.1f s: %d inside writes, %d between writes, %d while starting; "
        "reached step %d; one step's writes take %.2f ms; at most %zu temporaries left\n",
        kKills, seconds, insideWrites, betweenWrites, duringStart, dataStep, writeSeconds * 1000,
        mostLeftovers);
    // The strikes must have landed on both sides of the writes to show anything.
    EXPECT_GE(insideWrites, kKills / 5);
    EXPECT_GE(betweenWrites, kKills / 5);
}

}  // namespace
