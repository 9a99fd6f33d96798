#pragma once

#include <string>
#include <vector>

// Starts a helper program (browser opener, notification sender) without a shell: each
// argument reaches the program as it stands, never split or interpreted.
class ProcessLauncher {
  public:
    virtual ~ProcessLauncher() = default;
    // Starts `program` (looked up on PATH) with the arguments and does not wait for it.
    // False when it could not be started.
    virtual bool launch(const std::string& program, const std::vector<std::string>& args) = 0;
};
