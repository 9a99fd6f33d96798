// The world the fuzz targets run in, and what every case checks whatever the target.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro, clang through __has_feature. That test needs its
// own nested #if: a preprocessor without __has_feature could not parse the call, even behind a
// defined() on the same line.
#define SORVEL_FUZZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORVEL_FUZZ_SANITIZED 1
#endif
#endif
#ifdef SORVEL_FUZZ_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

#include "bridge/NativeCodeLauncher.h"
#include "bridge/RecordingHost.h"
#include "engine/base/AtomicFile.h"
#include "engine/base/Clock.h"
#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/runtime/Runtime.h"
#include "state/DataManager.h"
#include "tests/fuzz/FuzzTargets.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kCaseClock = 1'700'000'000;

// Members are destroyed in reverse order, so runtime, declared last, ends while the clock and
// folder names still exist.
struct World {
    std::string root;      // ends with '/'
    std::string writable;  // root + "writable/"
    std::string outside;   // root + "outside/": nothing may appear or change here
    std::string fixtures;  // root + "fixtures/"
    std::string cwd;       // root + "cwd/"
    // Every entry under root but the writable folder, as it was built: path -> size and type.
    std::map<std::string, std::pair<uintmax_t, int>> snapshot;
    std::shared_ptr<engine::VirtualWallClock> clock;
    std::unique_ptr<engine::Runtime> runtime;  // one per case
};

World& world() {
    static World w;
    return w;
}

// Held by the log sink and by the functions that read or reset the two variables below, so a line
// logged on another thread cannot race with them.
std::mutex logMutex;
int logLines = 0;
std::string firstLine;

// A copy, not a view: it must still be readable when a crash handler runs, whatever became of the
// caller's buffer.
std::string currentInput;
std::string artifactPath;

// Runs inside a signal handler or the sanitizer's death callback, when the heap may already be
// damaged. It therefore allocates nothing and makes only plain system calls on strings filled
// earlier. An empty path means that no artifact was asked for.
void writeArtifact() {
    if (artifactPath.empty()) {
        return;
    }
    int fd = ::open(artifactPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    size_t done = 0;
    // write() may take fewer bytes than offered, so the loop goes on from done. An error ends it
    // and leaves what was written so far.
    while (done < currentInput.size()) {
        ssize_t n = ::write(fd, currentInput.data() + done, currentInput.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    static const char note[] = "fuzz: crashing input written to the artifact file\n";
    [[maybe_unused]] ssize_t ignored = ::write(2, note, sizeof note - 1);
}

// After saving the input it restores the default action and raises the same signal, so the process
// still dies of the real cause. Without the restore, the raise would only enter this handler
// again.
void onFatalSignal(int signal) {
    writeArtifact();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The harness's own input files live in the fixture folder and change every case.
bool isHarnessFile(const std::string& relative) {
    // The trailing slashes matter: the two folders themselves stay in the snapshot, only their
    // contents are left out.
    return relative.starts_with("fixtures/event/") || relative.starts_with("fixtures/fuzz/");
}

// Keys are relative to root: the canary appears as "outside/canary.png" with 17 bytes and the
// regular file type. Anything but a regular file gets size 0, and symlink_status reports a link as
// a link instead of following it.
std::map<std::string, std::pair<uintmax_t, int>> takeSnapshot() {
    std::map<std::string, std::pair<uintmax_t, int>> entries;
    const World& w = world();
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(w.root, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        std::string relative = it->path().string().substr(w.root.size());
        if (relative == "writable" || relative.starts_with("writable/")) {
            if (relative == "writable") {
                // Keeps the walk from descending into the one folder a case may change.
                it.disable_recursion_pending();
            }
            continue;
        }
        if (isHarnessFile(relative)) {
            continue;
        }
        auto type = static_cast<int>(it->symlink_status(error).type());
        uintmax_t size = it->is_regular_file(error) ? it->file_size(error) : 0;
        entries[relative] = {size, type};
    }
    return entries;
}

bool insideWritable(const std::string& path) {
    // Normalizing works on the text alone, so it also suits files that do not exist yet.
    // "<root>/writable/../outside/x.png" becomes "<root>/outside/x.png" and fails the prefix test.
    // The prefix ends with '/', so a sibling such as "writable2/x" fails too, as does any relative
    // path.
    fs::path normal = fs::path(path).lexically_normal();
    return normal.is_absolute() && normal.string().starts_with(world().writable) &&
           normal.string().find("/../") == std::string::npos;
}

// Sees every durable file replacement the game makes: all of them must land in the writable
// folder, whatever name a hostile input chose.
class GuardedFileIo final : public engine::FileIo {
  public:
    int openExclusive(const char* path) override {
        // Tested before the real call: violation() does not return, so the stray file is never
        // created.
        if (!insideWritable(path)) {
            violation("files", std::string("file created outside the writable folder: ") + path);
        }
        return FileIo::openExclusive(path);
    }
    int rename(const char* from, const char* to) override {
        if (!insideWritable(to)) {
            violation("files", std::string("file renamed outside the writable folder: ") + to);
        }
        return FileIo::rename(from, to);
    }
};

GuardedFileIo guardedIo;

// A new runtime on the world's folders, clock and log; the last one ends first, so that its
// queued writes land.
void startRuntime() {
    World& w = world();
    w.runtime.reset();
    w.runtime = std::make_unique<engine::Runtime>();
    engine::setLogSink([](engine::LogLevel level, const std::string& text) {
        if (level == engine::LogLevel::Debug) {
            return;
        }
        std::lock_guard lock(logMutex);
        // Only the first line after a reset is kept, as the likeliest lead to the cause; later
        // ones just raise the count.
        if (logLines++ == 0) {
            firstLine = text;
        }
    });
    engine::FileUtils::setWritablePath(w.writable);
    engine::FileUtils::setSearchPaths({w.fixtures, SORVEL_ASSET_DIR});
    engine::Clock::install(w.clock);
}

}  // namespace

const std::vector<Target>& targets() {
    static const std::vector<Target> all = {saveFileTarget(), storyScriptTarget(),
                                            promoResponseTarget(), frameListTarget(),
                                            particleFileTarget()};
    return all;
}

const Target* findTarget(std::string_view name) {
    for (const Target& target : targets()) {
        if (name == target.name) {
            return &target;
        }
    }
    return nullptr;
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void setUpWorld() {
    World& w = world();
    // A non-empty root marks a world already built, which makes further calls harmless.
    if (!w.root.empty()) {
        return;
    }
    // mkdtemp overwrites the six X's in place and creates the folder, hence the mutable string.
    std::string pattern = (fs::temp_directory_path() / "sorvel-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    w.root = pattern + "/";
    w.writable = w.root + "writable/";
    w.outside = w.root + "outside/";
    w.fixtures = w.root + "fixtures/";
    w.cwd = w.root + "cwd/";
    for (const auto& folder :
         {w.writable, w.outside, w.fixtures + "event/", w.fixtures + "fuzz/", w.cwd}) {
        fs::create_directories(folder);
    }
    std::FILE* canary = std::fopen((w.outside + "canary.png").c_str(), "wb");
    if (canary) {
        std::fputs("not to be touched", canary);
        std::fclose(canary);
    }
    // A relative name would land in the working directory: keep it inside the watched tree.
    if (::chdir(w.cwd.c_str()) != 0) {
        throw std::runtime_error("chdir failed");
    }

    // Installed before the first runtime starts, so that even its earliest file replacements are
    // checked.
    engine::setFileIoForTesting(&guardedIo);
    w.clock = std::make_shared<engine::VirtualWallClock>(kCaseClock);
    startRuntime();
    // Taken last, so that the folders, the canary and whatever the first runtime creates on
    // starting belong to the baseline.
    w.snapshot = takeSnapshot();
}

void tearDownWorld() {
    World& w = world();
    if (w.root.empty()) {
        return;
    }
    // The runtime ends first, while its folder and the guard are still there for queued writes.
    // The process then leaves the working directory, which lies inside the tree about to be
    // deleted.
    w.runtime.reset();
    engine::setFileIoForTesting(nullptr);
    if (::chdir("/") != 0) {
        return;
    }
    std::error_code error;
    fs::remove_all(w.root, error);
    w.root.clear();
}

// abort() raises SIGABRT, one of the signals setCrashArtifact() hooks, so a violation saves its
// input like any other crash.
void violation(const char* target, const std::string& what) {
    std::fprintf(stderr, "fuzz violation in %s: %s\n", target, what.c_str());
    std::fflush(stderr);
    std::abort();
}

void noteInput(std::string_view bytes) {
    currentInput.assign(bytes.data(), bytes.size());
}

void setCrashArtifact(std::string path) {
    artifactPath = std::move(path);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        ::signal(signal, onFatalSignal);
    }
#ifdef SORVEL_FUZZ_SANITIZED
    // A sanitizer report can end the process without any of the signals above; this callback
    // covers that way out.
    __sanitizer_set_death_callback(writeArtifact);
#endif
}

int caseLogLines() {
    std::lock_guard lock(logMutex);
    return logLines;
}

std::string firstCaseLogLine() {
    std::lock_guard lock(logMutex);
    return firstLine;
}

void resetCaseLog() {
    std::lock_guard lock(logMutex);
    logLines = 0;
    firstLine.clear();
}

std::string writablePath() {
    return world().writable;
}

std::string fixturePath() {
    return world().fixtures;
}

// Unlike resetCase(), this does not set the clock back, install a random source or clear the log
// count, so those lines still count towards the same case.
void relaunchCase() {
    startRuntime();
    auto host = std::make_shared<RecordingHost>();
    host->installedPackages = {"com.sorvel.sample.second"};
    NativeCodeLauncher::setHost(host);
}

void resetCase() {
    World& w = world();
    // Queued writes must land before the folder is emptied, or they would reappear later.
    w.runtime.reset();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(w.writable, error)) {
        fs::remove_all(entry.path(), error);
    }
    startRuntime();
    auto host = std::make_shared<RecordingHost>();
    host->installedPackages = {"com.sorvel.sample.second"};
    NativeCodeLauncher::setHost(host);
    // The clock object outlives each runtime, so time moved on by the last case must be set back.
    // With the fixed seed below, the same input then replays the same way.
    w.clock->set(kCaseClock);
    engine::Random::install(std::make_shared<engine::SeededRandomSource>(7));
    // Comes last, so that lines logged while the runtime starts are not charged to the case.
    resetCaseLog();
}

void checkNothingWrittenOutside(const char* target) {
    auto now = takeSnapshot();
    const auto& before = world().snapshot;
    if (now == before) {
        return;
    }
    for (const auto& [path, entry] : now) {
        auto it = before.find(path);
        if (it == before.end()) {
            violation(target, "new file outside the writable folder: " + path);
        }
        if (it->second != entry) {
            violation(target, "file changed outside the writable folder: " + path);
        }
    }
    // Reached only when the maps differ although every current entry matches the snapshot, so an
    // entry of the snapshot must be missing.
    violation(target, "a file outside the writable folder disappeared");
}

}  // namespace fuzz
