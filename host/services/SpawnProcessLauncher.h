#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

#include "host/services/ProcessLauncher.h"

// Starts programs with posix_spawnp and an argument vector; finished children are reaped on
// the next launch so none is left as a zombie for long.
class SpawnProcessLauncher final : public ProcessLauncher {
  public:
    ~SpawnProcessLauncher() override;
    bool launch(const std::string& program, const std::vector<std::string>& args) override;

    // Waits for every started child to end; returns how many ended with status 0.
    int waitForChildren();

    // Whether an executable of that name is in a PATH folder.
    static bool isOnPath(const std::string& program);

  private:
    void reapFinished();
    std::vector<pid_t> children_;
};
