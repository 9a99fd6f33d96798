#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "host/driver/GameSession.h"
#include "host/driver/PlayBot.h"

// What the program was asked to do.
struct ProgramOptions {
    SessionOptions session;
    bool dataDirGiven = false;  // --data-dir or SORVEL_DATA_DIR
    bool windowGiven = false;   // --window
    std::string script;         // empty: play interactively (or let the bot play)
    BotOptions bot;             // bot.laps 0: no bot
    std::string screenshotDir;  // where relative screenshot and dump paths go
    bool help = false;
    // Print the moment the first frame is on screen (CLOCK_MONOTONIC), for start-up timing.
    bool reportFirstFrame = false;
    // --log-level; nullopt: info (warning for the demo run when there is no display).
    std::optional<engine::LogLevel> logLevel;
    // Print the frames' times at the end (frameTimesLine), for the benchmarks.
    bool reportFrameTimes = false;
};

struct CommandLineResult {
    ProgramOptions options;
    std::optional<std::string> error;  // why the command line was refused
};

// Reads the arguments (without the program name). `dataDirFromEnv` is SORVEL_DATA_DIR's value
// (empty when unset); the command line wins over it.
CommandLineResult parseCommandLine(const std::vector<std::string>& args,
                                   const std::string& dataDirFromEnv);

// "frame-times frames N median-ms M max-ms X": the summary --report-frame-times prints.
std::string frameTimesLine(std::vector<double> seconds);

// The --help text.
std::string commandLineHelp();
