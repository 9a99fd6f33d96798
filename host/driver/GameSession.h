#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/GameApp.h"
#include "engine/base/Clock.h"
#include "engine/image/TextureCache.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneDrawer.h"
#include "engine/runtime/Runtime.h"
#include "host/overlay/HostDialogs.h"
#include "host/services/DesktopHost.h"
#include "promo/QumoAdManager.h"

class AdvertStandIns;
class TurnHint;

// How a session is set up; the command line fills one in.
struct SessionOptions {
    std::string dataDir;    // writable folder (created when missing)
    std::string assetDir;   // asset search folder
    int windowWidth = 576;  // pixels
    int windowHeight = 768;
    bool headless = false;  // no visible window, dialogs answered by the host itself
    // A script or the bot plays: the host's dialogs are answered by the host itself, as in
    // headless runs (where this is implied).
    bool automated = false;
    // The window's size is read from the key-value store at start and kept there on quitting.
    bool rememberWindow = false;
    // Wall clock and frame time both virtual: frames of 1/60 s, and 1 s of wall clock per 60
    // frames; the loop runs as fast as it can.
    bool virtualTime = false;
    // Start of the virtual wall clock; nullopt takes the system clock's now.
    std::optional<int32_t> clockStart;
    // A fixed random sequence from this seed; nullopt: the system's randomness.
    std::optional<uint32_t> randomSeed;
    // False: no window and no GL at all (tests of timing only); screenshots then fail.
    bool render = true;
    // Draws (and swaps) only every Nth stepped frame, through the same drawing path; the
    // first frame is always drawn. 1 draws every frame.
    int drawEvery = 1;
    // A window's frame that would look exactly as the last one drawn is neither drawn nor
    // swapped: the screen keeps showing it. Headless runs draw every frame (screenshots and
    // the timing of a lap depend on it).
    bool skipUnchangedFrames = true;
    // Bytes of pictures no screen holds that the texture cache keeps for screens entered again.
    size_t textureBudgetBytes = engine::TextureCache::kDefaultUnusedBudget;
    // Appends one line "FROM TO TRANSITION" per scene change as it takes effect ("launch"
    // before the first scene); empty: no log.
    std::string sceneLog;
    // Open the sound device (tests install a recording backend instead).
    bool openAudio = true;
    // The promotion information file; empty: the build's endpoint, except that headless runs
    // then send no request at all (they must not depend on, or reach, the network).
    std::string promotionUrl;
    // How the promotion request is sent; empty: over the network.
    QumoAdManager::Transport promotionTransport;
    // Runs after the host is wired and just before the launch hook (tests watch the order).
    std::function<void(DesktopHost&)> beforeLaunch;
    // Runs once, right after the first frame has been swapped onto the screen.
    std::function<void()> afterFirstFrame;
    // Gets the seconds each stepped frame took, its drawing included and the wait for the
    // screen (swap) left out: the same measure on every host.
    std::function<void(double)> frameTimer;
    // The host's reminders and program starts; empty: the desktop's own (the browser's host
    // brings its own).
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<ProcessLauncher> launcher;
};

// What the session's drawn frames cost the renderer, summed from the start.
struct DrawTotals {
    uint64_t framesDrawn = 0;
    uint64_t framesUnchanged = 0;  // left undrawn, as the last one drawn shows the same
    int64_t pixelsWritten = 0;
    int64_t uploads = 0;
    int64_t uploadBytes = 0;
    int maxDrawCalls = 0;      // over every frame drawn so far
    int64_t screenPixels = 0;  // of the last frame drawn
};

// One run of the game inside the desktop host: the runtime that owns every service of the
// run, the host services wired to the bridge, the window and renderer, the virtual clock, and
// the per-frame work that the interactive loop and the script driver share. The runtime is
// made first and ends last; a later session in the same process starts from nothing.
class GameSession {
  public:
    GameSession();
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // Sets everything up and launches the game (the splash is the first scene). False and
    // one log line when the data folder or the window cannot be made.
    bool start(const SessionOptions& options);

    // One frame of dt seconds of game time: network completions, posted host tasks, due
    // reminders now and then, the scene runner, the virtual clock, and the picture (nothing
    // is drawn while the loop is stopped).
    void stepFrame(double dt);
    void stepFrame() { stepFrame(1.0 / 60); }
    // Redraws the current frame (without stepping) and writes it as a PNG. False and one log
    // line without a window or when the file cannot be written.
    bool screenshot(const std::string& path);
    // Draws the frame as it stands into the back buffer (for screenshots and resizes).
    void drawFrame();
    void swap();

    void enterBackground();
    void enterForeground();
    bool inBackground() const { return inBackground_; }
    // Leaves for good: the background hook (unless already in the background), then waits
    // for the saves. Idempotent.
    void quit();

    // A run on virtual time may have moved its clock past the real one (the bot waits by
    // moving it on). Sets the clock to the real now and moves every time stamp of the game
    // back by as far as the clock was ahead (none stays in the future of the real now), so
    // that the game saved on quitting goes on from the real now (saved here already when the
    // background hook has run). Returns how far the clock was ahead; 0 when it was not, or
    // without virtual time (then nothing changes).
    int32_t endOnRealClock();

    // Moves the virtual wall clock (no-op without virtual time).
    void shiftClock(int32_t seconds);
    int32_t wallClock() const;
    bool virtualTime() const { return static_cast<bool>(clock_); }

    DesktopHost& host() { return *host_; }
    // The share sheet and the exit question.
    HostDialogs* dialogs() { return dynamic_cast<HostDialogs*>(dialogs_.get()); }
    const DrawTotals& drawTotals() const { return drawTotals_; }
    engine::Window* window() { return window_.get(); }
    // The window's frame changed size (pixels): the running scene is shown fitted inside it and
    // the next one lays itself out for it.
    void setFrameSize(int width, int height);
    // The player chose 退出 on the exit confirmation: the loop should end as on closing the
    // window.
    bool quitRequested() const { return quitRequested_; }
    // The window's size in window units while it is neither maximised nor full screen; the
    // size kept for the next launch.
    void noteWindowSize(int width, int height);
    // F11: full screen on the window's display, or back.
    void toggleFullscreen();

    // Keys of the remembered window size in the key-value store.
    static constexpr const char* kWindowWidthKey = "desktop_window_width";
    static constexpr const char* kWindowHeightKey = "desktop_window_height";
    // The window's picture was lost (uncovered, resized): the next frame is drawn whatever.
    void invalidateFrame() { frameStale_ = true; }

    engine::Runtime& runtime() { return runtime_; }

  private:
    void drainPosted();
    void restoreWindowSize(SessionOptions& options);
    void keepWindowSize();
    // Builds the frame without sending it to the driver and tells whether it differs from the
    // last one drawn.
    bool frameChanged();
    // The advert stand-ins follow what the game asked for; they are drawn as overlays.
    void updateStandIns();

    engine::Runtime runtime_;  // first: everything below may use its services
    SessionOptions options_;
    GameApp* app_ = nullptr;  // the application object, not owned
    std::shared_ptr<DesktopHost> host_;
    std::shared_ptr<DialogPresenter> dialogs_;
    std::unique_ptr<AdvertStandIns> standIns_;
    std::unique_ptr<TurnHint> turnHint_;  // over the bars of a low landscape window
    std::deque<std::function<void()>> posted_;
    std::shared_ptr<engine::VirtualWallClock> clock_;
    std::unique_ptr<engine::Window> window_;
    std::unique_ptr<engine::Renderer> renderer_;
    std::unique_ptr<engine::SceneDrawer> drawer_;
    DrawTotals drawTotals_;
    uint64_t lastSignature_ = 0;
    bool frameStale_ = true;  // the window shows something else than the last frame drawn
    uint64_t frames_ = 0;
    uint64_t steps_ = 0;  // frames stepped while the loop ran
    bool firstFrameShown_ = false;
    double sinceReminderPoll_ = 0;
    bool started_ = false;
    bool inBackground_ = false;
    bool quit_ = false;
    bool quitRequested_ = false;
    int keptWidth_ = 0;  // window units; 0: nothing to keep
    int keptHeight_ = 0;
};
