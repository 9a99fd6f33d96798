#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/services/AutomationScript.h"

class GameSession;

// Runs a parsed script against a started session, command by command.
class ScriptRunner {
  public:
    // `screenshotDir` is where relative screenshot and dump paths go (empty: the current
    // folder).
    ScriptRunner(GameSession& session, std::string screenshotDir);

    // Nothing when the script ran to its end (or to quit) with every expectation met;
    // otherwise the failing line and why.
    std::optional<AutomationScript::Error> run(
        const std::vector<AutomationScript::Command>& commands);
    // Whether the last run ended on a quit command.
    bool quitRequested() const { return quit_; }

    // The same run a piece at a time, for a host that must hand control back between frames
    // (the browser): begin(), then advance() until it stops returning Running. A command that
    // takes one frame of its own (a tap, a scene change) may exceed the budget by that frame.
    enum class Progress { Running, Passed, Failed };
    void begin(std::vector<AutomationScript::Command> commands);
    Progress advance(long frameBudget);
    // Why the run failed (after advance() returned Failed).
    const std::optional<AutomationScript::Error>& failure() const { return failure_; }

  private:
    // An empty text on success, else the message for the line.
    std::string execute(const AutomationScript::Action& action);
    std::string resolve(const std::string& path) const;

    GameSession& session_;
    std::string screenshotDir_;
    bool quit_ = false;
    std::vector<AutomationScript::Command> commands_;
    size_t next_ = 0;
    long pendingFrames_ = 0;  // of the current wait
    std::optional<AutomationScript::Error> failure_;
};
