#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/image/Texture.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screenshot.h"
#include "tests/gl/HiddenWindow.h"

namespace render_testing {

constexpr int kWidth = 96;
constexpr int kHeight = 128;

struct Rgb {
    int r, g, b;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The colour at a design point of a 1:1 view (y up, pixel centres at .5).
inline Rgb colorAt(const engine::Image& image, int x, int y) {
    const size_t i = (static_cast<size_t>(image.height - 1 - y) * image.width + x) * 4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
}

// Within 3 of 255 a channel: GLES and desktop GL round a few blends differently.
inline bool nearColor(Rgb a, Rgb b) {
    constexpr int kTolerance = 3;
    return std::abs(a.r - b.r) <= kTolerance && std::abs(a.g - b.g) <= kTolerance &&
           std::abs(a.b - b.b) <= kTolerance;
}

#define EXPECT_COLOR_AT(image, x, y, expected)                                              \
    EXPECT_PRED2(render_testing::nearColor, render_testing::colorAt(image, x, y), expected) \
        << "at (" << (x) << ", " << (y) << ")"

// A texture from rows of colours, top row first.
inline std::shared_ptr<engine::Texture> makeTexture(const std::string& name, int w, int h,
                                                    const std::vector<engine::Color4B>& pixels) {
    engine::Image image;
    image.width = w;
    image.height = h;
    for (const auto& p : pixels) {
        image.rgba.insert(image.rgba.end(), {p.r, p.g, p.b, p.a});
    }
    return std::make_shared<engine::Texture>(name, std::move(image));
}

inline engine::AffineTransform translation(float x, float y) {
    return {1, 0, 0, 1, x, y};
}

// Every test draws into a real GL context: a missing one fails the test, it never skips.
class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = testing_support::openHiddenWindow("render test", kWidth, kHeight);
        ASSERT_TRUE(window_) << "no OpenGL context: render tests need one (SDL_VIDEODRIVER="
                                "offscreen with Mesa's libegl-mesa0 and libgl1-mesa-dri)";
        renderer_ = engine::Renderer::create(*window_);
        ASSERT_TRUE(renderer_) << "renderer failed on " << window_->versionString();
    }

    void TearDown() override {
        renderer_.reset();
        window_.reset();
    }

    engine::FrameView view() const {
        return {{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)}, {kWidth, kHeight}};
    }

    // Reads the frame back and keeps a picture of it for a person to look at.
    engine::Image finish(const std::string& screenshotName) {
        engine::Image image = renderer_->readPixels();
        std::string dir = screensDir();
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(engine::saveScreenshot(*renderer_, dir + "/" + screenshotName + ".png"));
        renderer_->endFrame();
        return image;
    }

    static std::string screensDir() {
        if (const char* env = std::getenv("SORVEL_SCREENSHOT_DIR"); env && *env) {
            return env;
        }
        return SORVEL_SCREENS_DIR;
    }

    std::unique_ptr<engine::Window> window_;
    std::unique_ptr<engine::Renderer> renderer_;
};

}  // namespace render_testing
