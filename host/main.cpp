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

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "host/driver/CommandLine.h"
#include "host/driver/DesktopLoop.h"
#include "host/driver/GameSession.h"
#include "host/driver/PlayBot.h"
#include "host/driver/QuitSignals.h"
#include "host/driver/ScriptRunner.h"

namespace {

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
// are kept for the message when it gets stuck. Warnings and errors still go to stderr.
class BotLog {
  public:
    static constexpr size_t kKept = 16;

    void install() {
        engine::setLogSink([this](engine::LogLevel level, const std::string& text) {
            if (level != engine::LogLevel::Debug) {
                std::fprintf(stderr, "%s\n", text.c_str());
                return;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            recent_.push_back(text);
            if (recent_.size() > kKept) {
                recent_.pop_front();
            }
        });
    }
    void uninstall() { engine::setLogSink(nullptr); }
    std::string recent() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string lines;
        for (const std::string& line : recent_) {
            lines += "  | " + line + "\n";
        }
        return lines;
    }

  private:
    std::mutex mutex_;
    std::deque<std::string> recent_;
};

int runBot(GameSession& session, const BotOptions& options) {
    BotLog log;
    log.install();
    PlayBot bot(session, options, [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    const auto stuck = bot.run();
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

    const bool bot = options.bot.laps > 0;
    if (bot && !options.session.headless && !hasDisplay()) {
        options.session.headless = true;
        if (!options.windowGiven) {
            options.session.windowWidth = 768;
            options.session.windowHeight = 1024;
        }
    }
    if (!options.session.headless && !hasDisplay()) {
        const std::string build = SORVEL_BUILD_DIR;
        if (options.script.empty()) {
            options.script = SORVEL_DEMO_SCRIPT;
        }
        if (options.screenshotDir.empty()) {
            options.screenshotDir = build + "/screens";
        }
        if (!options.dataDirGiven) {
            // The demo starts a new game and must not touch the player's own.
            const std::string demoData = build + "/demo-data";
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
    if (options.session.assetDir.empty()) {
        options.session.assetDir = SORVEL_ASSET_DIR;
    }
    if (!options.session.headless && !options.windowGiven) {
        fitWindowToScreen(options.session);
    }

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
        return 1;
    }
    std::printf("sorvel: %s passed\n", options.script.c_str());
    return 0;
}
