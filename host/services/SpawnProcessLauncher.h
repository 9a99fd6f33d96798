#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "host/services/ProcessLauncher.h"

// Starts programs with posix_spawnp and an argument vector; finished children are reaped on
// the next launch so none is left as a zombie for long.
class SpawnProcessLauncher final : public ProcessLauncher {
  public:
    ~SpawnProcessLauncher() override;
    bool launch(const std::string& program, const std::vector<std::string>& args) override;
    std::optional<int> run(const std::string& program,
                           const std::vector<std::string>& args) override;

    // Waits for every started child to end; returns how many ended with status 0.
    int waitForChildren();

    // Whether an executable of that name is in a PATH folder.
    static bool isOnPath(const std::string& program) { return findOnPath(program).has_value(); }
    // Its full path: the first PATH folder holding an executable of that name (a name with a
    // slash is taken as it is).
    static std::optional<std::string> findOnPath(const std::string& program);

  private:
    void reapFinished();
    // Starts it with stdin from /dev/null (and stdout and stderr too when `quiet`).
    static std::optional<pid_t> spawn(const std::string& program,
                                      const std::vector<std::string>& args, bool quiet);
    std::vector<pid_t> children_;
};
