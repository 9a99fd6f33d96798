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
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/StringFormat.h"
#include "engine/net/HttpClient.h"
#include "engine/render/Screenshot.h"
#include "engine/scene/SceneRunner.h"
#include "host/services/DesktopIconAdModule.h"
#include "promo/HttpTransport.h"
#include "promo/QumoAdManager.h"
#include "state/DataManager.h"

namespace {

// Reminders are checked at start and then this often (seconds of game time).
constexpr double kReminderPollSeconds = 10;
constexpr int kFramesPerVirtualSecond = 60;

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
    // The scenes end while the window and the host are still here; the rest of the runtime
    // ends after every other member.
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
        windowOptions.width = options.windowWidth;
        windowOptions.height = options.windowHeight;
        windowOptions.resizable = !options.headless;
        windowOptions.visible = !options.headless;
        windowOptions.vsync = !clock_;
        window_ = engine::Window::create(windowOptions);
        if (!window_) {
            engine::logError("sorvel: no window with an OpenGL context could be opened");
            return false;
        }
        renderer_ = engine::Renderer::create(*window_);
        if (!renderer_) {
            engine::logError("sorvel: the renderer does not run on %s",
                             window_->versionString().c_str());
            return false;
        }
        renderer_->setReleasesFilePixels(true);  // the program has this one renderer
        drawer_ = std::make_unique<engine::SceneDrawer>();
        const engine::PixelSize drawable = window_->drawableSize();
        runner.setFrameSize(
            {static_cast<float>(drawable.width), static_cast<float>(drawable.height)});
    } else {
        runner.setFrameSize(
            {static_cast<float>(options.windowWidth), static_cast<float>(options.windowHeight)});
    }

    DesktopHost::Services services;
    services.post = [this](std::function<void()> task) { posted_.push_back(std::move(task)); };
    services.headless = options.headless;
    services.notifier = options.notifier;
    services.presenter = options.presenter;
    services.launcher = options.launcher;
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
    if (drawn && window_) {
        drawFrame();
    }
    if (options_.frameTimer && ran) {
        options_.frameTimer(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    if (drawn && window_) {
        swap();
        if (!firstFrameShown_) {
            firstFrameShown_ = true;
            if (options_.afterFirstFrame) {
                options_.afterFirstFrame();
            }
        }
    }
}

void GameSession::drawFrame() {
    if (!window_) {
        return;
    }
    drawer_->drawFrame(*renderer_, engine::SceneRunner::shared(), window_->drawableSize());
    drawAdvertPlaceholders();
}

// The desktop shows no adverts; a thin grey strip where a banner is and a small grey square
// where the icon view is tell a person that the game asked for one. They are cleared in
// with a scissor after the scene, so the renderer's own state is not touched.
void GameSession::drawAdvertPlaceholders() {
    const AdvertState& ads = host_->adverts();
    if (!ads.footerBannerVisible && !ads.headerBannerVisible && !ads.icon.visible) {
        return;
    }
    using ScissorFunction = void (*)(GLint, GLint, GLsizei, GLsizei);
    static const auto scissor =
        reinterpret_cast<ScissorFunction>(SDL_GL_GetProcAddress("glScissor"));
    if (!scissor) {
        return;
    }
    const engine::GlFunctions& gl = window_->gl();
    const engine::PixelSize frame = window_->drawableSize();
    const engine::SceneRunner& runner = engine::SceneRunner::shared();
    const float scale = runner.frameScale();
    constexpr int kStrip = 6;    // pixels
    constexpr float kIcon = 24;  // design points
    gl.Enable(GL_SCISSOR_TEST);
    gl.ClearColor(0.55f, 0.55f, 0.55f, 1);
    auto fill = [&](int x, int y, int w, int h) {
        scissor(x, y, w, h);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    };
    if (ads.footerBannerVisible) {
        fill(0, 0, frame.width, kStrip);
    }
    if (ads.headerBannerVisible) {
        fill(0, frame.height - kStrip, frame.width, kStrip);
    }
    if (ads.icon.visible) {
        const engine::Vec2 origin = runner.visibleOrigin();
        const int size = static_cast<int>(kIcon * scale);
        fill(static_cast<int>((ads.icon.x - origin.x) * scale),
             static_cast<int>((ads.icon.y - origin.y) * scale), size, size);
    }
    gl.Disable(GL_SCISSOR_TEST);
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
    engine::SceneRunner::shared().setFrameSize(
        {static_cast<float>(width), static_cast<float>(height)});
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
