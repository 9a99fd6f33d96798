#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/runtime/Runtime.h"

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it (after
// the current runtime's queued writes are done).
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Ends with '/'.
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }

  private:
    std::string path_;
};

// Collects log lines while alive (they no longer reach stderr).
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    // Lines containing the text.
    int count(const std::string& text) const;
    bool contains(const std::string& text) const { return count(text) > 0; }
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    engine::LogSink previous_;
};

// Installs a virtual wall clock for the lifetime of the object.
class ScopedClock {
  public:
    explicit ScopedClock(int32_t start = 1'700'000'000);
    ~ScopedClock();
    engine::VirtualWallClock& operator*() { return *clock_; }
    engine::VirtualWallClock* operator->() { return clock_.get(); }

  private:
    std::shared_ptr<engine::VirtualWallClock> clock_;
};

// Installs a deterministic random source for the lifetime of the object.
class ScopedRandom {
  public:
    explicit ScopedRandom(uint32_t start = 12345);
    ~ScopedRandom();
};

// Runs with TZ set to the zone for the lifetime of the object.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();

  private:
    std::string previous_;
    bool hadPrevious_ = false;
};

// The runtime of the running test case: the test main makes a fresh one before each case
// (and its fixture) and ends it after.
engine::Runtime& testRuntime();
void beginTestRuntime();
void endTestRuntime();
// Ends the running case's runtime (its scenes end, queued saves reach the disk) and makes a
// new one on the same writable folder, search paths, clock, random source and log sink: what the
// next launch of the program sees.
void relaunchRuntime();

std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& content);

}  // namespace testing_support
