/*
 * Exercises the engine's file handling from path lookup through atomic replacement and the queued
 * writer up to the settings store. The tests work on real files in temporary folders and read them
 * back to see what reached the disk. Failures come from substitute FileIo objects installed with
 * setFileIoForTesting, a setting shared by all writes, so each test puts back nullptr before its
 * substitute goes out of scope. The writable path and the search paths are shared in the same way.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "engine/base/AsyncFileWriter.h"
#include "engine/base/AtomicFile.h"
#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "tests/support/TestSupport.h"

using engine::FileUtils;
using testing_support::LogCapture;
using testing_support::readWholeFile;
using testing_support::TempDir;

TEST(FileUtils, WritableFolderEndsWithSlashAndIsCreated) {
    TempDir dir;
    // Neither "a" nor "b" exists yet, so the call has to create both levels. The stored path gains
    // a trailing slash, which lets a file name be appended directly.
    ASSERT_TRUE(FileUtils::setWritablePath(dir.path() + "a/b"));
    EXPECT_EQ(FileUtils::writablePath(), dir.path() + "a/b/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "a/b"));

    ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
    // XDG_DATA_HOME takes precedence. Once it is unset, the path is built from HOME with
    // .local/share below it.
    EXPECT_EQ(FileUtils::defaultWritablePath("game"), "/xdg/data/game/");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/player", 1);
    EXPECT_EQ(FileUtils::defaultWritablePath("game"), "/home/player/.local/share/game/");
}

TEST(FileUtils, SearchPathsFindTheFirstHolder) {
    TempDir one, two;
    testing_support::writeWholeFile(two.file("x.png"), "x");
    testing_support::writeWholeFile(one.file("y.png"), "y1");
    testing_support::writeWholeFile(two.file("y.png"), "y2");
    // Order decides: y.png exists in both folders and is found in the first, while x.png is found
    // in the second because the first lacks it.
    FileUtils::setSearchPaths({one.path(), two.path()});
    EXPECT_EQ(FileUtils::fullPathForFilename("x.png"), two.file("x.png"));
    EXPECT_EQ(FileUtils::fullPathForFilename("y.png"), one.file("y.png"));
    EXPECT_EQ(FileUtils::fullPathForFilename("missing.png"), "");
    // The list outlives the test, so it is emptied to keep later lookups out of these temporary
    // folders.
    FileUtils::setSearchPaths({});
}

namespace {

// Fails one chosen system call, as a full disk or a dying device would.
class FaultyIo : public engine::FileIo {
  public:
    // ShortThenFull accepts part of the data and fails on the next call, which reaches the path
    // where a writer has to continue after a short write. The others fail at one step each.
    enum class Fail { Write, ShortThenFull, Fsync, Close, Rename };
    explicit FaultyIo(Fail fail) : fail_(fail) {}
    long write(int fd, const char* data, unsigned long size) override {
        if (fail_ == Fail::Write) {
            errno = ENOSPC;
            return -1;
        }
        if (fail_ == Fail::ShortThenFull) {
            if (wroteOnce_) {
                errno = ENOSPC;
                return -1;
            }
            wroteOnce_ = true;
            // Half of the request really goes to the file and the short count is returned: a
            // single request of 100000 bytes leaves 50000 behind.
            return FileIo::write(fd, data, size / 2);
        }
        return FileIo::write(fd, data, size);
    }
    int fsync(int fd) override {
        // The comma expression sets errno first and then yields -1, as a failing system call
        // would.
        return fail_ == Fail::Fsync ? (errno = EIO, -1) : FileIo::fsync(fd);
    }
    int close(int fd) override {
        // The real close runs even when a failure is to be reported, so the descriptor does not
        // leak.
        int r = FileIo::close(fd);
        return fail_ == Fail::Close ? (errno = EIO, -1) : r;
    }
    int rename(const char* from, const char* to) override {
        return fail_ == Fail::Rename ? (errno = EXDEV, -1) : FileIo::rename(from, to);
    }

  private:
    Fail fail_;
    bool wroteOnce_ = false;
};

}  // namespace

TEST(AtomicFile, AnyFailureKeepsTheOldFileWholeAndLeavesNoTemporary) {
    TempDir dir;
    std::string path = dir.file("data.plist");
    ASSERT_TRUE(engine::writeFileAtomically(path, "old content"));
    for (auto fail : {FaultyIo::Fail::Write, FaultyIo::Fail::ShortThenFull, FaultyIo::Fail::Fsync,
                      FaultyIo::Fail::Close, FaultyIo::Fail::Rename}) {
        SCOPED_TRACE(static_cast<int>(fail));
        // A new capture in every round, so the count of one below belongs to this failure alone.
        LogCapture log;
        FaultyIo io(fail);
        engine::setFileIoForTesting(&io);
        EXPECT_FALSE(engine::writeFileAtomically(path, std::string(100000, 'n')));
        // The substitute is destroyed at the end of this round, so the pointer to it must be gone
        // by then. The checks that follow also see the ordinary file calls again.
        engine::setFileIoForTesting(nullptr);
        EXPECT_EQ(readWholeFile(path), "old content");
        EXPECT_EQ(log.count("save failed"), 1);
        int files = 0;
        for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.path()))
            ++files;
        // The single file is data.plist itself; a leftover temporary would make it two.
        EXPECT_EQ(files, 1);
    }
    ASSERT_TRUE(engine::writeFileAtomically(path, "new"));
    EXPECT_EQ(readWholeFile(path), "new");
}

TEST(AsyncFileWriter, WritesTheNewestContentAndReportsFailures) {
    for (auto mode :
         {engine::AsyncFileWriter::Mode::Threaded, engine::AsyncFileWriter::Mode::Synchronous}) {
        SCOPED_TRACE(mode == engine::AsyncFileWriter::Mode::Threaded ? "threaded" : "synchronous");
        TempDir dir;
        engine::AsyncFileWriter writer(mode);
        // In threaded mode newer content may replace content still waiting, so the 51 calls need
        // not give 51 writes. Only the last value, 50, is certain to be on disk.
        for (int i = 0; i <= 50; ++i) {
            writer.write(dir.file("f"), std::to_string(i));
        }
        EXPECT_TRUE(writer.waitIdle());
        EXPECT_EQ(readWholeFile(dir.file("f")), "50");
        // The number differs from run to run in threaded mode, so the later check compares against
        // this value instead of a fixed one.
        const uint64_t finished = writer.finishedCount();
        EXPECT_GE(finished, 1u);

        LogCapture log;
        // The parent folder does not exist and the writer does not create it, which makes this
        // write fail in both modes.
        writer.write(dir.path() + "missing-folder/f", "x");
        EXPECT_FALSE(writer.waitIdle());
        EXPECT_EQ(writer.failureCount(), 1u);
        EXPECT_EQ(writer.finishedCount(), finished + 1);
        EXPECT_TRUE(writer.waitIdle());  // the failure is reported once
    }
}

TEST(AsyncFileWriter, ASynchronousWriterHasTheFileOnDiskWhenWriteReturns) {
    TempDir dir;
    engine::AsyncFileWriter writer(engine::AsyncFileWriter::Mode::Synchronous);
    writer.write(dir.file("f"), "saved");
    // Read without waitIdle, because the write must already be complete.
    EXPECT_EQ(readWholeFile(dir.file("f")), "saved");
    EXPECT_EQ(writer.finishedCount(), 1u);
}

// A disk that refuses every file, as a read-only mount does.
class ReadOnlyIo : public engine::FileIo {
  public:
    // Refusing the open stops a save before any byte is written.
    int openExclusive(const char*) override {
        errno = EROFS;
        return -1;
    }
};

TEST(AsyncFileWriter, ASaveFailingOverAndOverLogsTheFirstThenACountNowAndThen) {
    TempDir dir;
    const std::string path = dir.file("data.plist");
    engine::AsyncFileWriter writer;
    LogCapture log;
    ReadOnlyIo readOnly;
    engine::setFileIoForTesting(&readOnly);
    for (int i = 0; i < 1000; ++i) {
        writer.write(path, std::to_string(i));
        // Waiting after every write keeps the attempts apart. Without it, queued contents could
        // merge and the count would fall short of 1000.
        EXPECT_FALSE(writer.waitIdle());
        ASSERT_TRUE(writer.lastWriteFailed(path));
    }
    engine::setFileIoForTesting(nullptr);
    EXPECT_EQ(writer.failureCount(), 1000u);
    EXPECT_EQ(log.count("save failed"), 1);
    // One line for the first failure and three for the later counts.
    EXPECT_EQ(log.count("Read-only file system"), 4);  // each line names the reason
    EXPECT_EQ(log.count("still failing"), 3);          // after 10, 100 and 1000 attempts
    EXPECT_TRUE(log.contains("1000 attempts"));
    // Failure is remembered per path, so a file that was never written is not reported as failed.
    EXPECT_FALSE(writer.lastWriteFailed(dir.file("other.plist")));

    writer.write(path, "good");
    EXPECT_TRUE(writer.waitIdle());
    EXPECT_FALSE(writer.lastWriteFailed(path));
    EXPECT_EQ(readWholeFile(path), "good");
    EXPECT_EQ(log.count("work again after 1000 failed"), 1);
    // The four failure lines and the one that announces recovery; nothing else was logged in over
    // a thousand writes.
    EXPECT_EQ(log.lines().size(), 5u);

    // A later failure is news again.
    writer.write(dir.path() + "gone/data.plist", "x");
    EXPECT_FALSE(writer.waitIdle());
    // The capture has been running since the start, so this is the first message of the long run
    // plus the new one.
    EXPECT_EQ(log.count("save failed"), 2);
}

TEST(KeyValueStore, DefaultsValuesAndFlush) {
    TempDir dir;
    std::string path = dir.file("settings.plist");
    {
        engine::KeyValueStore store(path);
        EXPECT_EQ(store.getInteger("key_sound", 1), 1);
        store.setInteger("key_sound", 0);
        store.setInteger("key_push", -3);
        EXPECT_EQ(store.getInteger("key_sound", 1), 0);
        // flush hands the values over and waitForDisk holds on until they are written. Both come
        // before the scope ends, so the store opened next reads them from the file.
        store.flush();
        store.waitForDisk();
    }
    engine::KeyValueStore reopened(path);
    EXPECT_EQ(reopened.getInteger("key_sound", 1), 0);
    EXPECT_EQ(reopened.getInteger("key_push", 1), -3);
    // This key was never stored, so the caller's default comes back even though the file exists.
    EXPECT_EQ(reopened.getInteger("key_se", 7), 7);
}

// A damaged settings file is kept aside rather than replaced by the defaults at the next flush.
TEST(KeyValueStore, ADamagedFileIsSetAsideAndTheDefaultsApply) {
    // The clock is fixed because the name of the set-aside copy ends in the current time in
    // seconds.
    testing_support::ScopedClock clock(1'700'000'000);
    const std::pair<const char*, std::string> damaged[] = {
        {"not a property list", "\x01\x02 broken"},
        {"torn in the middle", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>key_so"},
        {"root is an array", "<plist version=\"1.0\"><array><integer>0</integer></array></plist>"},
    };
    for (const auto& [what, content] : damaged) {
        SCOPED_TRACE(what);
        TempDir dir;
        const std::string path = dir.file("settings.plist");
        const std::string aside = path + ".bad-1700000000";
        testing_support::writeWholeFile(path, content);
        LogCapture log;
        engine::KeyValueStore store(path);
        EXPECT_EQ(store.getInteger("key_sound", 1), 1);
        EXPECT_EQ(log.count("kept as"), 1);
        // The damaged file was moved, not copied, so its old name is free until the next flush.
        EXPECT_FALSE(FileUtils::isFileExist(path));
        EXPECT_EQ(readWholeFile(aside), content);

        store.setInteger("key_se", 0);
        store.flush();
        store.waitForDisk();
        // A second store reads the value from disk, which the first could have answered from
        // memory.
        EXPECT_EQ(engine::KeyValueStore(path).getInteger("key_se", 1), 0);
        EXPECT_EQ(readWholeFile(aside), content) << "the flush leaves the damaged copy alone";
    }

    // An absent file is a first run, with nothing to set aside.
    TempDir dir;
    LogCapture log;
    engine::KeyValueStore fresh(dir.file("settings.plist"));
    EXPECT_EQ(fresh.getInteger("key_push", 1), 1);
    EXPECT_TRUE(log.lines().empty());
}
