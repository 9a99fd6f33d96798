/*
 * Starts helper programs with an argument vector and collects their exit statuses, by two routes.
 * launch() leaves the child running and keeps its pid in children_, which reapFinished() thins out
 * without blocking and waitForChildren() empties by blocking. run() waits for its own child and
 * does not enter it in children_, so neither of those can take the status first. children_ has no
 * lock.
 */
#include "host/services/SpawnProcessLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/base/Log.h"

extern char** environ;

SpawnProcessLauncher::~SpawnProcessLauncher() {
    // Children outlive us on purpose (a browser stays open); only collect the finished ones.
    reapFinished();
}

std::optional<pid_t> SpawnProcessLauncher::spawn(const std::string& program,
                                                 const std::vector<std::string>& args, bool quiet) {
    std::vector<std::string> owned;
    owned.reserve(args.size() + 1);
    owned.push_back(program);
    owned.insert(owned.end(), args.begin(), args.end());
    // The pointers lead into the strings of owned, which must not change or go away before
    // posix_spawnp has returned. For "ls" with one argument "-l", argv holds "ls", "-l" and the
    // null pointer that ends the list.
    std::vector<char*> argv;
    argv.reserve(owned.size() + 1);
    for (auto& arg : owned) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

#ifdef __EMSCRIPTEN__
    engine::logWarning("could not start %s: a page starts no programs", program.c_str());
    return false;
#endif
    // The helper must not read the game's terminal.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }

    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so the log line uses that value and not errno.
    int error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        engine::logWarning("could not start %s: %s", program.c_str(), std::strerror(error));
        return std::nullopt;
    }
    return pid;
}

bool SpawnProcessLauncher::launch(const std::string& program,
                                  const std::vector<std::string>& args) {
    reapFinished();
    const std::optional<pid_t> pid = spawn(program, args, false);
    if (!pid) {
        return false;
    }
    children_.push_back(*pid);
    return true;
}

std::optional<int> SpawnProcessLauncher::run(const std::string& program,
                                             const std::vector<std::string>& args) {
    const std::optional<pid_t> pid = spawn(program, args, true);
    if (!pid) {
        return std::nullopt;
    }
    int status = 0;
    pid_t done;
    // A signal can interrupt the wait with EINTR while the child still runs; giving up then would
    // lose its status.
    do {
        done = ::waitpid(*pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    // A child killed by a signal has no exit status and gives nothing, just like one that could
    // not be started.
    if (done != *pid || !WIFEXITED(status)) {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

int SpawnProcessLauncher::waitForChildren() {
    int succeeded = 0;
    for (pid_t pid : children_) {
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(pid, &status, 0);
        } while (done < 0 && errno == EINTR);
        if (done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            ++succeeded;
        }
    }
    children_.clear();
    return succeeded;
}

// With WNOHANG, waitpid returns 0 for a child that still runs, and that pid stays in the list.
void SpawnProcessLauncher::reapFinished() {
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        // Gone either way when it has ended or is no longer our child.
        return done == pid || done < 0;
    });
}

std::optional<std::string> SpawnProcessLauncher::findOnPath(const std::string& program) {
    if (program.empty()) {
        return std::nullopt;
    }
    // Folders can carry the execute permission too, so only regular files count.
    auto isExecutable = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
               ::access(path.c_str(), X_OK) == 0;
    };
    if (program.find('/') != std::string::npos) {
        return isExecutable(program) ? std::optional<std::string>(program) : std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    // Takes one folder per turn. With PATH "/usr/bin::/opt/" and program "x" the candidates are
    // "/usr/bin/x", "./x" (an empty entry means the current folder) and "/opt/x".
    while (true) {
        size_t colon = folders.find(':');
        std::string_view folder = folders.substr(0, colon);
        std::string candidate = folder.empty() ? std::string(".") : std::string(folder);
        if (candidate.back() != '/') {
            candidate += '/';
        }
        candidate += program;
        if (isExecutable(candidate)) {
            return candidate;
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        folders.remove_prefix(colon + 1);
    }
}
