// The same N textured, tinted, rotated quads a frame through our renderer and through SDL's own
// renderer on its OpenGL back end: same 64 x 64 picture, same 768 x 1024 window, same
// positions, angles and tints, linear filtering and alpha blending in both. Every frame is
// cleared, drawn, presented and finished (glFinish), so both pay for the driver's rasterising
// too. The two are timed frame by frame in turn, so that a busy machine slows both alike.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "bench/support/Summary.h"
#include "engine/image/Image.h"
#include "engine/image/Texture.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "tests/gl/HiddenWindow.h"

namespace {

using bench_support::fixed;
using bench_support::quantile;

constexpr int kWidth = 768;
constexpr int kHeight = 1024;
constexpr int kSide = 64;  // picture and quad size, pixels

// Marked noreturn, so the constructors below can use what they checked without another branch.
// std::exit does not unwind the stack, so a half-built object is not destroyed.
[[noreturn]] void fail(const char* what, const char* detail) {
    std::fprintf(stderr, "bench_sprites: %s: %s\n", what, detail);
    std::exit(1);
}

// The steady clock never goes backwards when the system time is adjusted, so differences between
// two calls are valid durations.
double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A soft-edged disc over a two-colour check, so blending and filtering both have work to do.
engine::Image picture() {
    engine::Image image;
    image.width = kSide;
    image.height = kSide;
    image.rgba.resize(static_cast<size_t>(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * kSide + x) * 4];
            const bool check = ((x / 8) + (y / 8)) % 2 == 0;
            p[0] = check ? 255 : 90;
            p[1] = check ? 230 : 140;
            p[2] = check ? 120 : 255;
            // Pixel centres mapped to -1..1: column 0 gives about -0.984 and column 63 about
            // 0.984, so the disc is symmetrical.
            const float dx = (static_cast<float>(x) + 0.5f) / kSide * 2 - 1;
            const float dy = (static_cast<float>(y) + 0.5f) / kSide * 2 - 1;
            // 1 at the centre, 0 on the circle that touches the sides, negative in the corners.
            // Multiplied by 4 and clamped, it makes the disc opaque up to radius 0.75 and fades it
            // over the last quarter: an edge of 0.125 gives alpha 127.
            const float edge = 1.0f - std::sqrt(dx * dx + dy * dy);
            p[3] = static_cast<uint8_t>(std::clamp(edge * 4.0f, 0.0f, 1.0f) * 255);
        }
    }
    return image;
}

struct Placement {
    float x, y;   // centre, pixels from the top left
    float angle;  // degrees clockwise at frame 0
    uint8_t r, g, b;
};

std::vector<Placement> placements(int n) {
    std::vector<Placement> out(static_cast<size_t>(n));
    // A fixed seed, so each run, and each call for the same N, gets the same quads.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The low bits of a generator of this kind repeat after very few steps, and the remainders
        // by 128 and 1024 below would use just those; the shift drops the lowest eight.
        return state >> 8;
    };
    for (auto& p : out) {
        p.x = static_cast<float>(next() % kWidth);
        p.y = static_cast<float>(next() % kHeight);
        p.angle = static_cast<float>(next() % 360);
        // 128 to 255, so a tint never darkens a channel to less than about half.
        p.r = static_cast<uint8_t>(128 + next() % 128);
        p.g = static_cast<uint8_t>(128 + next() % 128);
        p.b = static_cast<uint8_t>(128 + next() % 128);
    }
    return out;
}

// Each quad turns by one degree a frame.
float angleAt(const Placement& p, int frame) {
    // Wraps past a full turn: 359 degrees at frame 3 gives 2. Both renderers take their angle from
    // here, so they draw the same pose.
    return std::fmod(p.angle + static_cast<float>(frame), 360.0f);
}

class OurSprites {
  public:
    OurSprites() {
        window_ = testing_support::openHiddenWindow("bench", kWidth, kHeight);
        if (!window_) {
            fail("our window", SDL_GetError());
        }
        // Remembered because creating SDL's renderer later makes another context current;
        // makeCurrent needs this one to switch back.
        context_ = SDL_GL_GetCurrentContext();
        renderer_ = engine::Renderer::create(*window_);
        if (!renderer_) {
            fail("our renderer", "does not build on this context");
        }
        texture_ = std::make_shared<engine::Texture>("sprite", picture());
    }
    ~OurSprites() {
        // GL objects must be released with their own context current. By now it isn't: in Both the
        // SDL side is destroyed first, and its context goes with it. The texture and renderer are
        // then dropped before the window they depend on.
        makeCurrent();
        texture_.reset();
        renderer_.reset();
        window_.reset();
    }
    void makeCurrent() { SDL_GL_MakeCurrent(window_->sdlWindow(), context_); }

    void frame(const std::vector<Placement>& quads, int frameNo) {
        engine::Renderer& r = *renderer_;
        r.beginFrame({{0, 0, kWidth, kHeight}, {kWidth, kHeight}});
        engine::SpriteQuad q;
        // Centred on the origin, so that the transform turns the quad about its middle, as SDL
        // does by default.
        q.rect = {-kSide / 2.0f, -kSide / 2.0f, kSide, kSide};
        for (const Placement& p : quads) {
            // Design space is y up; clockwise on screen is clockwise here too.
            const float radians = angleAt(p, frameNo) * 3.14159265f / 180.0f;
            const float c = std::cos(radians);
            const float s = std::sin(radians);
            // Placements count y from the top, so it is flipped here: p.y = 0 becomes 1024. The
            // minus sign on the first sine makes the turn clockwise with y up; at 90 degrees the
            // quad's right edge points down.
            q.transform = {c, -s, s, c, p.x, static_cast<float>(kHeight) - p.y};
            q.tint = {p.r, p.g, p.b};
            r.drawSprite(texture_, q);
        }
        r.endFrame();
        window_->swapBuffers();
        window_->gl().Finish();
    }
    int lastDrawCalls() const { return renderer_->lastFrameStats().drawCalls; }

  private:
    std::unique_ptr<engine::Window> window_;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<engine::Renderer> renderer_;
    std::shared_ptr<engine::Texture> texture_;
};

class SdlSprites {
  public:
    SdlSprites() {
        // GL attributes are global to SDL and outlast the window they were set for. Without the
        // reset, this window would inherit those left by our own.
        SDL_GL_ResetAttributes();
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        // Naming a driver turns SDL's batching off unless asked for: ask, SDL at its best.
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        // SDL counts these calls per subsystem, so the matching SDL_QuitSubSystem in the
        // destructor does not shut down video while our window still uses it.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            fail("SDL video", SDL_GetError());
        }
        window_ = SDL_CreateWindow("sprites", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_ == nullptr) {
            fail("SDL window", SDL_GetError());
        }
        // No vsync flag is passed, so SDL is not asked to hold its frames back to the display's
        // refresh rate.
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (renderer_ == nullptr) {
            fail("SDL renderer", SDL_GetError());
        }
        // The driver hint is only a preference and SDL may settle on another back end. The
        // comparison is meant for OpenGL, so the run stops if the name differs.
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        if (std::strcmp(info.name, "opengl") != 0) {
            fail("SDL renderer", info.name);
        }
        // Creating the renderer has made its context current, so this picks up SDL's own context;
        // glFinish is looked up while it is.
        context_ = SDL_GL_GetCurrentContext();
        finish_ = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
        const engine::Image image = picture();
        // RGBA32 means the bytes r, g, b, a in memory order on any machine, which is how picture()
        // lays them out. The linear hint has to be set before this call, since SDL takes a
        // texture's filtering from it on creation.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                     kSide, kSide);
        if (texture_ == nullptr || finish_ == nullptr) {
            fail("SDL texture", SDL_GetError());
        }
        SDL_UpdateTexture(texture_, nullptr, image.rgba.data(), kSide * 4);
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    }
    ~SdlSprites() {
        SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void makeCurrent() { SDL_GL_MakeCurrent(window_, context_); }

    void frame(const std::vector<Placement>& quads, int frameNo) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        for (const Placement& p : quads) {
            // SDL wants the top left corner with y down, so the centre is only shifted by half a
            // side. The null centre passed below makes SDL turn the quad about its middle,
            // clockwise in degrees, as placements store it.
            const SDL_FRect dest{p.x - kSide / 2.0f, p.y - kSide / 2.0f, kSide, kSide};
            SDL_SetTextureColorMod(texture_, p.r, p.g, p.b);
            SDL_RenderCopyExF(renderer_, texture_, nullptr, &dest, angleAt(p, frameNo), nullptr,
                              SDL_FLIP_NONE);
        }
        // Presenting flushes the batched copies to GL; only then does glFinish have the whole
        // frame to wait for.
        SDL_RenderPresent(renderer_);
        finish_();
    }

  private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_GLContext context_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    void (*finish_)() = nullptr;
};

struct Both {
    OurSprites ours;  // made first: SDL's renderer sets up its own GL attributes after it
    SdlSprites sdl;
};
// Empty until the first benchmark runs, so no window is opened before it is needed; main empties
// it again.
std::optional<Both> gBoth;

struct Result {
    double oursMs = 0, sdlMs = 0;
    int oursDrawCalls = 0;
};
// Keyed by N, so main prints in rising order. The library may call BM_Sprites several times for
// one N while it looks for an iteration count that fills the minimum time; each call overwrites
// the entry and the last one stays.
std::map<int, Result> gResults;

void BM_Sprites(benchmark::State& state) {
    if (!gBoth) {
        gBoth.emplace();
    }
    const int n = static_cast<int>(state.range(0));
    const std::vector<Placement> quads = placements(n);
    std::vector<double> ours, sdl;
    int frameNo = 0;
    for (auto _ : state) {
        // Context switches sit outside both timed spans, here and before t2, so neither side is
        // charged for them.
        gBoth->ours.makeCurrent();
        const double t0 = wallSeconds();
        gBoth->ours.frame(quads, frameNo);
        const double t1 = wallSeconds();
        gBoth->sdl.makeCurrent();
        const double t2 = wallSeconds();
        gBoth->sdl.frame(quads, frameNo);
        const double t3 = wallSeconds();
        ours.push_back((t1 - t0) * 1e3);
        sdl.push_back((t3 - t2) * 1e3);
        state.SetIterationTime((t1 - t0) + (t3 - t2));
        ++frameNo;
    }
    Result& r = gResults[n];
    // The median keeps a few slow frames, such as the first ones after setup, from shifting the
    // result.
    r.oursMs = quantile(ours, 0.5);
    r.sdlMs = quantile(sdl, 0.5);
    r.oursDrawCalls = gBoth->ours.lastDrawCalls();
    state.counters["ours_ms"] = r.oursMs;
    state.counters["sdl_ms"] = r.sdlMs;
    state.counters["ours_over_sdl"] = r.sdlMs > 0 ? r.oursMs / r.sdlMs : 0;
    state.counters["ours_draw_calls"] = r.oursDrawCalls;
}
// Manual time is the pair of frames; the counters hold each side's median.
BENCHMARK(BM_Sprites)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Compared unrounded: a ratio of 1.004 prints as 1.00 and still misses the target. Sizes left
    // out by a filter have no entry and print nothing.
    for (const auto& [n, r] : gResults) {
        const double ratio = r.sdlMs > 0 ? r.oursMs / r.sdlMs : 0;
        bench_support::printSummary("sprites, N = " + std::to_string(n) +
                                        ": ours / SDL opengl (medians: ours " + fixed(r.oursMs, 2) +
                                        " ms, SDL " + fixed(r.sdlMs, 2) + " ms)",
                                    "<= 1.00", fixed(ratio, 2), bench_support::metIf(ratio <= 1.0));
    }
    // Closes both windows and contexts before main returns, rather than during static destruction,
    // when the order relative to other libraries' globals is hard to control.
    gBoth.reset();
    return 0;
}
