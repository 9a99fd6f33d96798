#pragma once

#include <optional>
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
    // Starts it and waits for it to end: its exit status, or nothing when it could not be
    // started or did not exit normally. Its output is thrown away. May be called from any
    // thread; launchers that cannot wait report a started program as status 0.
    virtual std::optional<int> run(const std::string& program,
                                   const std::vector<std::string>& args) {
        return launch(program, args) ? std::optional<int>(0) : std::nullopt;
    }
};
