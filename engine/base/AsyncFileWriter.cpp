/*
 * Takes file contents from callers into a map keyed by path, which a single worker thread empties
 * by replacing the files on disk. One mutex guards the map, the flags and the counters, and is
 * released during disk work so that callers can go on queueing. Both modes report each outcome
 * through record(), which feeds the counters, the log and the result of waitIdle().
 */
#include "engine/base/AsyncFileWriter.h"

#include "engine/base/AtomicFile.h"
#include "engine/base/Log.h"
#include "engine/runtime/Runtime.h"

namespace engine {

AsyncFileWriter::AsyncFileWriter(Mode mode) {
    if (mode == Mode::Threaded) {
        thread_ = std::thread([this] { run(); });
    }
}

AsyncFileWriter::~AsyncFileWriter() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the worker cannot miss the change between testing its condition
        // and going to sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

AsyncFileWriter& AsyncFileWriter::shared() {
    return Runtime::current().fileWriter();
}

void AsyncFileWriter::write(std::string path, std::string bytes) {
    // Without a thread the write happens here, and the lock is taken only to record its outcome.
    if (!thread_.joinable()) {
        std::string reason;
        const bool ok = writeFileAtomically(path, bytes, &reason);
        std::lock_guard lock(mutex_);
        record(path, ok, std::move(reason));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Three writes of one path queued before the worker takes it leave one entry, and
        // finished_ grows by one, not three.
        queued_[std::move(path)] = std::move(bytes);
    }
    wake_.notify_one();
}

bool AsyncFileWriter::waitIdle() {
    std::unique_lock lock(mutex_);
    // The queue is already empty while the last entry is being written, so busy_ must be checked
    // too.
    idle_.wait(lock, [this] { return queued_.empty() && !busy_; });
    bool ok = !failedSinceWait_;
    // Cleared on reading, so a failure is reported by one waitIdle() only.
    failedSinceWait_ = false;
    return ok;
}

uint64_t AsyncFileWriter::failureCount() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

uint64_t AsyncFileWriter::finishedCount() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool AsyncFileWriter::lastWriteFailed(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return troubles_.count(path) != 0;
}

void AsyncFileWriter::record(const std::string& path, bool ok, std::string reason) {
    ++finished_;
    auto it = troubles_.find(path);
    if (ok) {
        if (it != troubles_.end()) {
            logInfo("saves of %s work again after %llu failed attempts", path.c_str(),
                    static_cast<unsigned long long>(it->second.failuresInRow));
            troubles_.erase(it);
        }
        return;
    }
    failedSinceWait_ = true;
    ++failures_;
    Trouble& trouble = troubles_[path];
    const uint64_t n = ++trouble.failuresInRow;
    // A disk that refuses one save refuses the next ones too; a line per attempt would bury
    // everything else in the log.
    if (n == 1 || reason != trouble.reason) {
        logError("save failed: %s", reason.c_str());
        trouble.reason = std::move(reason);
        return;
    }
    // Strips trailing zeros to find powers of ten: 100 shrinks to 1 and is logged, 20 stops at 2
    // and stays quiet.
    uint64_t rest = n;
    while (rest % 10 == 0) {
        rest /= 10;
    }
    if (rest == 1) {
        logError("save of %s still failing: %llu attempts in a row (%s)", path.c_str(),
                 static_cast<unsigned long long>(n), trouble.reason.c_str());
    }
}

void AsyncFileWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
        // A stop request alone does not end the loop; entries still queued are written first.
        if (queued_.empty()) {
            return;  // stopping, nothing left
        }
        // Extracting the node frees its path, so content handed over during the disk work becomes
        // a new entry and is written afterwards. Entries leave in path order, not in order of
        // arrival.
        auto node = queued_.extract(queued_.begin());
        busy_ = true;
        lock.unlock();
        std::string reason;
        bool ok = writeFileAtomically(node.key(), node.mapped(), &reason);
        lock.lock();
        busy_ = false;
        record(node.key(), ok, std::move(reason));
        if (queued_.empty()) {
            idle_.notify_all();
        }
    }
}

}  // namespace engine
