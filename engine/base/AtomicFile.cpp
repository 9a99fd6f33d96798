#include "engine/base/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/StringFormat.h"
#include "engine/runtime/Runtime.h"

namespace engine {
namespace {

FileIo& realIo() {
    static FileIo io;
    return io;
}

std::atomic<FileIo*> testIo{nullptr};

FileIo& io() {
    FileIo* injected = testIo.load();
    return injected ? *injected : realIo();
}

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A process killed between creating its temporary and renaming it leaves the temporary
// behind for good; every kill would add one. Those of processes that are gone are removed
// before the next write of the same file (a live writer's are left alone).
void removeStaleTemporaries(const std::string& path) {
    const std::string folder = folderOf(path);
    const auto slash = path.find_last_of('/');
    const std::string prefix =
        (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) {
            continue;
        }
        const char* digits = name + prefix.size();
        char* end = nullptr;
        long pid = std::strtol(digits, &end, 10);
        if (end == digits || *end != '-' || pid <= 0 || pid == ::getpid()) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            stale.emplace_back(name);
        }
    }
    ::closedir(dir);
    for (const auto& name : stale) {
        std::string leftover = folder + "/" + name;
        if (::unlink(leftover.c_str()) == 0) {
            logDebug("removed %s, left by an interrupted save", leftover.c_str());
        }
    }
}

// The data folder can vanish under a running game (a cleaner, the player tidying up); every
// later save would fail for good. It is made again, once per disappearance, with one line. Only
// the writable folder the host set up is: a write into a folder nobody made still fails.
bool remakeFolder(const std::string& path) {
    const std::string folder = folderOf(path);
    // Read from the writer's thread: the folder is set once, before the first save.
    Runtime* runtime = Runtime::currentOrNull();
    const std::string writable = runtime ? runtime->files().writable : std::string();
    if (writable.empty() || folder + "/" != writable) {
        return false;
    }
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return false;  // the folder is there: something else is missing
    }
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
        return false;  // the failure to create the temporary is logged as usual
    }
    logWarning("the folder %s of %s was missing; made it again", folder.c_str(), path.c_str());
    return true;
}

void fsyncFolder(const std::string& path) {
    int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // The rename is already visible; a failure here only weakens durability on power loss.
    if (io().fsync(fd) != 0) {
        logWarning("could not sync folder of %s: %s", path.c_str(), std::strerror(errno));
    }
    ::close(fd);
}

}  // namespace

int FileIo::openExclusive(const char* path) {
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}
long FileIo::write(int fd, const char* data, unsigned long size) {
    return ::write(fd, data, size);
}
int FileIo::fsync(int fd) {
    return ::fsync(fd);
}
int FileIo::close(int fd) {
    return ::close(fd);
}
int FileIo::rename(const char* from, const char* to) {
    return std::rename(from, to);
}

void setFileIoForTesting(FileIo* replacement) {
    testIo.store(replacement);
}

namespace {

// The durable replacement itself; on failure, what went wrong (naming the target, not the
// temporary, so that a failure repeated over many saves reads the same each time).
std::optional<std::string> replaceFile(const std::string& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    removeStaleTemporaries(path);
    std::string temp =
        format("%s.tmp-%d-%u", path.c_str(), static_cast<int>(::getpid()), counter.fetch_add(1));
    int fd = io().openExclusive(temp.c_str());
    if (fd < 0 && errno == ENOENT) {
        const int missing = errno;
        if (remakeFolder(path)) {
            fd = io().openExclusive(temp.c_str());
        } else {
            errno = missing;
        }
    }
    if (fd < 0) {
        return format("cannot create a temporary file for %s: %s", path.c_str(),
                      std::strerror(errno));
    }
    auto fail = [&](const char* what) {
        int error = errno;
        io().close(fd);
        ::unlink(temp.c_str());
        return format("%s %s: %s", what, path.c_str(), std::strerror(error));
    };
    size_t written = 0;
    while (written < bytes.size()) {
        long n = io().write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return fail("cannot write");
        }
        written += static_cast<size_t>(n);
    }
    // After a failed fsync the written pages may already be gone: the save has failed.
    if (io().fsync(fd) != 0) {
        return fail("cannot sync");
    }
    if (io().close(fd) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return format("cannot close %s: %s", path.c_str(), std::strerror(error));
    }
    if (io().rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return format("cannot replace %s: %s", path.c_str(), std::strerror(error));
    }
    fsyncFolder(path);
    return std::nullopt;
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* failure) {
    std::optional<std::string> problem = replaceFile(path, bytes);
    if (!problem) {
        return true;
    }
    if (failure) {
        *failure = std::move(*problem);
    } else {
        logError("save failed: %s", problem->c_str());
    }
    return false;
}

}  // namespace engine
