/*
 * Gives each test case its own engine runtime and puts the case's surroundings under control. A
 * single slot holds the current runtime: beginTestRuntime fills it, endTestRuntime empties it, and
 * relaunchRuntime swaps it while carrying chosen services across. The scoped helpers change one
 * global thing in their constructor (log sink, clock, randomness, time zone) and undo that in
 * their destructor, so their lifetimes must nest inside the runtime they act on.
 */
#include "tests/support/TestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/base/AsyncFileWriter.h"

namespace testing_support {
namespace {

std::unique_ptr<engine::Runtime>& perTestRuntime() {
    static std::unique_ptr<engine::Runtime> runtime;
    return runtime;
}

}  // namespace

engine::Runtime& testRuntime() {
    // Throwing here turns a call outside a test case into a clear message instead of a null
    // dereference.
    if (!perTestRuntime()) {
        throw std::logic_error("no test runtime (the test main makes one per case)");
    }
    return *perTestRuntime();
}

void beginTestRuntime() {
    perTestRuntime() = std::make_unique<engine::Runtime>();
}

void endTestRuntime() {
    perTestRuntime().reset();
}

void relaunchRuntime() {
    engine::Runtime& old = testRuntime();
    // Copied by value, because the reference `old` dangles once the slot is reset below.
    const engine::FilePaths files = old.files();
    std::shared_ptr<engine::WallClock> clock = old.clock();
    // A test's fixed randomness outlives the relaunch, as its clock does.
    std::shared_ptr<engine::RandomSource> random = old.random();
    engine::LogSink sink;
    {
        // The lock's scope ends before the reset, since the mutex belongs to the runtime that is
        // about to be destroyed.
        std::lock_guard lock(old.log().mutex);
        sink = old.log().sink;
    }
    // Resetting first lets the old runtime finish completely before the next is constructed; a
    // plain assignment would build the new one while the old still exists.
    perTestRuntime().reset();
    perTestRuntime() = std::make_unique<engine::Runtime>();
    engine::Runtime& fresh = *perTestRuntime();
    fresh.files() = files;
    fresh.clock() = std::move(clock);
    fresh.random() = std::move(random);
    fresh.log().sink = std::move(sink);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sorvel-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so afterwards `pattern` holds the real folder name.
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern + "/";
}

TempDir::~TempDir() {
    // Pending writes must land before the removal, or one could recreate a file in the folder.
    // With no current runtime there is nothing to wait for.
    if (engine::Runtime* runtime = engine::Runtime::currentOrNull()) {
        runtime->fileWriter().waitIdle();
    }
    // The error_code overload reports failure without throwing, which a destructor needs.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

LogCapture::LogCapture() {
    previous_ = engine::setLogSink([this](engine::LogLevel, const std::string& text) {
        std::lock_guard lock(mutex_);
        lines_.push_back(text);
    });
}

LogCapture::~LogCapture() {
    engine::setLogSink(std::move(previous_));
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

int LogCapture::count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& line : lines_) {
        // Counts matching lines, not occurrences: a line holding the text twice adds 1.
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

ScopedClock::ScopedClock(int32_t start)
    : clock_(std::make_shared<engine::VirtualWallClock>(start)) {
    engine::Clock::install(clock_);
}

ScopedClock::~ScopedClock() {
    engine::Clock::install(nullptr);
}

ScopedRandom::ScopedRandom(uint32_t start) {
    engine::Random::install(std::make_shared<engine::SeededRandomSource>(start));
}

ScopedRandom::~ScopedRandom() {
    engine::Random::install(nullptr);
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    // The value is copied because setenv may invalidate getenv's pointer; the flag tells an unset
    // TZ from an empty one.
    if (const char* old = std::getenv("TZ")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    ::setenv("TZ", zone, 1);
    ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (hadPrevious_) {
        ::setenv("TZ", previous_.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    // A file that does not open yields an empty string, the same as an empty file.
    buffer << in.rdbuf();
    return buffer.str();
}

void writeWholeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace testing_support
