// The busiest frame of the game: the main scene with all ten temptations breathing and
// drifting, during a fever (waving background under the pink tint, falling particles, the
// white flash coming in), on the generated asset pack, headless at 768 x 1024.
//
// A fever's pictures live five seconds of frame time, so the run starts one fever after
// another, the way the item does (Game::startFever), and times only the frames from two
// seconds into each fever until just before its end, when every effect is on screen at once.
// The wall clock is held at the fever's start, so the fever never runs out between restarts.
//
// Two figures per frame:
//  - CPU: the runner's frame step plus building the frame's drawing (scene walk and batching
//    into the renderer's buffers) with submission to GL switched off; also the heap
//    allocations and draw calls of those frames;
//  - llvmpipe: the same frame submitted to Mesa's software driver, swapped and finished, as the
//    headless host does.
//
// A third figure: the heap allocations of a tap on a temptation and of everything it sets
// going (its burst of particles, the label and bar of the experience, the sound, the save),
// counted from the tap until the burst has gone, after a first tap of each kind has loaded
// what it needs. Taps run before the first fever, on the main scene at rest.
//
// A fourth: the main scene left alone, as a window shows it with the ambient beat on: the frames
// a host that leaves unchanged frames undrawn would draw each second, and the pixels they write
// against the floor frame's at 60 a second (ten seconds, once the scene has been quiet fifteen).
//
// --allocation-sites prints where the timed frames allocate (call stacks with file and line)
// instead of running the benchmarks; --tap-allocation-sites does the same for taps.

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/AudioManager.h"
#include "app/nav/SceneDirectory.h"
#include "bench/core/AllocationCounter.h"
#include "bench/support/Summary.h"
#include "bridge/BuildSettings.h"
#include "bridge/NativeCodeLauncher.h"
#include "bridge/RecordingHost.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/audio/RecordingAudioBackend.h"
#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "engine/base/Log.h"
#include "engine/base/Plist.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneDrawer.h"
#include "engine/runtime/Runtime.h"
#include "engine/scene/GridNode.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRunner.h"
#include "play/Game.h"
#include "play/Mob.h"
#include "play/kit/Tags.h"
#include "state/DataManager.h"
#include "tests/gl/HiddenWindow.h"
#include "tests/support/TestSupport.h"

namespace {

using bench_support::fixed;
using bench_support::quantile;

constexpr int32_t kStart = 1'700'000'000;
constexpr int kFeverFrames = 340;      // one fever and its flash, with a few frames to spare
constexpr int kFirstTimedFrame = 120;  // two seconds in: the particles have built up
constexpr int kLastTimedFrame = 293;   // the flash is fading in; the wave ends at frame 300
constexpr int kWidth = 768;
constexpr int kHeight = 1024;

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

engine::ValueArray ints(std::initializer_list<int> items) {
    engine::ValueArray out;
    for (int item : items) {
        out.emplace_back(item);
    }
    return out;
}

// A game in the middle of its first lap: tutorial over, area 5 under way, the first five
// cleared, ten temptations saved, coupons in hand, the rare visitor's hourly turn just used.
engine::ValueMap midLapSave() {
    engine::ValueMap keys;
    keys["_tutorialState"] = engine::Value(6);
    keys["_openingFlg"] = engine::Value(true);
    keys["_mobNums"] = engine::Value(ints({0, 1, 2, 0, 1, 2, 0, 1, 2, 0}));
    keys["_lastSpawnTime"] = engine::Value(kStart);
    keys["_lastRareSpawnTime"] = engine::Value(kStart);
    keys["_goodAdTime"] = engine::Value(kStart);
    keys["_couponNum"] = engine::Value(3);
    keys["_currentArea"] = engine::Value(5);
    keys["_lv"] = engine::Value(5);
    keys["_exp"] = engine::Value(3);
    keys["_areaOpenState"] = engine::Value(ints({4, 4, 4, 4, 4, 2, 1, 0, 0, 0}));
    keys["_killNums"] = engine::Value(ints({40, 35, 30, 0}));
    return keys;
}

// The main scene running headless on the generated asset pack, with a window and renderer
// for drawing it.
class BusiestFrame {
  public:
    BusiestFrame() {
        engine::setLogSink([](engine::LogLevel, const std::string&) {});  // this runtime's
        auto& runner = engine::SceneRunner::shared();
        engine::FileUtils::setWritablePath(saves_.path());
        engine::FileUtils::setSearchPaths({SORVEL_ASSET_DIR});
        host_ = std::make_shared<RecordingHost>();
        NativeCodeLauncher::setHost(host_);
        engine::AudioPlayer::shared().setBackend(std::make_unique<engine::RecordingAudioBackend>());
        auto& frames = engine::SpriteFrameCache::shared();
        frames.setAtlasKey({{BuildSettings::kAtlasKeyParts[0], BuildSettings::kAtlasKeyParts[1],
                             BuildSettings::kAtlasKeyParts[2], BuildSettings::kAtlasKeyParts[3]}});
        if (!frames.addFramesFromAtlas("base0.plist", "base0.pvr.ccz")) {
            fail("the shared atlas of the asset pack does not load");
        }
        testing_support::writeWholeFile(DataManager::savePath(),
                                        engine::Plist::toXml(engine::Value(midLapSave())));
        DataManager::getInstance().load();

        window_ = testing_support::openHiddenWindow("bench", kWidth, kHeight);
        if (!window_) {
            fail("no OpenGL context (SDL_VIDEODRIVER=offscreen needs Mesa's EGL and DRI drivers)");
        }
        renderer_ = engine::Renderer::create(*window_);
        if (!renderer_) {
            fail("the renderer does not build on this context");
        }
        viewport_ = window_->drawableSize();
        runner.setFrameSize(
            {static_cast<float>(viewport_.width), static_cast<float>(viewport_.height)});

        runner.runFirstScene(Game::scene());
        game_ = static_cast<Game*>(SceneDirectory::screenOf(runner.runningScene()));
        if (game_ == nullptr) {
            fail("the main scene did not build");
        }
        // The menus come half a second in; every picture is uploaded on its first frame.
        for (int i = 0; i < 60; ++i) {
            frame(true);
        }
        feverFrame_ = kFeverFrames;  // the first timed frame starts a fever
    }

    ~BusiestFrame() {
        drawer_.reset();
        renderer_.reset();
        window_.reset();
    }

    engine::Renderer& renderer() { return *renderer_; }

    // Runs untimed frames until the next frame is one of the timed part of a fever.
    void skipToTimedFrame(bool present) {
        while (feverFrame_ < kFirstTimedFrame || feverFrame_ > kLastTimedFrame) {
            if (feverFrame_ >= kFeverFrames) {
                game_->startFever();
                feverFrame_ = 0;
                continue;
            }
            frame(present);
        }
    }

    // The runner's step of one frame of 1/60 s.
    void step() {
        engine::SceneRunner::shared().stepFrame();
        ++feverFrame_;
    }
    // Builds (and, while the renderer submits, draws) the frame.
    void draw() { drawer_->drawFrame(*renderer_, engine::SceneRunner::shared(), viewport_); }
    // What the headless host does after drawing.
    void present() {
        window_->swapBuffers();
        window_->gl().Finish();
    }
    // The floor: the least a frame of this window can cost, the clear and one full-screen
    // blended picture, presented the same way.
    void floorFrame() {
        if (!floorPicture_) {
            engine::Image image;
            image.width = viewport_.width;
            image.height = viewport_.height;
            image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 200);
            floorPicture_ = std::make_shared<engine::Texture>("floor", std::move(image));
        }
        const auto& runner = engine::SceneRunner::shared();
        const engine::Rect visible{runner.visibleOrigin().x, runner.visibleOrigin().y,
                                   runner.visibleSize().width, runner.visibleSize().height};
        renderer_->beginFrame({visible, viewport_});
        engine::SpriteQuad quad;
        quad.rect = {0, 0, visible.size.width, visible.size.height};
        quad.transform.tx = visible.minX();
        quad.transform.ty = visible.minY();
        renderer_->drawSprite(floorPicture_, quad);
        renderer_->endFrame();
        present();
    }
    void frame(bool presented) {
        step();
        draw();
        if (presented) {
            present();
        }
    }

    // A temptation to tap, placed (untimed) in an empty slot when none is left, and given
    // time to come in.
    Mob* temptationToTap() {
        Mob* mob = nullptr;
        for (int tag = tags::kFirstSlot; tag < tags::kFirstSlot + tags::kSlotCount; ++tag) {
            if (auto* found = game_->childByTag<Mob>(tag); found && found->touchable()) {
                mob = found;
            }
        }
        if (mob == nullptr) {
            game_->spawn();
            for (int i = 0; i < 90; ++i) {
                frame(false);
            }
            return temptationToTap();
        }
        return mob;
    }
    // Every slot holds a temptation again (after the taps), all come in.
    void refill() {
        for (int n = temptations(); n < tags::kSlotCount; ++n) {
            game_->spawn();
        }
        for (int i = 0; i < 90; ++i) {
            frame(false);
        }
    }
    // Taps one and runs the frames until its burst has gone. It is tapped in the middle of
    // the screen, clear of the buttons, where it is put first.
    void tapAndSettle(Mob& mob) {
        const auto& runner = engine::SceneRunner::shared();
        const engine::Vec2 middle{runner.visibleOrigin().x + runner.visibleSize().width / 2,
                                  runner.visibleOrigin().y + runner.visibleSize().height / 2};
        mob.setPosition(game_->toLocal(middle));
        engine::SceneRunner::shared().tap(middle);
        for (int i = 0; i < kTapFrames; ++i) {
            frame(false);
        }
    }
    // The same frames without a tap.
    void settle() {
        for (int i = 0; i < kTapFrames; ++i) {
            frame(false);
        }
    }
    bool burstAlive() const {
        engine::Node* holder = game_->parent();
        return holder && holder->childByTag<engine::ParticleSystem>(tags::kBurst) != nullptr;
    }
    static constexpr int kTapFrames = 270;  // the burst fades out 4 s after the tap

    // The floor frame's pixels: the clear and one full-window picture.
    double floorPixelsPerFrame() const {
        return 2.0 * static_cast<double>(viewport_.width) * viewport_.height;
    }

    // What is on screen now, to show that the timed frames are the busy ones.
    int temptations() const {
        int n = 0;
        for (int tag = tags::kFirstSlot; tag < tags::kFirstSlot + tags::kSlotCount; ++tag) {
            n += game_->childByTag<Mob>(tag) != nullptr ? 1 : 0;
        }
        return n;
    }
    int particles() const {
        engine::Node* holder = game_->parent();
        auto* burst = holder ? holder->childByTag<engine::ParticleSystem>(tags::kBurst) : nullptr;
        return burst && burst->source() ? static_cast<int>(burst->source()->quadCount()) : 0;
    }
    bool waving() const {
        auto* grid = game_->childByTag<engine::GridNode>(tags::kBackground);
        return grid != nullptr && grid->effectActive();
    }

  private:
    [[noreturn]] static void fail(const char* why) {
        std::fprintf(stderr, "bench_game: %s\n", why);
        std::exit(1);
    }

    testing_support::TempDir saves_;
    engine::Runtime runtime_;  // ends before its writable folder goes
    testing_support::ScopedClock clock_{kStart};
    testing_support::ScopedRandom random_{777};
    std::shared_ptr<RecordingHost> host_;
    std::unique_ptr<engine::Window> window_;
    std::unique_ptr<engine::Renderer> renderer_;
    std::unique_ptr<engine::SceneDrawer> drawer_ = std::make_unique<engine::SceneDrawer>();
    std::shared_ptr<engine::Texture> floorPicture_;
    engine::PixelSize viewport_;
    Game* game_ = nullptr;
    int feverFrame_ = 0;
};

// Made on first use and destroyed by main() while the game's singletons still exist.
std::optional<BusiestFrame> gWorld;
BusiestFrame& world() {
    if (!gWorld) {
        gWorld.emplace();
    }
    return *gWorld;
}

// Per-frame samples of the timed frames, for the medians printed at the end.
struct Samples {
    std::vector<double> cpuMs, updateMs, buildMs, llvmpipeMs, floorMs, drawCalls;
    std::vector<double> busiestPixels;
    double floorPixels = 0;
    long long allocations = 0;
    long long cpuFrames = 0;
    std::vector<double> tapAllocations, tapCAllocations, restAllocations;
    double idleDrawnPerSecond = -1, idlePixelShare = 0;
    int minTemptations = 10, minParticles = 1 << 30;
    bool alwaysWaving = true;
};
Samples samples;

// The main scene at rest with the ambient beat, as a window runs it: a frame is drawn when its
// drawing differs from the last one drawn (the host's rule), and only those write pixels.
void BM_IdleFrames(benchmark::State& state) {
    BusiestFrame& w = world();
    auto& runner = engine::SceneRunner::shared();
    w.renderer().setSubmitting(false);
    runner.setAmbientBeat(true);
    constexpr int kSettle = 15 * 60;
    constexpr int kMeasured = 10 * 60;
    for (auto _ : state) {
        for (int i = 0; i < kSettle; ++i) {
            w.frame(false);
        }
        uint64_t last = w.renderer().lastFrameStats().signature;
        int drawn = 0;
        double pixels = 0;
        for (int i = 0; i < kMeasured; ++i) {
            w.frame(false);
            const auto& stats = w.renderer().lastFrameStats();
            if (stats.signature != last || stats.textureUploads > 0) {
                ++drawn;
                pixels += static_cast<double>(stats.pixelsWritten);
                last = stats.signature;
            }
        }
        samples.idleDrawnPerSecond = drawn / (kMeasured / 60.0);
        samples.idlePixelShare = pixels / (kMeasured * w.floorPixelsPerFrame());
    }
    runner.setAmbientBeat(false);
    w.renderer().setSubmitting(true);
    state.counters["drawn_per_s"] = samples.idleDrawnPerSecond;
    state.counters["pixels_vs_floor"] = samples.idlePixelShare;
}
BENCHMARK(BM_IdleFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

// One tap of a kind has come first (the sound, the particle file, the glyphs); each timed tap
// is then counted with the frames it takes its burst to go, and so are as many frames
// without a tap.
void BM_TapAllocations(benchmark::State& state) {
    BusiestFrame& w = world();
    w.renderer().setSubmitting(false);
    w.tapAndSettle(*w.temptationToTap());
    for (auto _ : state) {
        Mob& mob = *w.temptationToTap();
        long long before = allocationCount();
        long long beforeC = cAllocationCount();
        w.tapAndSettle(mob);
        samples.tapAllocations.push_back(static_cast<double>(allocationCount() - before));
        samples.tapCAllocations.push_back(static_cast<double>(cAllocationCount() - beforeC));
        if (w.burstAlive()) {
            std::fprintf(stderr, "bench_game: a burst outlived the frames counted\n");
        }
        before = allocationCount() + cAllocationCount();
        w.settle();
        samples.restAllocations.push_back(
            static_cast<double>(allocationCount() + cAllocationCount() - before));
    }
    w.refill();
    w.renderer().setSubmitting(true);
    state.counters["cpp_allocs_per_tap"] = quantile(samples.tapAllocations, 0.5);
    state.counters["c_allocs_per_tap"] = quantile(samples.tapCAllocations, 0.5);
    state.counters["allocs_without_tap"] = quantile(samples.restAllocations, 0.5);
}
BENCHMARK(BM_TapAllocations)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_BusiestFrameCpu(benchmark::State& state) {
    BusiestFrame& w = world();
    w.renderer().setSubmitting(false);
    samples.cpuMs.reserve(samples.cpuMs.size() + static_cast<size_t>(state.max_iterations));
    samples.updateMs.reserve(samples.updateMs.size() + static_cast<size_t>(state.max_iterations));
    samples.buildMs.reserve(samples.buildMs.size() + static_cast<size_t>(state.max_iterations));
    samples.drawCalls.reserve(samples.drawCalls.size() + static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        w.skipToTimedFrame(false);
        const long long allocationsBefore = allocationCount();
        const double t0 = threadCpuSeconds();
        w.step();
        const double t1 = threadCpuSeconds();
        w.draw();
        const double t2 = threadCpuSeconds();
        samples.allocations += allocationCount() - allocationsBefore;
        ++samples.cpuFrames;
        state.SetIterationTime(t2 - t0);
        samples.cpuMs.push_back((t2 - t0) * 1e3);
        samples.updateMs.push_back((t1 - t0) * 1e3);
        samples.buildMs.push_back((t2 - t1) * 1e3);
        samples.drawCalls.push_back(w.renderer().lastFrameStats().drawCalls);
        samples.minTemptations = std::min(samples.minTemptations, w.temptations());
        samples.minParticles = std::min(samples.minParticles, w.particles());
        samples.alwaysWaving = samples.alwaysWaving && w.waving();
    }
    w.renderer().setSubmitting(true);
    const auto& stats = w.renderer().lastFrameStats();
    state.counters["update_ms"] = quantile(samples.updateMs, 0.5);
    state.counters["build_ms"] = quantile(samples.buildMs, 0.5);
    state.counters["allocs_per_frame"] =
        static_cast<double>(samples.allocations) / static_cast<double>(samples.cpuFrames);
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["quads"] = stats.quads;
    state.counters["temptations"] = samples.minTemptations;
    state.counters["particles"] = samples.minParticles;
}
BENCHMARK(BM_BusiestFrameCpu)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMillisecond);

// Each timed busiest frame is followed by a floor frame, so that both meet the same load of
// this shared machine and their ratio holds even when the seconds do not.
void BM_BusiestFrameLlvmpipe(benchmark::State& state) {
    BusiestFrame& w = world();
    w.renderer().setSubmitting(true);
    const auto n = static_cast<size_t>(state.max_iterations);
    samples.llvmpipeMs.reserve(samples.llvmpipeMs.size() + n);
    samples.floorMs.reserve(samples.floorMs.size() + n);
    samples.busiestPixels.reserve(samples.busiestPixels.size() + n);
    for (auto _ : state) {
        w.skipToTimedFrame(true);
        const double t0 = wallSeconds();
        w.frame(true);
        const double t1 = wallSeconds();
        samples.busiestPixels.push_back(
            static_cast<double>(w.renderer().lastFrameStats().pixelsWritten));
        w.floorFrame();
        const double t2 = wallSeconds();
        samples.floorPixels = static_cast<double>(w.renderer().lastFrameStats().pixelsWritten);
        state.SetIterationTime(t1 - t0);
        samples.llvmpipeMs.push_back((t1 - t0) * 1e3);
        samples.floorMs.push_back((t2 - t1) * 1e3);
    }
    state.counters["floor_ms"] = quantile(samples.floorMs, 0.5);
}
BENCHMARK(BM_BusiestFrameLlvmpipe)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

void printSummaries() {
    using bench_support::metIf;
    using bench_support::printSummary;
    if (samples.idleDrawnPerSecond >= 0) {
        printSummary(
            "main scene at rest with the ambient beat: frames that differ from the last "
            "drawn, a second (of 60)",
            "reported", fixed(samples.idleDrawnPerSecond, 1), bench_support::Met::NotMeasured);
        printSummary(
            "main scene at rest: pixels written a second / the floor frame's at 60 a "
            "second",
            "<= 0.2", fixed(samples.idlePixelShare, 3), metIf(samples.idlePixelShare <= 0.2));
    }
    if (!samples.tapAllocations.empty()) {
        const double cpp = quantile(samples.tapAllocations, 0.5);
        const double c = quantile(samples.tapCAllocations, 0.5);
        printSummary("tap on a temptation, heap allocations until its burst has gone (median of " +
                         std::to_string(samples.tapAllocations.size()) + " taps; C++ " +
                         fixed(cpp, 0) + ", C library " + fixed(c, 0) + "; max " +
                         fixed(quantile(samples.tapAllocations, 1.0) +
                                   quantile(samples.tapCAllocations, 1.0),
                               0) +
                         "; the same frames without a tap " +
                         fixed(quantile(samples.restAllocations, 0.5), 0) + ")",
                     "0", fixed(cpp + c, 0), metIf(cpp + c == 0));
    }
    if (samples.cpuMs.empty()) {
        return;
    }
    std::printf("timed frames: at least %d temptations, at least %d fever particles, wave %s\n",
                samples.minTemptations, samples.minParticles,
                samples.alwaysWaving ? "running in every one" : "NOT running in every one");
    const double cpu = quantile(samples.cpuMs, 0.5);
    printSummary("busiest frame, CPU: update + building the drawing (median; p90 " +
                     fixed(quantile(samples.cpuMs, 0.9), 3) + " ms; update " +
                     fixed(quantile(samples.updateMs, 0.5), 3) + " ms, drawing " +
                     fixed(quantile(samples.buildMs, 0.5), 3) + " ms)",
                 "< 0.3 ms", fixed(cpu, 3) + " ms", metIf(cpu < 0.3));
    const double perFrame =
        static_cast<double>(samples.allocations) / static_cast<double>(samples.cpuFrames);
    printSummary("busiest frame, heap allocations per frame (mean over " +
                     std::to_string(samples.cpuFrames) + " frames)",
                 "0", fixed(perFrame, 2), metIf(samples.allocations == 0));
    const double calls = quantile(samples.drawCalls, 0.5);
    printSummary("busiest frame, draw calls (median; max " +
                     fixed(quantile(samples.drawCalls, 1.0), 0) + ")",
                 "<= 16", fixed(calls, 0), metIf(quantile(samples.drawCalls, 1.0) <= 16));
    if (!samples.llvmpipeMs.empty()) {
        printSummary("busiest frame on llvmpipe, swap and glFinish included (median; p90 " +
                         fixed(quantile(samples.llvmpipeMs, 0.9), 2) + " ms)",
                     "reported", fixed(quantile(samples.llvmpipeMs, 0.5), 2) + " ms",
                     bench_support::Met::NotMeasured);
        std::vector<double> ratios;
        for (size_t i = 0; i < samples.llvmpipeMs.size(); ++i) {
            ratios.push_back(samples.llvmpipeMs[i] / samples.floorMs[i]);
        }
        const double ratio = quantile(ratios, 0.5);
        printSummary(
            "busiest frame / floor frame (clear + one full-screen blended quad + swap, "
            "drawn after each busiest frame; floor median " +
                fixed(quantile(samples.floorMs, 0.5), 2) + " ms; median of the " +
                std::to_string(ratios.size()) + " pair ratios)",
            "<= 2.5", fixed(ratio, 2), metIf(ratio <= 2.5));
        const double screens = static_cast<double>(kWidth) * kHeight;
        printSummary("busiest frame pixel writes / floor frame's (" +
                         fixed(quantile(samples.busiestPixels, 0.5) / screens, 2) + " / " +
                         fixed(samples.floorPixels / screens, 2) + " screens)",
                     "reported",
                     fixed(quantile(samples.busiestPixels, 0.5) / samples.floorPixels, 2),
                     bench_support::Met::NotMeasured);
    }
}

// Runs a few hundred timed frames with the allocation hook keeping call stacks.
int printAllocationSitesOfTimedFrames() {
    BusiestFrame& w = world();
    w.renderer().setSubmitting(false);
    for (int i = 0; i < 600; ++i) {  // settle every buffer first
        w.skipToTimedFrame(false);
        w.frame(false);
    }
    const long long before = allocationCount();
    constexpr int kFrames = 600;
    for (int i = 0; i < kFrames; ++i) {
        w.skipToTimedFrame(false);
        traceAllocations(true);
        w.frame(false);
        traceAllocations(false);
    }
    std::printf("%lld allocations in %d timed frames\n", allocationCount() - before, kFrames);
    printAllocationSites(stdout);
    return 0;
}

}  // namespace

// Taps a few temptations with the allocation hook keeping call stacks.
int printAllocationSitesOfTaps() {
    BusiestFrame& w = world();
    w.renderer().setSubmitting(false);
    w.tapAndSettle(*w.temptationToTap());
    const long long before = allocationCount() + cAllocationCount();
    constexpr int kTaps = 5;
    for (int i = 0; i < kTaps; ++i) {
        Mob& mob = *w.temptationToTap();
        traceAllocations(true);
        w.tapAndSettle(mob);
        traceAllocations(false);
    }
    std::printf("%lld allocations in %d taps\n", allocationCount() + cAllocationCount() - before,
                kTaps);
    printAllocationSites(stdout);
    return 0;
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tap-allocation-sites") == 0) {
            const int status = printAllocationSitesOfTaps();
            gWorld.reset();
            return status;
        }
        if (std::strcmp(argv[i], "--allocation-sites") == 0) {
            const int status = printAllocationSitesOfTimedFrames();
            gWorld.reset();
            return status;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummaries();
    gWorld.reset();
    return 0;
}
