/*
 * Turns the program's arguments into a ProgramOptions, or into one message saying why they were
 * refused. A single pass from left to right fills the options, and the rules that involve several
 * options are checked after it, followed by the settings that some options imply. The first
 * problem found ends the work, so the caller has to look at the result's error before using its
 * options. The number and size helpers write their outputs only on success. The help text and the
 * frame-time summary are built separately and share no state with the parsing.
 */
#include "host/driver/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Reads WIDTHxHEIGHT, each side from 64 to 16384. Width and height keep their old values when the
// text is refused.
bool parseSize(const std::string& text, int& width, int& height) {
    int w = 0;
    int h = 0;
    char extra = 0;
    // The trailing %c is there to catch leftovers: "576x768" fills two fields and passes,
    // "576x768p" fills three and "576" only one, so both are refused. Without it, text after the
    // height would go unnoticed.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || w < 64 || h < 64 ||
        w > 16384 || h > 16384) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

// A whole decimal number in [low, high] (long long: the browser build's long has 32 bits).
bool parseCount(const std::string& text, long long low, long long high, long long& into) {
    // strtoll sets errno on overflow but never clears it, so an old error has to be wiped first or
    // a good number could be refused.
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The empty text needs its own test, because there strtoll stops at the terminator at once and
    // would pass as 0. For "12x" the end pointer rests on the x, which refuses it.
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
        return false;
    }
    into = value;
    return true;
}

}  // namespace

// Repeated options are allowed and the last one wins. Whatever the order of the arguments, the
// checks between options give the same verdict, since they run after the loop.
CommandLineResult parseCommandLine(const std::vector<std::string>& args,
                                   const std::string& dataDirFromEnv) {
    CommandLineResult result;
    ProgramOptions& o = result.options;
    // Applied before the loop so that a --data-dir argument overwrites it. An empty value counts
    // as not set and leaves the session's own default in place.
    if (!dataDirFromEnv.empty()) {
        o.session.dataDir = dataDirFromEnv;
        o.dataDirGiven = true;
    }
    // Returns a copy of the result with the error set; the options read up to then stay in it,
    // half filled.
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };
    std::string botOption;  // the last option that only means something with --bot
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the following argument as the option's value and moves the loop's index past it,
        // so it is not read again as an option. It is taken whatever it looks like, even with
        // leading dashes. As the last argument an option has no value: this returns false and
        // leaves the target alone.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                return false;
            }
            into = args[++i];
            return true;
        };
        // Fetches and checks a number in one step. The range is tested while the value is still a
        // long long, so the casts to int and uint32_t below lose nothing as long as the upper
        // bound given here fits the target type.
        auto count = [&](long long low, long long high, long long& into) {
            std::string text;
            return value(text) && parseCount(text, low, high, into);
        };
        long long number = 0;
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after this, so a bad argument later on the line is still refused.
            o.help = true;
        } else if (arg == "--headless") {
            o.session.headless = true;
        } else if (arg == "--virtual-time") {
            o.session.virtualTime = true;
        } else if (arg == "--data-dir") {
            // The result of the fetch has to be tested as well as the text: with no value
            // following, dataDir may still hold the folder from the environment and would look
            // filled in.
            if (!value(o.session.dataDir) || o.session.dataDir.empty()) {
                return fail("--data-dir needs a folder");
            }
            o.dataDirGiven = true;
        } else if (arg == "--assets") {
            if (!value(o.session.assetDir) || o.session.assetDir.empty()) {
                return fail("--assets needs a folder");
            }
        } else if (arg == "--promo-url") {
            if (!value(o.session.promotionUrl) || o.session.promotionUrl.empty()) {
                return fail("--promo-url needs an http or https address");
            }
        } else if (arg == "--script") {
            if (!value(o.script) || o.script.empty()) {
                return fail("--script needs a file");
            }
        } else if (arg == "--screenshot-dir") {
            if (!value(o.screenshotDir) || o.screenshotDir.empty()) {
                return fail("--screenshot-dir needs a folder");
            }
        } else if (arg == "--bot") {
            // The lower bound of 1 matters beyond the message: 0 laps is how the checks below
            // recognise that no bot was asked for.
            if (!count(1, 1000000, number)) {
                return fail("--bot needs the number of laps to play, 1 or more");
            }
            o.bot.laps = static_cast<int>(number);
        } else if (arg == "--bot-steer") {
            if (!count(0, 3, number)) {
                return fail("--bot-steer needs a kind of temptation, 0 to 3");
            }
            o.bot.steerKind = static_cast<int>(number);
            // Remembered so that the check after the loop can name the option; --bot itself may
            // still come later on the line.
            botOption = arg;
        } else if (arg == "--bot-quit-after-clear") {
            if (!count(1, 1000000, number)) {
                return fail("--bot-quit-after-clear needs a number of cleared areas, 1 or more");
            }
            o.bot.quitAfterClear = static_cast<int>(number);
            botOption = arg;
        } else if (arg == "--bot-quit-after-taps") {
            if (!count(1, 100000000, number)) {
                return fail("--bot-quit-after-taps needs a number of taps, 1 or more");
            }
            o.bot.quitAfterTaps = static_cast<int>(number);
            botOption = arg;
        } else if (arg == "--bot-seed") {
            if (!count(0, 4294967295LL, number)) {
                return fail("--bot-seed needs a number from 0 to 4294967295");
            }
            o.bot.seed = static_cast<uint32_t>(number);
            botOption = arg;
        } else if (arg == "--scene-log") {
            if (!value(o.session.sceneLog) || o.session.sceneLog.empty()) {
                return fail("--scene-log needs a file");
            }
        } else if (arg == "--texture-budget") {
            if (!count(0, 4096, number)) {
                return fail("--texture-budget needs a number of megabytes, 0 to 4096");
            }
            // Megabytes become bytes, so 64 gives 67108864. The cast comes first so that the
            // multiplication is done in size_t.
            o.session.textureBudgetBytes = static_cast<size_t>(number) * 1024 * 1024;
        } else if (arg == "--draw-every") {
            if (!count(1, 1000000, number)) {
                return fail("--draw-every needs a number of frames, 1 or more");
            }
            o.session.drawEvery = static_cast<int>(number);
        } else if (arg == "--log-level") {
            std::string name;
            const std::pair<const char*, engine::LogLevel> levels[] = {
                {"debug", engine::LogLevel::Debug},
                {"info", engine::LogLevel::Info},
                {"warning", engine::LogLevel::Warning},
                {"error", engine::LogLevel::Error}};
            // Clears the level of an earlier --log-level; otherwise a valid first one would hide a
            // misspelt second one from the test below.
            o.logLevel.reset();
            if (value(name)) {
                for (const auto& [text, level] : levels) {
                    if (name == text) {
                        o.logLevel = level;
                    }
                }
            }
            if (!o.logLevel) {
                return fail("--log-level needs debug, info, warning or error");
            }
        } else if (arg == "--report-first-frame") {
            o.reportFirstFrame = true;
        } else if (arg == "--report-frame-times") {
            o.reportFrameTimes = true;
        } else if (arg == "--random-seed") {
            if (!count(0, 4294967295LL, number)) {
                return fail("--random-seed needs a number from 0 to 4294967295");
            }
            o.session.randomSeed = static_cast<uint32_t>(number);
        } else if (arg == "--window") {
            std::string size;
            // A refused size leaves the window size as it was, since parseSize writes only on
            // success.
            if (!value(size) || !parseSize(size, o.session.windowWidth, o.session.windowHeight)) {
                return fail("--window needs WIDTHxHEIGHT in pixels, for example 576x768");
            }
            // Keeps the headless default further down from replacing the size asked for.
            o.windowGiven = true;
        } else {
            return fail("unknown argument " + arg + " (see --help)");
        }
    }
    // With several such options the message names the last one given.
    if (!botOption.empty() && o.bot.laps == 0) {
        return fail(botOption + " needs --bot LAPS");
    }
    if (o.bot.laps > 0 && !o.script.empty()) {
        return fail("--bot and --script cannot both drive the game");
    }
    // Help is exempt, so --headless --help passes.
    if (o.session.headless && o.script.empty() && o.bot.laps == 0 && !o.help) {
        return fail("--headless needs --script FILE or --bot LAPS: nobody could play it otherwise");
    }
    if (o.bot.laps > 0) {
        // The bot waits by moving the clock on.
        o.session.virtualTime = true;
    }
    if (o.session.headless) {
        o.session.virtualTime = true;
        // A size from --window is kept; only without one does a headless run get 768 x 1024.
        if (!o.windowGiven) {
            o.session.windowWidth = 768;
            o.session.windowHeight = 1024;
        }
    }
    return result;
}

// This text is written by hand and nothing ties it to the parser: a new option, range or default
// has to be changed in both places, such as the 768x1024 of a headless window.
std::string commandLineHelp() {
    return "usage: sorvel [options]\n"
           "  --data-dir DIR        folder of the saved game, reminders and analytics (also\n"
           "                        SORVEL_DATA_DIR; default $XDG_DATA_HOME/sorvel/ or\n"
           "                        ~/.local/share/sorvel/)\n"
           "  --assets DIR          asset folder (default: the installed pack beside the\n"
           "                        program, else the pack generated by the build)\n"
           "  --window WxH          window size in pixels (default about 576x768, fitted to\n"
           "                        the screen; 768x1024 with --headless)\n"
           "  --headless            no visible window, no sound device; the share sheet and\n"
           "                        the exit question are drawn and answered by the host\n"
           "                        itself (as with --script and --bot); implies --virtual-time\n"
           "  --virtual-time        run as fast as possible on a virtual clock (frames of\n"
           "                        1/60 s, 1 s of wall clock per 60 frames)\n"
           "  --promo-url URL       the promotion information file to fetch (default: none,\n"
           "                        unless the build set SORVEL_PROMO_URL; headless runs\n"
           "                        fetch nothing without this option)\n"
           "  --script FILE         run an automation script (see the README), then exit:\n"
           "                        0 when every line passed, 1 with \"line N: message\"\n"
           "  --screenshot-dir DIR  where relative screenshot and dump paths of a script go\n"
           "  --bot LAPS            let the play bot play from where the saved game stands\n"
           "                        until LAPS laps have ended (an ending has played and the\n"
           "                        next lap's title is on screen), then quit with 0; 1 with\n"
           "                        one message if it gets stuck. One report line per lap;\n"
           "                        implies --virtual-time; the game's debug lines are held\n"
           "                        back (the last ones come with a stuck message)\n"
           "  --bot-steer K         tap temptations of kind K (0-3) first and leave the others\n"
           "                        on screen as long as spawning goes on\n"
           "  --bot-quit-after-clear N  quit once the Nth area cleared in this run has led\n"
           "                        to the calendar (or to the ending after the last area)\n"
           "  --bot-quit-after-taps N   quit on the main scene after N taps on temptations\n"
           "  --bot-seed S          seed of the bot's own choices (default: a fresh one, shown)\n"
           "  --scene-log FILE      append \"FROM TO TRANSITION\" for every scene change\n"
           "  --draw-every N        draw only every Nth frame (the first is always drawn)\n"
           "  --texture-budget MB   keep pictures no screen holds up to MB megabytes\n"
           "  --log-level LEVEL     debug, info (the default), warning or error: the least\n"
           "                        important log lines shown (debug shows the game's trace)\n"
           "  --report-first-frame  print \"first-frame monotonic-ns N\" once the first frame\n"
           "                        is on screen (CLOCK_MONOTONIC; used by the start-up bench)\n"
           "  --report-frame-times  print the frames' median and longest time at the end (game\n"
           "                        work and drawing, without the wait for the screen)\n"
           "  --random-seed N       the same random choices on every run (screenshots to compare)\n"
           "  --help                this text\n"
           "Without a display (no DISPLAY or WAYLAND_DISPLAY) the program runs the demo\n"
           "script headless and writes its screenshots instead (log level warning).\n";
}

// Takes its own copy of the times because it sorts them. The input is in seconds, the output in
// milliseconds.
std::string frameTimesLine(std::vector<double> seconds) {
    // An empty list has no median and no last element to read, so it gets a shorter line without
    // times.
    if (seconds.empty()) {
        return "frame-times frames 0";
    }
    std::sort(seconds.begin(), seconds.end());
    char line[160];
    // With an even number of frames the median is the upper of the two middle ones, not their
    // mean. Times of 0.016, 0.017, 0.020 and 0.040 take index 4 / 2 = 2 and print median-ms 20.000
    // and max-ms 40.000.
    std::snprintf(line, sizeof line, "frame-times frames %zu median-ms %.3f max-ms %.3f",
                  seconds.size(), seconds[seconds.size() / 2] * 1000, seconds.back() * 1000);
    return line;
}
