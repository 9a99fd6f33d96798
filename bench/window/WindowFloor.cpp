// What the least frames of a window (768 x 1024, or WxH from the command line) cost the process,
// CPU summed over every thread (on llvmpipe the rasteriser's threads do the GPU's work): the swap
// alone, a clear and the swap, one full-screen opaque picture and the swap, and the floor frame of
// bench_game (one full-screen blended picture). Headless it measures the offscreen surface; run in
// a window (scripts/idle-cpu.sh does, on Xvfb) it gives the floor under the idle main scene's
// figure.

#include <time.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "bench/support/Summary.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"

namespace {

constexpr int kWarmUp = 30;
constexpr int kFrames = 300;

double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::shared_ptr<engine::Texture> fullPicture(const char* name, engine::PixelSize size,
                                             uint8_t alpha) {
    engine::Image image;
    image.width = size.width;
    image.height = size.height;
    image.rgba.assign(static_cast<size_t>(size.width) * size.height * 4, 200);
    for (size_t i = 3; i < image.rgba.size(); i += 4) {
        image.rgba[i] = alpha;
    }
    image.opaque = alpha == 255;
    return std::make_shared<engine::Texture>(name, std::move(image));
}

}  // namespace

int main(int argc, char** argv) {
    engine::WindowOptions options;
    options.title = "Sorvel window floor";
    options.width = 768;
    options.height = 1024;
    if (argc > 1 && (std::sscanf(argv[1], "%dx%d", &options.width, &options.height) != 2 ||
                     options.width < 16 || options.height < 16 || options.width > 4096 ||
                     options.height > 4096)) {
        std::fprintf(stderr, "bench_window: the size is WIDTHxHEIGHT in pixels, 16 to 4096\n");
        return 2;
    }
    options.vsync = false;
    auto window = engine::Window::create(options);
    if (!window) {
        std::fprintf(stderr, "bench_window: no window\n");
        return 1;
    }
    auto renderer = engine::Renderer::create(*window);
    if (!renderer) {
        std::fprintf(stderr, "bench_window: no renderer\n");
        return 1;
    }
    const engine::PixelSize size = window->drawableSize();
    const engine::FrameView view{
        {0, 0, static_cast<float>(size.width), static_cast<float>(size.height)}, size};
    auto opaque = fullPicture("window_floor_opaque", size, 255);
    auto blended = fullPicture("window_floor_blended", size, 200);
    auto picture = [&](const std::shared_ptr<engine::Texture>& texture) {
        renderer->beginFrame(view);
        engine::SpriteQuad quad;
        quad.rect = view.visible;
        renderer->drawSprite(texture, quad);
        renderer->endFrame();
    };
    struct Mode {
        const char* name;
        std::function<void()> draw;
    };
    const Mode modes[] = {
        {"the swap alone", [] {}},
        {"a clear and the swap",
         [&] {
             renderer->beginFrame(view, {30, 60, 90, 255});
             renderer->endFrame();
         }},
        {"one full-screen opaque picture and the swap", [&] { picture(opaque); }},
        {"one full-screen blended picture and the swap (the floor frame)",
         [&] { picture(blended); }},
    };
    for (const Mode& mode : modes) {
        for (int i = 0; i < kWarmUp; ++i) {
            mode.draw();
            window->swapBuffers();
        }
        window->gl().Finish();
        const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double wall0 = seconds(CLOCK_MONOTONIC);
        for (int i = 0; i < kFrames; ++i) {
            mode.draw();
            window->swapBuffers();
        }
        window->gl().Finish();
        const double cpuMs = (seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0) * 1e3 / kFrames;
        const double wallMs = (seconds(CLOCK_MONOTONIC) - wall0) * 1e3 / kFrames;
        bench_support::printSummary(
            std::string("window ") + std::to_string(size.width) + " x " +
                std::to_string(size.height) + ", " + mode.name +
                ": the process's CPU a frame, every thread (" + std::to_string(kFrames) +
                " frames; wall " + bench_support::fixed(wallMs, 2) + " ms; at 60 a second " +
                bench_support::fixed(cpuMs * 6, 1) + " % of a core)",
            "reported", bench_support::fixed(cpuMs, 2) + " ms", bench_support::Met::NotMeasured);
    }
    return 0;
}
