// The deterministic fuzz driver: mutates real files with a seeded mutator and runs them
// through one target or all of them, for a number of cases or of seconds.
//
//   sorvel_fuzz --target save|story|promo|frames|particles|all [--iterations N]
//               [--seconds S] [--seed X] [--hang-seconds S] [--artifact-dir DIR] [--verbose]
//   sorvel_fuzz --target T --replay FILE...    runs saved inputs once each
//   sorvel_fuzz --target T --write-seeds DIR   writes the seed corpus (for libFuzzer)
//
// The same seed and iteration count give the same cases. A fault aborts the process after
// writing the case to DIR/fuzz-crash-<target>-<seed>.bin.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/Mutator.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Mutants the game accepted join the pool they are drawn from, up to this many.
constexpr size_t kPoolLimit = 256;

// Zero iterations or seconds means no limit of that kind; parse() makes sure that at least one
// limit is set.
struct Options {
    std::string target;
    uint64_t iterations = 0;
    double seconds = 0;
    uint64_t seed = 1;
    double hangSeconds = 30;
    std::string artifactDir;
    std::vector<std::string> replay;
    std::string writeSeeds;
    bool verbose = false;  // prints why each rejected case was rejected
};

// Never returns, so callers need no fallback value. Its status 1 differs from the 2 of a failed
// seed check.
[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "sorvel_fuzz: %s\n"
                 "usage: sorvel_fuzz --target save|story|promo|frames|particles|all "
                 "[--iterations N] [--seconds S] [--seed X] [--hang-seconds S] "
                 "[--artifact-dir DIR] [--verbose]\n"
                 "       sorvel_fuzz --target T --replay FILE...\n"
                 "       sorvel_fuzz --target T --write-seeds DIR\n",
                 why);
    std::exit(1);
}

Options parse(int argc, char** argv) {
    Options options;
    // Paths are made absolute while parsing, so a later change of working folder cannot redirect
    // them.
    options.artifactDir = std::filesystem::current_path().string();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage(("missing value after " + arg).c_str());
            }
            // Moves the loop's own index on, so the value is not read again as an option.
            return argv[++i];
        };
        if (arg == "--target") {
            options.target = value();
        } else if (arg == "--iterations") {
            options.iterations = std::strtoull(value().c_str(), nullptr, 10);
        } else if (arg == "--seconds") {
            options.seconds = std::strtod(value().c_str(), nullptr);
        } else if (arg == "--seed") {
            options.seed = std::strtoull(value().c_str(), nullptr, 10);
        } else if (arg == "--hang-seconds") {
            options.hangSeconds = std::strtod(value().c_str(), nullptr);
        } else if (arg == "--artifact-dir") {
            options.artifactDir = std::filesystem::absolute(value()).string();
        } else if (arg == "--write-seeds") {
            options.writeSeeds = std::filesystem::absolute(value()).string();
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--replay") {
            // Takes every argument up to the next one that starts with two dashes: in "--replay
            // a.bin b.bin --verbose" it takes two files.
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
                options.replay.push_back(std::filesystem::absolute(argv[++i]).string());
            }
        } else {
            usage(("unknown option " + arg).c_str());
        }
    }
    if (options.target.empty()) {
        usage("no target");
    }
    // With neither limit the loop in fuzzOne() would never end. If only --seconds is given, the
    // count stays 0 and time alone decides.
    if (options.iterations == 0 && options.seconds <= 0) {
        options.iterations = 1000;
    }
    return options;
}

// Aborts a case that runs far longer than any should: a hang is a fault like a crash.
class Watchdog {
  public:
    explicit Watchdog(double limitSeconds) : limit_(limitSeconds), thread_([this] { watch(); }) {}
    // Joining is required, as destroying a running std::thread ends the process. It waits out the
    // watcher's current sleep, up to about 200 ms.
    ~Watchdog() {
        stop_ = true;
        thread_.join();
    }
    void caseBegins(const char* target, uint64_t number) {
        target_ = target;
        number_ = number;
        // Set last, so that after an idle spell the watcher cannot see a running case before its
        // name and number are in place.
        began_ = SteadyClock::now().time_since_epoch().count();
    }
    // Zero stands for no case running, and watch() never reports then.
    void idle() { began_ = 0; }

  private:
    void watch() {
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            auto began = SteadyClock::time_point(SteadyClock::duration(began_.load()));
            double ran = std::chrono::duration<double>(SteadyClock::now() - began).count();
            // Without the zero test an idle watchdog would measure from the clock's epoch and
            // report a hang. The report comes from this thread because the stuck one cannot make
            // it, and with a limit of 30 s it may come about 0.2 s late.
            if (began_.load() != 0 && ran > limit_) {
                fuzz::violation(target_.load(), "case " + std::to_string(number_.load()) +
                                                    " still running after " + std::to_string(ran) +
                                                    " s (a hang)");
            }
        }
    }

    double limit_;
    std::atomic<bool> stop_{false};
    std::atomic<const char*> target_{""};
    std::atomic<uint64_t> number_{0};
    std::atomic<SteadyClock::rep> began_{0};
    // Declared last on purpose: members are built in this order, and the thread reads the ones
    // above as soon as it starts.
    std::thread thread_;
};

// Mixes in the name, so that targets sharing one seed get different sequences. Unsigned overflow
// simply wraps. std::hash can differ between standard libraries, so repeat a run with the same
// build.
uint64_t targetSeed(uint64_t seed, const char* name) {
    return seed * 0x9E3779B97F4A7C15ull ^ std::hash<std::string>{}(name);
}

void writeSeeds(const fuzz::Target& target, const std::string& folder) {
    std::filesystem::create_directories(folder);
    auto seeds = target.seeds();
    // Files are named by position, so writing again to the same folder replaces seed-0, seed-1 and
    // so on.
    for (size_t i = 0; i < seeds.size(); ++i) {
        fuzz::writeFile(folder + "/seed-" + std::to_string(i), seeds[i]);
    }
    std::printf("%s: %zu seeds written to %s\n", target.name, seeds.size(), folder.c_str());
}

// A rejected file is a normal outcome and the status stays 0. The watchdog is not told of these
// cases, so the time limit does not apply to them.
int replay(const fuzz::Target& target, const std::vector<std::string>& files) {
    for (const auto& file : files) {
        std::string bytes = fuzz::readFile(file);
        fuzz::noteInput(bytes);
        fuzz::Verdict verdict = target.run(bytes);
        std::printf("%s: %s %s\n", target.name, file.c_str(),
                    verdict == fuzz::Verdict::Accepted ? "accepted" : "rejected");
    }
    return 0;
}

// Checks the seeds unchanged, then mutates pool members until a limit is reached, feeding accepted
// mutants back. Returns 0 at the end and 2 if the seeds are missing or refused; a fault never gets
// as far as a return.
int fuzzOne(const fuzz::Target& target, const Options& options, Watchdog& watchdog) {
    const uint64_t seed = targetSeed(options.seed, target.name);
    // Set before the first case, so that a seed that crashes is saved too. The name carries the
    // seed from the command line, not the mixed one, so it can be typed in again.
    fuzz::setCrashArtifact(options.artifactDir + "/fuzz-crash-" + target.name + "-" +
                           std::to_string(options.seed) + ".bin");
    std::vector<std::string> pool = target.seeds();
    if (pool.empty()) {
        std::fprintf(stderr, "%s: no seeds\n", target.name);
        return 2;
    }
    // The real files must pass as they are, or the target is not testing what it claims.
    for (const auto& bytes : pool) {
        fuzz::noteInput(bytes);
        // Number 0 marks a seed; mutants count from 1.
        watchdog.caseBegins(target.name, 0);
        if (target.run(bytes) != fuzz::Verdict::Accepted) {
            std::fprintf(stderr, "%s: a seed was rejected: %s\n", target.name,
                         fuzz::firstCaseLogLine().c_str());
            return 2;
        }
    }
    // Holds hashes and not whole inputs. A collision merely keeps one new input out of the pool.
    std::unordered_set<size_t> seen;
    for (const auto& bytes : pool) {
        seen.insert(std::hash<std::string>{}(bytes));
    }
    fuzz::Mutator mutator(seed, target.grammar);
    // A separate generator picks parents, so the picks do not depend on how many numbers the
    // mutator draws.
    std::mt19937_64 choose(seed + 1);
    const auto began = SteadyClock::now();
    uint64_t cases = 0, accepted = 0, rejected = 0;
    auto elapsed = [&began] {
        return std::chrono::duration<double>(SteadyClock::now() - began).count();
    };
    // With both limits set, the first one reached ends the run. A time limit makes the number of
    // cases depend on the machine's speed.
    while ((options.iterations == 0 || cases < options.iterations) &&
           (options.seconds <= 0 || elapsed() < options.seconds)) {
        // The pool is never empty here, so the remainder is defined. The reference must not be
        // used once the pool changes below, because growing it can move its strings.
        const std::string& parent = pool[choose() % pool.size()];
        std::string input = mutator.mutate(parent, pool, target.maxInputBytes);
        fuzz::noteInput(input);
        watchdog.caseBegins(target.name, ++cases);
        if (target.run(input) == fuzz::Verdict::Accepted) {
            ++accepted;
            if (seen.insert(std::hash<std::string>{}(input)).second) {
                if (pool.size() < kPoolLimit) {
                    pool.push_back(std::move(input));
                } else {
                    // At 256 entries a random one is replaced, which may be an original seed, so
                    // the pool keeps changing without growing.
                    pool[choose() % pool.size()] = std::move(input);
                }
            }
        } else {
            ++rejected;
            if (options.verbose) {
                std::printf("rejected: %s\n", fuzz::firstCaseLogLine().c_str());
            }
        }
    }
    // The last case is over; without this its clock would keep running through the work that
    // follows.
    watchdog.idle();
    const double seconds = elapsed();
    // The line can claim no faults because any fault would have aborted earlier. The casts match
    // %llu where uint64_t is another type.
    std::printf(
        "%s: %llu cases in %.1f s (%.0f/s): %llu accepted, %llu rejected; seed %llu; "
        "no faults\n",
        target.name, static_cast<unsigned long long>(cases), seconds,
        seconds > 0 ? static_cast<double>(cases) / seconds : 0.0,
        static_cast<unsigned long long>(accepted), static_cast<unsigned long long>(rejected),
        static_cast<unsigned long long>(options.seed));
    // abort() need not flush buffered output, so a crash in the next target could otherwise lose
    // this summary.
    std::fflush(stdout);
    return 0;
}

}  // namespace

// A sanitizer report ends in abort(), so that the crash handler leaves the case behind.
extern "C" const char* __asan_default_options() {
    // The sanitizer runtime finds this function by its name, so the name and C linkage must stay
    // as they are.
    return "abort_on_error=1";
}
extern "C" const char* __ubsan_default_options() {
    return "abort_on_error=1:print_stacktrace=1";
}

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    std::vector<const fuzz::Target*> chosen;
    if (options.target == "all") {
        for (const auto& target : fuzz::targets()) {
            // Addresses are kept past this loop, so targets() has to refer to a list that lives
            // on.
            chosen.push_back(&target);
        }
    } else if (const fuzz::Target* target = fuzz::findTarget(options.target)) {
        chosen.push_back(target);
    } else {
        usage(("no target named " + options.target).c_str());
    }

    // Comes after the options are checked, so a usage error exits before anything is set up.
    fuzz::setUpWorld();
    int status = 0;
    {
        // The inner block ends the watchdog and joins its thread before the world is torn down.
        Watchdog watchdog(options.hangSeconds);
        for (const fuzz::Target* target : chosen) {
            // Writing seeds wins over replaying, and replaying over fuzzing, if several are asked
            // for.
            if (!options.writeSeeds.empty()) {
                writeSeeds(*target, options.writeSeeds + "/" + target->name);
            } else if (!options.replay.empty()) {
                status = replay(*target, options.replay);
            } else {
                status = fuzzOne(*target, options, watchdog);
            }
            // Stops at the first failure, so that a later target cannot overwrite its status.
            if (status != 0) {
                break;
            }
        }
    }
    fuzz::tearDownWorld();
    return status;
}
