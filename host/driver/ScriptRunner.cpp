/*
 * Plays a parsed script against the running scene by feeding touches and keys to the shared
 * SceneRunner and stepping the session at 60 frames a second. run() is begin() followed by
 * advance() until it stops returning Running. advance() takes commands in order and hands each to
 * execute(), which acts at once or leaves a number of frames in pendingFrames_ for advance() to
 * work off before the next command. An empty string from execute() means success; other text ends
 * the run and is stored in failure_ with the script line.
 */
#include "host/driver/ScriptRunner.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <type_traits>

#include "app/nav/SceneDirectory.h"
#include "engine/input/KeyListener.h"
#include "engine/scene/SceneRunner.h"
#include "host/driver/GameSession.h"
#include "host/driver/QuitSignals.h"
#include "host/driver/StateDump.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60;

// Depends on the template parameter, so the static_assert using it fires only if its branch is
// instantiated, not whenever the template is parsed.
template <class>
[[maybe_unused]] inline constexpr bool kAlwaysFalse = false;

// A failure to create the folders is not reported here: opening the file then fails and gives the
// message. The stream is tested after close(), so a write error that shows up only on the final
// flush is caught too.
std::string writeText(const std::string& path, const std::string& text) {
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, error);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return out ? std::string() : "cannot write " + path;
}

std::string screenName(const ScreenLayer* screen) {
    return screen ? sceneName(screen->screenId()) : "no screen";
}

}  // namespace

ScriptRunner::ScriptRunner(GameSession& session, std::string screenshotDir)
    : session_(session), screenshotDir_(std::move(screenshotDir)) {}

std::optional<AutomationScript::Error> ScriptRunner::run(
    const std::vector<AutomationScript::Command>& commands) {
    begin(commands);
    while (advance(std::numeric_limits<long>::max()) == Progress::Running) {
    }
    return failure_;
}

// Resets all progress, so one runner can play several scripts in turn.
void ScriptRunner::begin(std::vector<AutomationScript::Command> commands) {
    commands_ = std::move(commands);
    next_ = 0;
    pendingFrames_ = 0;
    quit_ = false;
    failure_.reset();
}

// Only frames of a wait count towards the budget. Commands that leave no pending frames run back
// to back within one call, and when the budget runs out just as the script ends, Passed comes from
// the next call.
ScriptRunner::Progress ScriptRunner::advance(long frameBudget) {
    long stepped = 0;
    while (stepped < frameBudget) {
        // Checked before the pending frames, so a signal cuts a long wait short. The run then
        // counts as passed, while quitRequested() stays false.
        if (quitSignalled()) {
            return Progress::Passed;
        }
        if (pendingFrames_ > 0) {
            session_.stepFrame(kFrameSeconds);
            --pendingFrames_;
            ++stepped;
            continue;
        }
        if (quit_ || next_ >= commands_.size()) {
            return Progress::Passed;
        }
        // next_ moves on before the command runs, so a further advance() after Failed would carry
        // on with the following command.
        const AutomationScript::Command& command = commands_[next_++];
        std::string why = execute(command.action);
        if (!why.empty()) {
            failure_ = AutomationScript::Error{command.line, std::move(why)};
            return Progress::Failed;
        }
    }
    return Progress::Running;
}

// With the folder "shots", "a/b.png" becomes "shots/a/b.png"; an absolute path is left as it is.
std::string ScriptRunner::resolve(const std::string& path) const {
    if (screenshotDir_.empty() || std::filesystem::path(path).is_absolute()) {
        return path;
    }
    return (std::filesystem::path(screenshotDir_) / path).string();
}

std::string ScriptRunner::execute(const AutomationScript::Action& action) {
    using Script = AutomationScript;
    engine::SceneRunner& runner = engine::SceneRunner::shared();
    return std::visit(
        [&](const auto& a) -> std::string {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, Script::Wait>) {
                // Rounds to the nearest frame: 0.5 s gives 30 frames, 0.01 s gives 1, and 0.005 s
                // gives none.
                pendingFrames_ = std::lround(a.seconds / kFrameSeconds);
            } else if constexpr (std::is_same_v<T, Script::Frames>) {
                pendingFrames_ = a.count;
            } else if constexpr (std::is_same_v<T, Script::Touch>) {
                const engine::Vec2 p{a.x, a.y};
                switch (a.phase) {
                    case Script::TouchPhase::Tap:
                        // A frame runs between press and release, so the scene is updated once
                        // with the finger down. Down, Move and Up run no frame themselves; the
                        // script puts waits between them.
                        runner.touchBegan(0, p);
                        session_.stepFrame(kFrameSeconds);
                        runner.touchEnded(0, p);
                        break;
                    case Script::TouchPhase::Down:
                        runner.touchBegan(0, p);
                        break;
                    case Script::TouchPhase::Move:
                        runner.touchMoved(0, p);
                        break;
                    case Script::TouchPhase::Up:
                        runner.touchEnded(0, p);
                        break;
                }
            } else if constexpr (std::is_same_v<T, Script::TapChild>) {
                ScreenLayer* screen = SceneDirectory::runningScreen();
                engine::Node* child = screen ? screen->childByTag(a.tag) : nullptr;
                if (!child) {
                    return screenName(screen) + " has no child with tag " + std::to_string(a.tag);
                }
                // The box is in the screen's own coordinates, hence toWorld() before the touch. A
                // box at (100, 40) sized 60 by 20 is touched at (130, 50) in those coordinates.
                const engine::Rect box = child->boundingBox();
                const engine::Vec2 centre = screen->toWorld(
                    {box.origin.x + box.size.width * 0.5f, box.origin.y + box.size.height * 0.5f});
                runner.touchBegan(0, centre);
                session_.stepFrame(kFrameSeconds);
                runner.touchEnded(0, centre);
            } else if constexpr (std::is_same_v<T, Script::KeyBack>) {
                runner.keyPressed(engine::KeyCode::kBack);
                runner.keyReleased(engine::KeyCode::kBack);
            } else if constexpr (std::is_same_v<T, Script::Goto>) {
                const std::optional<SceneId> id = sceneIdFromName(a.scene);
                if (!id) {
                    return "unknown scene " + a.scene;
                }
                auto scene = SceneDirectory::create(*id);
                if (!scene) {
                    return "scene " + a.scene + " is not available in this build";
                }
                runner.replaceScene(std::move(scene));
                // The change takes effect at the start of a frame: run it, so that the next
                // line sees the new scene.
                session_.stepFrame(kFrameSeconds);
            } else if constexpr (std::is_same_v<T, Script::Background>) {
                session_.enterBackground();
            } else if constexpr (std::is_same_v<T, Script::Foreground>) {
                session_.enterForeground();
            } else if constexpr (std::is_same_v<T, Script::ShiftClock>) {
                // Fails the line rather than ignoring it, since a script that relies on moved time
                // would otherwise go on under wrong assumptions.
                if (!session_.virtualTime()) {
                    return "clock needs the virtual clock (--virtual-time or --headless)";
                }
                session_.shiftClock(a.seconds);
            } else if constexpr (std::is_same_v<T, Script::SetShareAnswer>) {
                session_.host().setAutoAnswer(a.answer);
            } else if constexpr (std::is_same_v<T, Script::Screenshot>) {
                const std::string path = resolve(a.path);
                // The error is dropped because a missing folder shows up as a failed screenshot
                // just below.
                std::error_code error;
                const auto parent = std::filesystem::path(path).parent_path();
                if (!parent.empty()) {
                    std::filesystem::create_directories(parent, error);
                }
                if (!session_.screenshot(path)) {
                    return "cannot write the screenshot " + path;
                }
            } else if constexpr (std::is_same_v<T, Script::ExpectScene>) {
                ScreenLayer* screen = SceneDirectory::runningScreen();
                if (!screen || a.scene != sceneName(screen->screenId())) {
                    return "expected scene " + a.scene + ", found " + screenName(screen);
                }
            } else if constexpr (std::is_same_v<T, Script::ExpectChild>) {
                ScreenLayer* screen = SceneDirectory::runningScreen();
                // With no running screen the child counts as absent, so expecting absence passes
                // and expecting presence fails.
                const bool present = screen && screen->childByTag(a.tag) != nullptr;
                if (present != a.present) {
                    return screenName(screen) +
                           (a.present ? " has no child with tag " : " has a child with tag ") +
                           std::to_string(a.tag);
                }
            } else if constexpr (std::is_same_v<T, Script::Dump>) {
                return writeText(resolve(a.path), stateDumpJson(session_.host()));
            } else if constexpr (std::is_same_v<T, Script::Quit>) {
                // Takes effect on the next pass of advance(), which then returns Passed without
                // reading the remaining commands.
                quit_ = true;
            } else {
                // A new alternative in Action stops the build here until it gets a branch above.
                static_assert(kAlwaysFalse<T>, "every command is handled");
            }
            return {};
        },
        action);
}
