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

  private:
    // An empty text on success, else the message for the line.
    std::string execute(const AutomationScript::Action& action);
    std::string resolve(const std::string& path) const;
    void runFrames(long frames);

    GameSession& session_;
    std::string screenshotDir_;
    bool quit_ = false;
};
