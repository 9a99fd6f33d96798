// The browser program: the same game session and automation driver as the desktop, one frame
// per animation-frame callback (a scripted run or the bot steps a batch of frames on virtual
// time per callback, as many as fit in kBatchMilliseconds). The page (page/index.html and
// pre.js) has mounted the saved game's folder from IndexedDB before main() runs and passes the
// query string's `arg`s as the program's arguments.
#include <SDL.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/AsyncFileWriter.h"
#include "engine/base/Log.h"
#include "engine/input/KeyListener.h"
#include "engine/scene/SceneRunner.h"
#include "host/driver/CommandLine.h"
#include "host/driver/DesktopLoop.h"
#include "host/driver/GameSession.h"
#include "host/driver/PlayBot.h"
#include "host/driver/ScriptRunner.h"
#include "web/WebServices.h"

// EM_ASM's JavaScript names its arguments $0, $1, ...
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"
#pragma clang diagnostic ignored "-Wgnu-zero-variadic-macro-arguments"

namespace {

constexpr const char* kDataDir = "/data";  // IndexedDB-backed (pre.js)
constexpr const char* kAssetDir = "/assets";
constexpr double kFrameSeconds = 1.0 / 60;
constexpr double kLongestFrame = 0.25;
// A scripted run or the bot steps frames for this long per animation frame (at least one):
// fast on virtual time, yet the page keeps drawing and answering between the batches.
constexpr double kBatchMilliseconds = 10;

struct WebProgram {
    ProgramOptions options;
    GameSession session;
    std::unique_ptr<DesktopEvents> events;
    std::unique_ptr<ScriptRunner> script;
    std::unique_ptr<PlayBot> bot;
    double lastFrameMs = 0;
    uint64_t savesSynced = 0;
    // The reminders waiting when the saves were last synced: their schedule is written
    // straight to its file, not through the file writer.
    std::vector<std::pair<int, int64_t>> remindersSynced;
    bool ended = false;
    // --report-frame-times: the page's clock is too coarse (a tenth of a millisecond) for one
    // frame, so a scripted run times each callback's frames together and gives each frame
    // its share.
    std::vector<double> frameTimes;
    long framesInCallback = 0;
};

WebProgram* program = nullptr;

// Copies the folder's new files on to IndexedDB (asynchronously; pre.js coalesces).
void syncSaves() {
    // clang-format off
    EM_ASM({ Module.sorvelSyncSaves(); });
    // clang-format on
}

std::vector<std::pair<int, int64_t>> waitingReminders() {
    std::vector<std::pair<int, int64_t>> waiting;
    for (const auto& n : program->session.host().pendingNotifications()) {
        waiting.emplace_back(n.id, n.dueTime);
    }
    return waiting;
}

void syncSavesIfWritten() {
    const uint64_t finished = engine::AsyncFileWriter::shared().finishedCount();
    std::vector<std::pair<int, int64_t>> reminders = waitingReminders();
    if (finished != program->savesSynced || reminders != program->remindersSynced) {
        program->savesSynced = finished;
        program->remindersSynced = std::move(reminders);
        syncSaves();
    }
}

// The program's end: the last line as on the desktop, then the exit status for the page once
// the saves are in IndexedDB.
void finish(int status, const std::string& line) {
    if (program->ended) {
        return;
    }
    program->ended = true;
    program->session.quit();
    emscripten_cancel_main_loop();
    if (program->options.reportFrameTimes) {
        std::printf("%s\n", frameTimesLine(program->frameTimes).c_str());
    }
    std::fprintf(status == 0 ? stdout : stderr, "%s\n", line.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    // clang-format off
    EM_ASM({ Module.sorvelSyncSaves(function() { Module.sorvelExited($0); }); }, status);
    // clang-format on
}

void background() {
    if (!program->session.inBackground()) {
        program->session.enterBackground();
        // clang-format off
        EM_ASM({ Module.sorvelScheduleReminders && Module.sorvelScheduleReminders(); });
        // clang-format on
    }
    syncSaves();
}

void foreground() {
    program->session.enterForeground();
    program->lastFrameMs = emscripten_get_now();
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
    if (program && !program->ended) {
        if (event->hidden) {
            background();
        } else {
            foreground();
        }
    }
    return EM_FALSE;
}

// Window visibility is served by onVisibility at the moment it changes: the copies SDL queues
// arrive only with the next frame, after the game has come back.
bool isVisibilityEvent(const SDL_Event& event) {
    if (event.type != SDL_WINDOWEVENT) {
        return false;
    }
    switch (event.window.event) {
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            return true;
        default:
            return false;
    }
}

// The player chose 退出 on the exit question: the game saves as on closing the desktop's
// window, and once the saves are in IndexedDB the page leaves (index.html: back to where the
// player came from, or a closing screen).
void leave() {
    program->ended = true;
    program->session.quit();
    emscripten_cancel_main_loop();
    std::printf("sorvel: the player left the game\n");
    std::fflush(stdout);
    // clang-format off
    EM_ASM({ Module.sorvelSyncSaves(function() { Module.sorvelLeave && Module.sorvelLeave(); }); });
    // clang-format on
}

void interactiveFrame() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (!isVisibilityEvent(event)) {
            program->events->handle(event);
        }
    }
    const double now = emscripten_get_now();
    const double dt = program->session.virtualTime()
                          ? kFrameSeconds
                          : std::clamp((now - program->lastFrameMs) / 1000.0, 0.0, kLongestFrame);
    program->lastFrameMs = now;
    if (!program->session.inBackground()) {
        program->session.stepFrame(dt);
    }
    syncSavesIfWritten();
    if (program->session.quitRequested()) {
        leave();
    }
}

void scriptFrame() {
    const double started = emscripten_get_now();
    program->framesInCallback = 0;
    ScriptRunner::Progress progress = ScriptRunner::Progress::Running;
    do {
        progress = program->script->advance(1);
    } while (progress == ScriptRunner::Progress::Running &&
             emscripten_get_now() - started < kBatchMilliseconds);
    if (program->options.reportFrameTimes && program->framesInCallback > 0) {
        const double share = (emscripten_get_now() - started) / 1000.0 /
                             static_cast<double>(program->framesInCallback);
        program->frameTimes.insert(program->frameTimes.end(),
                                   static_cast<size_t>(program->framesInCallback), share);
    }
    syncSavesIfWritten();
    const std::string& path = program->options.script;
    if (progress == ScriptRunner::Progress::Passed) {
        finish(0, "sorvel: " + path + " passed");
    } else if (progress == ScriptRunner::Progress::Failed) {
        finish(1, "sorvel: " + path + ": " + program->script->failure()->describe());
    }
}

// The bot's frames of this callback; at its end, the same lines as on the desktop.
void botFrame() {
    const double started = emscripten_get_now();
    PlayBot& bot = *program->bot;
    bool playing = true;
    do {
        playing = bot.step();
    } while (playing && emscripten_get_now() - started < kBatchMilliseconds);
    syncSavesIfWritten();
    if (playing) {
        return;
    }
    if (const int32_t lead = program->session.endOnRealClock(); lead > 0) {
        std::printf(
            "bot: the clock ran %d s ahead of the real one; the game's times are "
            "moved back by as much before it is saved\n",
            lead);
    }
    if (const auto stuck = bot.result()) {
        finish(1, "sorvel: " + *stuck);
    } else {
        finish(0,
               "sorvel: the bot played " + std::to_string(program->options.bot.laps) + " lap(s)");
    }
}

void frame() {
    if (program->ended) {
        return;
    }
    if (program->bot) {
        botFrame();
    } else if (program->script) {
        scriptFrame();
    } else {
        interactiveFrame();
    }
}

}  // namespace

extern "C" {

// The browser's back button (the page keeps a history entry of its own for it).
EMSCRIPTEN_KEEPALIVE void sorvel_back() {
    if (program && !program->ended) {
        engine::SceneRunner::shared().keyPressed(engine::KeyCode::kBack);
        engine::SceneRunner::shared().keyReleased(engine::KeyCode::kBack);
    }
}

// The page is going away (or into the back-forward cache): as for a hidden tab.
EMSCRIPTEN_KEEPALIVE void sorvel_pagehide() {
    if (program && !program->ended) {
        background();
    }
}

// The page is shown again from the back-forward cache.
EMSCRIPTEN_KEEPALIVE void sorvel_pageshow() {
    if (program && !program->ended && program->session.inBackground()) {
        foreground();
    }
}

// A reminder timer of the hidden page fired.
EMSCRIPTEN_KEEPALIVE int sorvel_poll_reminders() {
    return program && !program->ended ? program->session.host().pollDueNotifications() : 0;
}

// Seconds from now to the earliest waiting reminder, -1 when none waits.
EMSCRIPTEN_KEEPALIVE int sorvel_next_reminder() {
    if (!program || program->ended) {
        return -1;
    }
    const auto& pending = program->session.host().pendingNotifications();
    if (pending.empty()) {
        return -1;
    }
    int64_t due = pending.front().dueTime;
    for (const auto& n : pending) {
        due = std::min(due, n.dueTime);
    }
    return static_cast<int>(std::max<int64_t>(0, due - program->session.wallClock()));
}
}

// The page's own option --copy-data DIR (the browser tests' prepared saves, as RunScript.cmake
// copies them on the desktop): removed from the arguments, and DIR's files copied into the
// data folder before the game starts.
std::string takeCopyData(std::vector<std::string>& args) {
    std::string from;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--copy-data") {
            from = args[i + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            break;
        }
    }
    return from;
}

bool copyData(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::create_directories(to, error);
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing,
                          error);
    if (error) {
        std::fprintf(stderr, "sorvel: cannot copy %s into %s: %s\n", from.c_str(), to.c_str(),
                     error.message().c_str());
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string copyFrom = takeCopyData(args);
    CommandLineResult parsed = parseCommandLine(args, "");
    if (parsed.error) {
        std::fprintf(stderr, "sorvel: %s\n", parsed.error->c_str());
        EM_ASM({ Module.sorvelExited(2); });
        return 2;
    }
    program = new WebProgram();  // lives as long as the page
    program->options = std::move(parsed.options);
    ProgramOptions& options = program->options;
    if (options.help) {
        std::fputs(commandLineHelp().c_str(), stdout);
        EM_ASM({ Module.sorvelExited(0); });
        return 0;
    }
    if (!options.dataDirGiven) {
        options.session.dataDir = kDataDir;
    }
    if (!copyFrom.empty() && !copyData(copyFrom, options.session.dataDir)) {
        EM_ASM({ Module.sorvelExited(1); });
        return 1;
    }
    if (options.session.assetDir.empty()) {
        options.session.assetDir = kAssetDir;
    }
    const double ratio = emscripten_get_device_pixel_ratio();
    if (options.session.headless) {
        // Scripted runs draw at exactly --window's pixels, as on the desktop; SDL multiplies
        // the window's size by the device pixel ratio.
        options.session.windowWidth = static_cast<int>(options.session.windowWidth / ratio);
        options.session.windowHeight = static_cast<int>(options.session.windowHeight / ratio);
    } else {
        // The canvas fills the page (CSS); SDL follows its size at the device pixel ratio.
        double width = 0;
        double height = 0;
        emscripten_get_element_css_size("#canvas", &width, &height);
        options.session.windowWidth = std::max(1, static_cast<int>(width));
        options.session.windowHeight = std::max(1, static_cast<int>(height));
    }

    AutomationScript::Parsed script;
    if (!options.script.empty()) {
        script = AutomationScript::load(options.script);
        if (!script.ok()) {
            std::fprintf(stderr, "sorvel: %s: %s\n", options.script.c_str(),
                         script.error->describe().c_str());
            EM_ASM({ Module.sorvelExited(1); });
            return 1;
        }
    }
    if (options.reportFirstFrame) {
        options.session.afterFirstFrame = [] {
            // clang-format off
            EM_ASM({ Module.sorvelFirstFrame && Module.sorvelFirstFrame(); });
            // clang-format on
        };
    }

    if (options.reportFrameTimes) {
        options.session.frameTimer = [](double) { ++program->framesInCallback; };
    }
    // As on the desktop, runs that play themselves answer the host's dialogs for the player.
    options.session.automated = options.bot.laps > 0 || !options.script.empty();
    // A headless run on the desktop draws offscreen; here the page's canvas is the only one.
    setenv("SDL_VIDEODRIVER", "emscripten", 1);
    SessionOptions& session = options.session;
    session.notifier = std::make_shared<WebNotifier>();
    session.launcher = std::make_shared<WebLauncher>();
    // Headless runs too: a browser with a share sheet answers through it.
    session.beforeLaunch = [](DesktopHost& host) { registerWebShare(host); };
    if (!program->session.start(session)) {
        EM_ASM({ Module.sorvelExited(1); });
        return 1;
    }
    program->events = std::make_unique<DesktopEvents>(program->session);
    if (engine::Window* window = program->session.window()) {
        const engine::PixelSize size = window->drawableSize();
        program->session.setFrameSize(size.width, size.height);
    }
    if (!options.script.empty()) {
        program->script = std::make_unique<ScriptRunner>(program->session, options.screenshotDir);
        program->script->begin(script.commands);
    }
    if (options.bot.laps > 0) {
        program->bot =
            std::make_unique<PlayBot>(program->session, options.bot, [](const std::string& line) {
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
            });
        program->bot->begin();
    }
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
    program->lastFrameMs = emscripten_get_now();
    // What the start wrote (the copied files, the reminders shown and taken off the list).
    program->savesSynced = engine::AsyncFileWriter::shared().finishedCount();
    program->remindersSynced = waitingReminders();
    syncSaves();
    emscripten_set_main_loop(frame, 0, EM_FALSE);
    return 0;
}
