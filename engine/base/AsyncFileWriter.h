#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

// Writes whole files on a thread of its own so that the drawing thread never waits on the
// disk. Writes to the same path coalesce: only the newest content queued is written.
// Every write is a durable replacement (writeFileAtomically). A path whose writes keep failing
// logs its first failure, then a count after 10, 100, 1000... attempts, then its recovery.
// A synchronous writer (the browser build's, which has no threads) writes inside write().
class AsyncFileWriter {
  public:
    enum class Mode { Threaded, Synchronous };
#ifdef SORVEL_NO_THREADS
    static constexpr Mode kBuildMode = Mode::Synchronous;
#else
    static constexpr Mode kBuildMode = Mode::Threaded;
#endif

    explicit AsyncFileWriter(Mode mode = kBuildMode);
    // Finishes every queued write, then stops the thread.
    ~AsyncFileWriter();
    AsyncFileWriter(const AsyncFileWriter&) = delete;
    AsyncFileWriter& operator=(const AsyncFileWriter&) = delete;

    // The writer the game's saves go through.
    static AsyncFileWriter& shared();

    // Queues bytes for path, replacing content queued earlier and not yet started.
    void write(std::string path, std::string bytes);
    // Blocks until everything queued before the call is on disk or has failed. Returns false
    // if any write since the previous waitIdle() failed.
    bool waitIdle();
    // Writes that failed since the writer was created.
    uint64_t failureCount() const;
    // Writes finished (failed ones included) since the writer was created: a host that must
    // copy new saves on (the browser's storage) watches it change.
    uint64_t finishedCount() const;
    // Whether the newest write of path that has finished failed: the file is older than the
    // content last handed over. Does not wait.
    bool lastWriteFailed(const std::string& path) const;

  private:
    struct Trouble {
        uint64_t failuresInRow = 0;
        std::string reason;  // of the newest failure
    };

    void run();
    // Counts a finished write and logs what it means for its path (with the lock held).
    void record(const std::string& path, bool ok, std::string reason);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<std::string, std::string> queued_;
    bool busy_ = false;
    bool stopping_ = false;
    bool failedSinceWait_ = false;
    uint64_t failures_ = 0;
    uint64_t finished_ = 0;
    std::map<std::string, Trouble> troubles_;  // paths whose newest write failed
    std::thread thread_;
};

}  // namespace engine
