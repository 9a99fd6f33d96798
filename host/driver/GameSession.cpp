#include "host/driver/GameSession.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "app/nav/SceneDirectory.h"
#include "app/shell/GameApp.h"
#include "bridge/NativeCodeLauncher.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/StringFormat.h"
#include "engine/net/HttpClient.h"
#include "engine/render/Screenshot.h"
#include "engine/scene/SceneRunner.h"
#include "host/overlay/AdvertStandIns.h"
#include "host/overlay/HostDialogs.h"
#include "host/overlay/TurnHint.h"
#include "host/services/DesktopIconAdModule.h"
#include "host/services/ReminderTimers.h"
#include "host/services/SpawnProcessLauncher.h"
#include "promo/HttpTransport.h"
#include "promo/QumoAdManager.h"
#include "state/DataManager.h"

namespace {

// Reminders are checked at start and then this often (seconds of game time).
constexpr double kReminderPollSeconds = 10;
constexpr int kFramesPerVirtualSecond = 60;
// A remembered window smaller than this (window units) is not taken.
constexpr int kSmallestWindow = 240;

std::string screenName(engine::Scene* scene) {
    if (!scene) {
        return "launch";
    }
    const ScreenLayer* screen = SceneDirectory::screenOf(scene);
    return screen ? sceneName(screen->screenId()) : "unknown";
}

std::string transitionName(const engine::SceneTransition& transition) {
    switch (transition.kind) {
        case engine::SceneTransition::Kind::FadeThroughBlack:
            return engine::format("fadeThroughBlack:%g", transition.seconds);
        case engine::SceneTransition::Kind::CrossFade:
            return engine::format("crossFade:%g", transition.seconds);
        case engine::SceneTransition::Kind::None:
            break;
    }
    return "none";
}

// Opened for each line, so that every change made so far is on disk whatever ends the run.
void appendSceneChange(const std::string& path, engine::Scene* from, engine::Scene* to,
                       const engine::SceneTransition& transition) {
    std::ofstream out(path, std::ios::app);
    out << screenName(from) << ' ' << screenName(to) << ' ' << transitionName(transition) << '\n';
    if (!out) {
        engine::logWarning("sorvel: cannot append to the scene log %s", path.c_str());
    }
}

}  // namespace

GameSession::GameSession() = default;

GameSession::~GameSession() {
    quit();
    // The host's overlays go first, then the scenes end while the window and the host are
    // still here; the rest of the runtime ends after every other member.
    posted_.clear();
    standIns_.reset();
    turnHint_.reset();
    runtime_.sceneRunner().endScenes();
    if (options_.randomSeed) {
        engine::Random::install(nullptr);
    }
    // GL objects go before the window that holds their context.
    drawer_.reset();
    renderer_.reset();
    window_.reset();
}

bool GameSession::start(const SessionOptions& options) {
    options_ = options;
    if (options.headless) {
        // Headless runs never touch a display or a sound card, whatever the machine has.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    if (!engine::FileUtils::setWritablePath(options.dataDir)) {
        engine::logError("sorvel: cannot use %s as the data folder", options.dataDir.c_str());
        return false;
    }
    engine::FileUtils::setSearchPaths({options.assetDir});
    if (options.rememberWindow && options.render) {
        restoreWindowSize(options_);
    }

    if (options.virtualTime || options.headless) {
        clock_ = std::make_shared<engine::VirtualWallClock>(
            options.clockStart.value_or(engine::Clock::now()));
        engine::Clock::install(clock_);
    }

    if (options.randomSeed) {
        engine::Random::install(std::make_shared<engine::SeededRandomSource>(*options.randomSeed));
    }

    engine::SceneRunner& runner = engine::SceneRunner::shared();
    if (options.render) {
        engine::WindowOptions windowOptions;
        windowOptions.title = "Sorvel";
        windowOptions.width = options_.windowWidth;
        windowOptions.height = options_.windowHeight;
        windowOptions.resizable = !options.headless;
        windowOptions.visible = !options.headless;
        windowOptions.vsync = !clock_;
        window_ = engine::Window::create(windowOptions);
        if (!window_) {
            engine::logError("sorvel: no window with an OpenGL context could be opened");
            return false;
        }
        engine::TextureCache::shared().setUnusedBudget(options.textureBudgetBytes);
        renderer_ = engine::Renderer::create(*window_);
        if (!renderer_) {
            engine::logError("sorvel: the renderer does not run on %s",
                             window_->versionString().c_str());
            return false;
        }
        renderer_->setReleasesPixels(true);  // the program has this one renderer
        drawer_ = std::make_unique<engine::SceneDrawer>();
        const engine::PixelSize drawable = window_->drawableSize();
        runner.setFrameSize(
            {static_cast<float>(drawable.width), static_cast<float>(drawable.height)});
    } else {
        runner.setFrameSize(
            {static_cast<float>(options.windowWidth), static_cast<float>(options.windowHeight)});
    }

    const bool automated = options.headless || options.automated;
    std::shared_ptr<ProcessLauncher> launcher = options.launcher;
    if (!launcher) {
        launcher = std::make_shared<SpawnProcessLauncher>();
    }
    dialogs_ = std::make_shared<HostDialogs>();
    standIns_ = std::make_unique<AdvertStandIns>();
    turnHint_ = std::make_unique<TurnHint>();
    DesktopHost::Services services;
    services.post = [this](std::function<void()> task) { posted_.push_back(std::move(task)); };
    services.automated = automated;
    services.quit = [this] { quitRequested_ = true; };
    services.dialogs = dialogs_;
    services.notifier = options.notifier;
    services.launcher = launcher;
    // Runs that play themselves must not leave timers on the desktop, nor a host that brings
    // its own program starts.
    if (!automated && !options.launcher) {
        services.timers = ReminderTimers::forThisDesktop(launcher);
    }
    host_ = std::make_shared<DesktopHost>(std::move(services));
    NativeCodeLauncher::setHost(host_);
    NativeCodeLauncher::setIconAdModule(host_->createIconAdModule());
    NativeCodeLauncher::setWindowSize(runner.windowSize());

    if (options.openAudio) {
        engine::AudioPlayer::shared().openDevice();
    }
    QumoAdManager& promotion = QumoAdManager::getInstance();
    if (options.promotionTransport) {
        promotion.setTransport(options.promotionTransport);
    } else if (!options.headless || !options.promotionUrl.empty()) {
        promotion.setTransport(httpTransport(engine::HttpClient::shared()));
    }
    if (!options.promotionUrl.empty()) {
        promotion.setInfoUrl(options.promotionUrl);
    }
    if (options.beforeLaunch) {
        options.beforeLaunch(*host_);
    }

    if (!options.sceneLog.empty()) {
        runner.setChangeObserver(
            [path = options.sceneLog](engine::Scene* from, engine::Scene* to,
                                      const engine::SceneTransition& transition) {
                appendSceneChange(path, from, to, transition);
            });
    }

    host_->pollDueNotifications();
    app_ = &GameApp::nativeInit();
    app_->launch();
    started_ = true;
    return true;
}

void GameSession::drainPosted() {
    // Tasks posted while these run wait for the next frame.
    auto tasks = std::move(posted_);
    posted_.clear();
    for (auto& task : tasks) {
        task();
    }
}

void GameSession::stepFrame(double dt) {
    const auto started = std::chrono::steady_clock::now();
    engine::HttpClient::shared().pollCompletions();
    drainPosted();
    sinceReminderPoll_ += dt;
    if (sinceReminderPoll_ >= kReminderPollSeconds) {
        sinceReminderPoll_ = 0;
        host_->pollDueNotifications();
    }
    engine::SceneRunner& runner = engine::SceneRunner::shared();
    const bool ran = runner.stepFrame(dt);
    if (clock_ && ran && ++frames_ % kFramesPerVirtualSecond == 0) {
        clock_->advance(1);
    }
    const bool drawn =
        ran && (steps_++ % static_cast<uint64_t>(std::max(1, options_.drawEvery)) == 0);
    // A window's frame that would look as the last one drawn is neither drawn nor swapped; the
    // pacer keeps the loop's rhythm. Headless runs draw every frame a screenshot may need.
    bool drew = false;
    if (drawn && window_) {
        if (!options_.headless && options_.skipUnchangedFrames && firstFrameShown_ &&
            !frameChanged()) {
            ++drawTotals_.framesUnchanged;
        } else {
            drawFrame();
            drew = true;
        }
    }
    if (options_.frameTimer && ran) {
        options_.frameTimer(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    if (drew) {
        swap();
        if (!firstFrameShown_) {
            firstFrameShown_ = true;
            if (options_.afterFirstFrame) {
                options_.afterFirstFrame();
            }
        }
    }
}

bool GameSession::frameChanged() {
    updateStandIns();
    renderer_->setSubmitting(false);
    drawer_->drawFrame(*renderer_, engine::SceneRunner::shared(), window_->drawableSize());
    renderer_->setSubmitting(true);
    const engine::RenderStats& stats = renderer_->lastFrameStats();
    // A frame that uploaded a picture may show new pixels under the same names.
    return frameStale_ || stats.textureUploads > 0 || stats.signature != lastSignature_;
}

void GameSession::updateStandIns() {
    const AdvertState& ads = host_->adverts();
    standIns_->update(ads.footerBannerVisible, ads.headerBannerVisible, ads.icon.visible,
                      {ads.icon.x, ads.icon.y});
    if (window_) {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window_->sdlWindow(), &width, &height);
        const float drawn = static_cast<float>(window_->drawableSize().height);
        turnHint_->update(height > 0 ? drawn / static_cast<float>(height) : 1.0f);
    }
}

void GameSession::drawFrame() {
    if (!window_) {
        return;
    }
    frameStale_ = false;
    updateStandIns();
    const engine::PixelSize size = window_->drawableSize();
    drawer_->drawFrame(*renderer_, engine::SceneRunner::shared(), size);
    const engine::RenderStats& stats = renderer_->lastFrameStats();
    lastSignature_ = stats.signature;
    ++drawTotals_.framesDrawn;
    drawTotals_.pixelsWritten += stats.pixelsWritten;
    drawTotals_.uploads += stats.textureUploads;
    drawTotals_.uploadBytes += stats.uploadBytes;
    drawTotals_.maxDrawCalls = std::max(drawTotals_.maxDrawCalls, stats.drawCalls);
    drawTotals_.screenPixels = static_cast<int64_t>(size.width) * size.height;
}

void GameSession::swap() {
    if (window_) {
        window_->swapBuffers();
        // Mesa's software driver behind the offscreen surface does not finish a frame on
        // swap: without this the orphaned vertex buffers of every frame pile up, about half a
        // megabyte per frame, until a long scripted run is killed for memory. A visible
        // window finishes its frames on swap and is spared the stall; so is the browser, where
        // a finish is a round trip to the GPU process.
#ifndef __EMSCRIPTEN__
        if (options_.headless) {
            window_->gl().Finish();
        }
#endif
    }
}

bool GameSession::screenshot(const std::string& path) {
    if (!window_) {
        engine::logWarning("sorvel: no window to take a screenshot of");
        return false;
    }
    drawFrame();
    const bool saved = engine::saveScreenshot(*renderer_, path);
    swap();
    return saved;
}

void GameSession::setFrameSize(int width, int height) {
    frameStale_ = true;
    engine::SceneRunner::shared().setFrameSize(
        {static_cast<float>(width), static_cast<float>(height)});
}

void GameSession::noteWindowSize(int width, int height) {
    if (width >= kSmallestWindow && height >= kSmallestWindow) {
        keptWidth_ = width;
        keptHeight_ = height;
    }
}

void GameSession::toggleFullscreen() {
    if (!window_ || options_.headless) {
        return;
    }
    SDL_Window* w = window_->sdlWindow();
    const bool full = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
    if (SDL_SetWindowFullscreen(w, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        engine::logWarning("sorvel: full screen could not be %s: %s", full ? "left" : "entered",
                           SDL_GetError());
    }
}

// The size kept by the last launch, made to fit the screen it opens on.
void GameSession::restoreWindowSize(SessionOptions& options) {
    engine::KeyValueStore& store = engine::KeyValueStore::shared();
    const int width = store.getInteger(kWindowWidthKey, 0);
    const int height = store.getInteger(kWindowHeightKey, 0);
    if (width < kSmallestWindow || height < kSmallestWindow) {
        return;
    }
    options.windowWidth = width;
    options.windowHeight = height;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return;
    }
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= kSmallestWindow &&
        usable.h >= kSmallestWindow) {
        options.windowWidth = std::min(width, usable.w);
        options.windowHeight = std::min(height, usable.h);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GameSession::keepWindowSize() {
    if (!options_.rememberWindow || keptWidth_ == 0) {
        return;
    }
    engine::KeyValueStore& store = engine::KeyValueStore::shared();
    store.setInteger(kWindowWidthKey, keptWidth_);
    store.setInteger(kWindowHeightKey, keptHeight_);
    store.flush();
    store.waitForDisk();
}

void GameSession::enterBackground() {
    if (!started_ || inBackground_) {
        return;
    }
    inBackground_ = true;
    app_->enterBackground();
}

void GameSession::enterForeground() {
    if (!started_ || !inBackground_) {
        return;
    }
    inBackground_ = false;
    app_->enterForeground();
    // Reminders that fell due while away are shown on the first frame back.
    sinceReminderPoll_ = kReminderPollSeconds;
}

void GameSession::quit() {
    if (!started_ || quit_) {
        return;
    }
    quit_ = true;
    enterBackground();
    keepWindowSize();
    // The reminders' timers must exist before the process ends.
    host_->finishReminders();
    DataManager::getInstance().waitForSaves();
}

int32_t GameSession::endOnRealClock() {
    if (!started_ || !clock_) {
        return 0;
    }
    // The real clock, behind the virtual one.
    const auto real = static_cast<int32_t>(std::time(nullptr));
    const auto lead =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{clock_->now()} - real, 0, INT32_MAX));
    clock_->set(real);
    DataManager& state = DataManager::getInstance();
    state.moveTimesBack(lead, real);
    if (inBackground_) {
        state.save();
    }
    return lead;
}

void GameSession::shiftClock(int32_t seconds) {
    if (clock_) {
        clock_->advance(seconds);
    }
}

int32_t GameSession::wallClock() const {
    return engine::Clock::now();
}
