#include "engine/base/AsyncFileWriter.h"

#include "engine/base/AtomicFile.h"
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
    if (!thread_.joinable()) {
        const bool ok = writeFileAtomically(path, bytes);
        std::lock_guard lock(mutex_);
        record(ok);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        queued_[std::move(path)] = std::move(bytes);
    }
    wake_.notify_one();
}

bool AsyncFileWriter::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queued_.empty() && !busy_; });
    bool ok = !failedSinceWait_;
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

void AsyncFileWriter::record(bool ok) {
    ++finished_;
    if (!ok) {
        failedSinceWait_ = true;
        ++failures_;
    }
}

void AsyncFileWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
        if (queued_.empty()) {
            return;  // stopping, nothing left
        }
        auto node = queued_.extract(queued_.begin());
        busy_ = true;
        lock.unlock();
        bool ok = writeFileAtomically(node.key(), node.mapped());
        lock.lock();
        busy_ = false;
        record(ok);
        if (queued_.empty()) {
            idle_.notify_all();
        }
    }
}

}  // namespace engine
