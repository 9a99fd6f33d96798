// A frame shaped like the main scene at the full 768 x 1024 design size: a full-screen
// background, ten sprites from one atlas page, a few labels and a burst of 100 particles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/image/Image.h"
#include "engine/image/Texture.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/text/TextRenderer.h"
#include "tests/gl/HiddenWindow.h"

namespace {

constexpr int kWidth = 768;
constexpr int kHeight = 1024;

// Alpha alternates between 255 and 200 in 16-pixel squares, so the picture is never wholly opaque
// and blending has an effect.
std::shared_ptr<engine::Texture> gradient(const char* name, int w, int h) {
    engine::Image image;
    image.width = w;
    image.height = h;
    image.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = 128;
            p[3] = static_cast<uint8_t>(((x / 16 + y / 16) % 2) ? 255 : 200);
        }
    }
    return std::make_shared<engine::Texture>(name, std::move(image));
}

// The window, renderer and textures that all the benchmarks here share. Members are destroyed in
// reverse order, so the textures and the renderer go while the window still exists; keep window
// first. The three gradients are built by their initialisers before the constructor body opens the
// window, so making a Texture must not need a GL context.
struct Scene {
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::Renderer> renderer;
    std::shared_ptr<engine::Texture> background = gradient("bg", kWidth, kHeight);
    std::shared_ptr<engine::Texture> atlas = gradient("atlas", 512, 512);
    std::shared_ptr<engine::Texture> particle = gradient("particle", 32, 32);
    std::vector<std::shared_ptr<engine::Texture>> labels;

    Scene() {
        window = testing_support::openHiddenWindow("bench", kWidth, kHeight);
        if (!window) {
            std::fprintf(stderr, "no OpenGL context\n");
            std::exit(1);
        }
        renderer = engine::Renderer::create(*window);
        if (!renderer) {
            std::exit(1);
        }
        engine::TextStyle style;
        style.fontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
        for (const char* text : {"#2周目", "経験値　１２３／４５６", "夏休み　八月一日"}) {
            auto rendered = engine::TextRenderer::render(text, style);
            // A text that can't be rendered, for instance because the font is not installed, is
            // left out without a message. With all three labels a frame is 1 + 10 + 3 + 100 = 114
            // sprites; check the quads counter before comparing machines.
            if (rendered) {
                labels.push_back(std::make_shared<engine::Texture>("label", rendered->image));
            }
        }
    }

    // Submits one frame, back to front. The frame number only turns the sprites and particles;
    // positions, sizes and counts stay the same, so the work is alike from frame to frame.
    void draw(int frame) {
        engine::Renderer& r = *renderer;
        r.beginFrame({{0, 0, kWidth, kHeight}, {kWidth, kHeight}});
        engine::SpriteQuad bg;
        bg.rect = {0, 0, kWidth, kHeight};
        r.drawSprite(background, bg);
        for (int i = 0; i < 10; ++i) {
            engine::SpriteQuad q;
            q.rect = {-64, -64, 128, 128};
            // Cells of 128 pixels, four to a row of the 512-pixel page: i = 9 takes column 1, row
            // 2, which is (128, 256).
            q.source = {static_cast<float>((i % 4) * 128), static_cast<float>((i / 4) * 128), 128,
                        128};
            float angle = 0.05f * static_cast<float>(frame + i);
            // The rect is centred on the origin, so the rotation turns each sprite about its own
            // middle before the last two numbers move it into place. For i = 7 that is (520, 340).
            q.transform = {std::cos(angle), std::sin(angle),    -std::sin(angle),
                           std::cos(angle), 100.0f + 60.0f * i, 300.0f + 40.0f * (i % 3)};
            q.flipX = i % 2 == 1;
            r.drawSprite(atlas, q);
        }
        for (size_t i = 0; i < labels.size(); ++i) {
            engine::SpriteQuad q;
            q.rect = {0, 0, labels[i]->contentSize().width, labels[i]->contentSize().height};
            q.transform = {1, 0, 0, 1, 40, 980.0f - 40.0f * static_cast<float>(i)};
            q.tint = {73, 53, 40};
            r.drawSprite(labels[i], q);
        }
        for (int i = 0; i < 100; ++i) {
            engine::SpriteQuad q;
            // Scale runs from 0.5 to 1.49, so the 32-pixel quads come out 16 to about 48 pixels
            // wide. Below, the green tint runs from 100 to 199 and stays within its byte, and
            // opacity ends at 0.995.
            float s = 0.5f + 0.01f * static_cast<float>(i);
            float a = 0.1f * static_cast<float>(i + frame);
            q.rect = {-16, -16, 32, 32};
            q.transform = {s * std::cos(a),
                           s * std::sin(a),
                           -s * std::sin(a),
                           s * std::cos(a),
                           384 + 200 * std::cos(0.37f * i),
                           512 + 200 * std::sin(0.23f * i)};
            q.tint = {255, static_cast<uint8_t>(100 + i), 200};
            q.opacity = 0.5f + 0.005f * static_cast<float>(i);
            q.blend = engine::BlendFunc::additive();
            r.drawSprite(particle, q);
        }
        r.endFrame();
    }
};

// Built on the first call, so listing the benchmarks opens no window. Later benchmarks reuse the
// same scene.
Scene& scene() {
    static Scene s;
    return s;
}

// Describes the last frame drawn, so it is called after the loop.
void reportStats(benchmark::State& state) {
    const auto& stats = scene().renderer->lastFrameStats();
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["quads"] = stats.quads;
}

// CPU time to build and submit the frame; the GPU work is waited for outside the timing.
void BM_MainSceneBuild(benchmark::State& state) {
    int frame = 0;
    for (auto _ : state) {
        scene().draw(frame++);
        // Waiting here, with the clock stopped, empties the queue, so that the next frame's
        // submission is not held up by this one's rasterising.
        state.PauseTiming();
        scene().window->gl().Finish();
        state.ResumeTiming();
    }
    reportStats(state);
}
BENCHMARK(BM_MainSceneBuild)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Whole frame until llvmpipe has finished rasterising it, swap included.
void BM_MainSceneFrame(benchmark::State& state) {
    int frame = 0;
    for (auto _ : state) {
        scene().draw(frame++);
        scene().window->swapBuffers();
        scene().window->gl().Finish();
    }
    reportStats(state);
}
// Wall time, because llvmpipe rasterises on worker threads whose work the main thread's CPU time
// would not show.
BENCHMARK(BM_MainSceneFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Reading the frame back for a screenshot (before compression).
void BM_ReadFrame(benchmark::State& state) {
    // Drawn once before the loop and not swapped; each iteration reads that same frame back.
    scene().draw(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene().window->readFrame());
    }
}
BENCHMARK(BM_ReadFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The other half of a screenshot: the frame is read back before the loop, so only the PNG
// compression is timed. BM_ReadFrame times the read.
void BM_Screenshot(benchmark::State& state) {
    scene().draw(0);
    engine::Image frame = scene().window->readFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine::encodePng(frame));
    }
}
BENCHMARK(BM_Screenshot)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
