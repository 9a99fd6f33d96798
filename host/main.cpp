// The desktop program: the game in a window, a scripted headless run, or the play bot.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "host/driver/CommandLine.h"
#include "host/driver/DesktopLoop.h"
#include "host/driver/GameSession.h"
#include "host/driver/PlayBot.h"
#include "host/driver/QuitSignals.h"
#include "host/driver/ScriptRunner.h"

namespace {

// The folder of the running program, or nothing.
std::filesystem::path programFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : exe.parent_path();
}

bool runsFromBuild() {
    std::error_code error;
    return std::filesystem::equivalent(programFolder(), SORVEL_BUILD_DIR, error);
}

// What an installed program (<prefix>/bin/sorvel) has in <prefix>/share/sorvel: the pack in
// assets/ and the demo script.
std::filesystem::path installedData() {
    std::error_code error;
    return std::filesystem::weakly_canonical(programFolder() / ".." / "share" / "sorvel", error);
}

// The installed pack, or for a program run from its build folder the pack the build made.
std::string defaultAssetDir() {
    const std::filesystem::path installed = installedData() / "assets";
    std::error_code error;
    if (!runsFromBuild() && std::filesystem::exists(installed / "base0.plist", error)) {
        return installed.string();
    }
    return SORVEL_ASSET_DIR;
}

bool hasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// Portrait, 3:4, at most 576 x 768 and at most nine tenths of the usable screen height.
void fitWindowToScreen(SessionOptions& session) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return;
    }
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
        const int height = std::min(768, usable.h * 9 / 10);
        session.windowHeight = std::max(height, 240);
        session.windowWidth = session.windowHeight * 3 / 4;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// While the bot plays, the game's debug lines (several per tap) are held back; the last few
// are kept for the message when it gets stuck. Lines at the program's log level and above
// still go to stderr.
class BotLog {
  public:
    static constexpr size_t kKept = 16;

    void install() {
        shown_ = engine::logLevel();
        engine::setLogLevel(engine::LogLevel::Debug);
        engine::setLogSink([this](engine::LogLevel level, const std::string& text) {
            if (level >= shown_) {
                std::fprintf(stderr, "%s\n", text.c_str());
            }
            if (level != engine::LogLevel::Debug) {
                return;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            recent_.push_back(text);
            if (recent_.size() > kKept) {
                recent_.pop_front();
            }
        });
    }
    void uninstall() {
        engine::setLogSink(nullptr);
        engine::setLogLevel(shown_);
    }
    std::string recent() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string lines;
        for (const std::string& line : recent_) {
            lines += "  | " + line + "\n";
        }
        return lines;
    }

  private:
    engine::LogLevel shown_ = engine::LogLevel::Info;
    std::mutex mutex_;
    std::deque<std::string> recent_;
};

// The last words of the demo run without a display: play.sh from a build, the program
// itself once installed.
void printHowToPlay(const std::string& screenshots) {
    const std::string play =
        runsFromBuild()
            ? (std::filesystem::path(SORVEL_DEMO_SCRIPT).parent_path() / "play.sh").string()
            : (programFolder() / "sorvel").string();
    std::printf(
        "\n"
        "sorvel: the demo's screenshots are in %s/\n"
        "sorvel: to play, the game needs a display for its window. Run %s\n"
        "          - in a graphical session (a desktop, or a terminal on one),\n"
        "          - over ssh -X from a machine that has a display (X11 forwarding), or\n"
        "          - under xvfb-run -a %s (a virtual display: the window\n"
        "            runs where nobody sees it, for trying the windowed program).\n",
        screenshots.c_str(), play.c_str(), play.c_str());
    std::fflush(stdout);
}

int runBot(GameSession& session, const BotOptions& options) {
    BotLog log;
    log.install();
    PlayBot bot(session, options, [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    const auto stuck = bot.run();
    // The bot's clock runs hours ahead; the game it leaves must go on from the real now.
    if (const int32_t lead = session.endOnRealClock(); lead > 0) {
        std::printf(
            "bot: the clock ran %d s ahead of the real one; the game's times are "
            "moved back by as much before it is saved\n",
            lead);
    }
    session.quit();
    const std::string recent = log.recent();
    log.uninstall();
    if (stuck) {
        std::fprintf(stderr, "sorvel: %s\nsorvel: the game's last debug lines:\n%s", stuck->c_str(),
                     recent.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Large blocks (decoded pictures and sounds, many of them megabytes) are mapped for
    // themselves and go back to the system when freed. By default glibc raises this threshold
    // after the first such block is freed, and later ones then stay in the heap, resident
    // for the rest of the run (about 10 MB of a lap's peak).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    const char* env = std::getenv("SORVEL_DATA_DIR");
    CommandLineResult parsed =
        parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), env ? env : "");
    if (parsed.error) {
        std::fprintf(stderr, "sorvel: %s\n", parsed.error->c_str());
        return 2;
    }
    ProgramOptions& options = parsed.options;
    if (options.help) {
        std::fputs(commandLineHelp().c_str(), stdout);
        return 0;
    }

    // The game's trace is for developers (--log-level debug); a person running the program
    // sees what it has to tell them.
    engine::setLogLevel(options.logLevel.value_or(engine::LogLevel::Info));

    const bool bot = options.bot.laps > 0;
    if (bot && !options.session.headless && !hasDisplay()) {
        options.session.headless = true;
        if (!options.windowGiven) {
            options.session.windowWidth = 768;
            options.session.windowHeight = 1024;
        }
    }
    if (options.session.assetDir.empty()) {
        options.session.assetDir = defaultAssetDir();
    }
    const bool demo = !options.session.headless && !hasDisplay();
    if (demo) {
        // What the demo has to say comes at its end; only what went wrong is shown meanwhile.
        if (!options.logLevel) {
            engine::setLogLevel(engine::LogLevel::Warning);
        }
        // The demo's script comes with the build or the installed pack; its pictures and its
        // new game go to the build folder, or for an installed program to the data folder.
        const bool fromBuild = runsFromBuild();
        const std::string base = fromBuild
                                     ? std::string(SORVEL_BUILD_DIR) + "/"
                                     : engine::FileUtils::defaultWritablePath("sorvel") + "demo-";
        if (options.script.empty()) {
            options.script = fromBuild ? std::string(SORVEL_DEMO_SCRIPT)
                                       : (installedData() / "demo.script").string();
        }
        if (options.screenshotDir.empty()) {
            options.screenshotDir = base + "screens";
        }
        if (!options.dataDirGiven) {
            // The demo starts a new game and must not touch the player's own.
            const std::string demoData = base + (fromBuild ? "demo-data" : "data");
            std::error_code error;
            std::filesystem::remove_all(demoData, error);
            options.session.dataDir = demoData;
            options.dataDirGiven = true;
        }
        options.session.headless = true;
        options.session.virtualTime = true;
        if (!options.windowGiven) {
            options.session.windowWidth = 768;
            options.session.windowHeight = 1024;
        }
        std::printf(
            "sorvel: no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the game\n"
            "        runs the script %s headless and writes its screenshots to %s\n",
            options.script.c_str(), options.screenshotDir.c_str());
        std::fflush(stdout);
    }

    if (!options.dataDirGiven) {
        options.session.dataDir = engine::FileUtils::defaultWritablePath("sorvel");
    }
    engine::logDebug("sorvel: assets in %s", options.session.assetDir.c_str());
    if (!options.session.headless && !options.windowGiven) {
        fitWindowToScreen(options.session);
        // The size the player left the window at wins, when there is one.
        options.session.rememberWindow = true;
    }
    options.session.automated = bot || !options.script.empty();

    AutomationScript::Parsed script;
    if (!options.script.empty()) {
        script = AutomationScript::load(options.script);
        if (!script.ok()) {
            std::fprintf(stderr, "sorvel: %s: %s\n", options.script.c_str(),
                         script.error->describe().c_str());
            return 1;
        }
    }

    if (options.reportFirstFrame) {
        options.session.afterFirstFrame = [] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("first-frame monotonic-ns %lld\n",
                        static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
        };
    }

    std::vector<double> frameTimes;
    if (options.reportFrameTimes) {
        options.session.frameTimer = [&frameTimes](double seconds) {
            frameTimes.push_back(seconds);
        };
    }
    struct FrameTimesAtExit {
        const ProgramOptions& options;
        const std::vector<double>& times;
        ~FrameTimesAtExit() {
            if (options.reportFrameTimes) {
                std::printf("%s\n", frameTimesLine(times).c_str());
            }
        }
    } frameTimesAtExit{options, frameTimes};

    installQuitSignals();
    GameSession session;
    if (!session.start(options.session)) {
        return 1;
    }
    if (bot) {
        return runBot(session, options.bot);
    }
    if (options.script.empty()) {
        return runDesktopLoop(session);
    }
    ScriptRunner runner(session, options.screenshotDir);
    const auto failure = runner.run(script.commands);
    session.quit();
    if (failure) {
        std::fprintf(stderr, "sorvel: %s: %s\n", options.script.c_str(),
                     failure->describe().c_str());
    } else {
        std::printf("sorvel: %s passed\n", options.script.c_str());
    }
    if (demo) {
        std::fflush(stderr);
        printHowToPlay(options.screenshotDir);
    }
    return failure ? 1 : 0;
}
