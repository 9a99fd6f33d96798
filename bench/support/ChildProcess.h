#pragma once

// Runs the game program as a child process for the start-up and lap benchmarks: stdout read
// back through a pipe, stderr to a file, the headless environment set, and its resource usage
// (peak memory) collected when it ends.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace bench_support {

inline int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A fresh folder under the system's temporary folder, removed with its content.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sorvel-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

struct ChildResult {
    bool started = false;
    int exitStatus = -1;      // the exit code, or -1 when it was killed or never ran
    std::string output;       // all of its stdout
    int64_t spawnedAtNs = 0;  // CLOCK_MONOTONIC just before the spawn
    int64_t endedAtNs = 0;    // CLOCK_MONOTONIC when it had been reaped
    long peakKilobytes = 0;   // ru_maxrss of the child
    bool timedOut = false;    // killed for running too long
};

// Runs `program args...` to its end with SDL_VIDEODRIVER=offscreen and SDL_AUDIODRIVER=dummy;
// its stderr goes to `stderrFile`. Killed after `timeoutSeconds`.
inline ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                            const std::string& stderrFile, double timeoutSeconds = 120) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ChildResult result;
    int out[2];
    if (::pipe(out) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    result.spawnedAtNs = monotonicNs();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return result;
    }
    result.started = true;
    // Read until the child closes its end, or kill it once the time is up.
    const int64_t deadline = result.spawnedAtNs + static_cast<int64_t>(timeoutSeconds * 1e9);
    char buffer[4096];
    for (;;) {
        const int64_t left = deadline - monotonicNs();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        pollfd wait{out[0], POLLIN, 0};
        const int ready =
            ::poll(&wait, 1, static_cast<int>(std::min<int64_t>(left / 1'000'000 + 1, 1000)));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            return result;
        }
    }
    result.endedAtNs = monotonicNs();
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKilobytes = usage.ru_maxrss;
    return result;
}

}  // namespace bench_support
