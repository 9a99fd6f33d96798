#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/image/Image.h"
#include "engine/image/TextureCache.h"
#include "engine/text/TextRenderer.h"
#include "tests/render/RenderFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using engine::BlendFunc;
using engine::ClipOptions;
using engine::Color4B;
using engine::ColorQuad;
using engine::Rect;
using engine::SpriteQuad;
using engine::Vec2;
using render_testing::colorAt;
using render_testing::makeTexture;
using render_testing::RenderTest;
using render_testing::Rgb;
using render_testing::translation;

constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kGreen{0, 255, 0, 255};
constexpr Color4B kBlue{0, 0, 255, 255};
constexpr Color4B kWhite{255, 255, 255, 255};
constexpr Color4B kClear{0, 0, 0, 0};
const Rgb kBlack{0, 0, 0};

// 8 x 8 in four 4 x 4 blocks: top left red, top right green, bottom left blue, bottom right
// white. Blocks rather than single texels so that linear filtering leaves block centres pure.
std::shared_ptr<engine::Texture> quadrants() {
    std::vector<Color4B> pixels;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            pixels.push_back(y < 4 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite));
        }
    }
    return makeTexture("quadrants", 8, 8, pixels);
}

void fill(engine::Renderer& r, Rect rect, Color4B color, float opacity = 1) {
    ColorQuad q;
    q.rect = rect;
    q.color = color;
    q.opacity = opacity;
    r.drawRect(q);
}

TEST_F(RenderTest, ContextHasTheRequestedSurface) {
    EXPECT_EQ(window_->drawableSize(),
              (engine::PixelSize{render_testing::kWidth, render_testing::kHeight}));
    EXPECT_GE(window_->stencilBits(), 8);
    EXPECT_FALSE(window_->versionString().empty());
}

TEST_F(RenderTest, TexturedQuadsHonourOrientationFlipsTintAndOpacity) {
    struct Case {
        const char* name;
        bool flipX, flipY;
        engine::Color3B tint;
        float opacity;
        Rgb topLeft, topRight, bottomLeft, bottomRight;
    };
    const std::vector<Case> cases = {
        {"plain",
         false,
         false,
         {255, 255, 255},
         1,
         {255, 0, 0},
         {0, 255, 0},
         {0, 0, 255},
         {255, 255, 255}},
        {"flip x",
         true,
         false,
         {255, 255, 255},
         1,
         {0, 255, 0},
         {255, 0, 0},
         {255, 255, 255},
         {0, 0, 255}},
        {"flip y",
         false,
         true,
         {255, 255, 255},
         1,
         {0, 0, 255},
         {255, 255, 255},
         {255, 0, 0},
         {0, 255, 0}},
        {"tint and half opacity over black",
         false,
         false,
         {255, 128, 0},
         0.5f,
         {128, 0, 0},
         {0, 64, 0},
         {0, 0, 0},
         {128, 64, 0}},
    };
    auto texture = quadrants();
    for (const auto& c : cases) {
        renderer_->beginFrame(view());
        SpriteQuad q;
        q.rect = {0, 0, 40, 40};
        q.transform = translation(10, 10);
        q.flipX = c.flipX;
        q.flipY = c.flipY;
        q.tint = c.tint;
        q.opacity = c.opacity;
        renderer_->drawSprite(texture, q);
        std::string file = std::string("sprite_") + c.name;
        std::replace(file.begin(), file.end(), ' ', '_');
        auto image = finish(file);
        SCOPED_TRACE(c.name);
        EXPECT_COLOR_AT(image, 20, 40, c.topLeft);
        EXPECT_COLOR_AT(image, 40, 40, c.topRight);
        EXPECT_COLOR_AT(image, 20, 20, c.bottomLeft);
        EXPECT_COLOR_AT(image, 40, 20, c.bottomRight);
        EXPECT_COLOR_AT(image, 5, 5, kBlack);
        EXPECT_COLOR_AT(image, 55, 55, kBlack);
    }
}

TEST_F(RenderTest, TransformRotatesAboutTheNodeAndSourceRectPicksAFrame) {
    renderer_->beginFrame(view());
    SpriteQuad q;
    q.rect = {0, 0, 40, 40};
    // A quarter turn anticlockwise about the origin, then moved back into view: what was the
    // top left quadrant ends up bottom left.
    q.transform = {0, 1, -1, 0, 50, 10};
    renderer_->drawSprite(quadrants(), q);
    // The right column of the texture only (an atlas frame), stretched over the quad.
    SpriteQuad frame;
    frame.rect = {0, 0, 20, 40};
    frame.source = {4, 0, 4, 8};
    frame.transform = translation(60, 70);
    renderer_->drawSprite(quadrants(), frame);
    auto image = finish("sprite_rotated");
    EXPECT_COLOR_AT(image, 20, 20, (Rgb{255, 0, 0}));
    EXPECT_COLOR_AT(image, 20, 40, (Rgb{0, 255, 0}));
    EXPECT_COLOR_AT(image, 40, 40, (Rgb{255, 255, 255}));
    EXPECT_COLOR_AT(image, 40, 20, (Rgb{0, 0, 255}));
    EXPECT_COLOR_AT(image, 70, 100, (Rgb{0, 255, 0}));
    EXPECT_COLOR_AT(image, 70, 80, (Rgb{255, 255, 255}));
}

TEST_F(RenderTest, ColourRectsBlendOverWhatIsBelow) {
    renderer_->beginFrame(view(), {0, 0, 0, 255});
    fill(*renderer_, {0, 0, 96, 128}, kBlue);
    fill(*renderer_, {0, 0, 48, 64}, {255, 0, 0, 255}, 0.5f);
    fill(*renderer_, {48, 0, 48, 64}, {255, 0, 0, 128});
    auto image = finish("color_rects");
    EXPECT_COLOR_AT(image, 20, 30, (Rgb{128, 0, 127}));
    EXPECT_COLOR_AT(image, 70, 30, (Rgb{128, 0, 127}));
    EXPECT_COLOR_AT(image, 20, 100, (Rgb{0, 0, 255}));
}

TEST_F(RenderTest, NineSliceKeepsCornersAndStretchesTheCentre) {
    // 12 x 12: a four-pixel red frame around a green centre.
    std::vector<Color4B> pixels;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            bool border = x < 4 || x >= 8 || y < 4 || y >= 8;
            pixels.push_back(border ? kRed : kGreen);
        }
    }
    auto texture = makeTexture("frame", 12, 12, pixels);
    renderer_->beginFrame(view());
    engine::NineSliceQuad q;
    q.size = {80, 40};
    q.centre = {4, 4, 4, 4};
    q.transform = translation(8, 8);
    renderer_->drawNineSlice(texture, q);
    // The same picture merely scaled, for contrast: its frame grows to a third of each side.
    SpriteQuad plain;
    plain.rect = {0, 0, 80, 40};
    plain.transform = translation(8, 70);
    renderer_->drawSprite(texture, plain);
    auto image = finish("nine_slice");

    // Corners and frame keep their 4 px; the stretched centre blends into the frame over half
    // a stretched texel (9 px across, 4 px up), as linear filtering does.
    EXPECT_COLOR_AT(image, 8, 8, (Rgb{255, 0, 0}));
    EXPECT_COLOR_AT(image, 87, 47, (Rgb{255, 0, 0}));
    EXPECT_COLOR_AT(image, 10, 28, (Rgb{255, 0, 0}));
    EXPECT_COLOR_AT(image, 48, 10, (Rgb{255, 0, 0}));
    EXPECT_COLOR_AT(image, 48, 28, (Rgb{0, 255, 0}));
    EXPECT_COLOR_AT(image, 23, 28, (Rgb{0, 255, 0}));
    EXPECT_COLOR_AT(image, 48, 17, (Rgb{0, 255, 0}));
    // The merely scaled copy has a frame a third of each side wide.
    EXPECT_COLOR_AT(image, 23, 90, (Rgb{255, 0, 0}));
    EXPECT_COLOR_AT(image, 48, 90, (Rgb{0, 255, 0}));
}

TEST_F(RenderTest, StencilClipsInsideOrOutsideThePicture) {
    // Stencil picture: opaque left half, transparent right half.
    auto stencil = makeTexture("stencil", 2, 1, {kWhite, kClear});
    struct Case {
        const char* name;
        ClipOptions options;
        Rgb opaqueHalf, clearHalf, outside;
    };
    const Rgb red{255, 0, 0};
    const std::vector<Case> cases = {
        {"alpha threshold 0", {0.0f, false}, red, kBlack, kBlack},
        {"inverted", {0.0f, true}, kBlack, red, red},
        {"whole quad without alpha test", {1.0f, false}, red, red, kBlack},
    };
    for (const auto& c : cases) {
        renderer_->beginFrame(view());
        renderer_->pushClip(c.options);
        SpriteQuad s;
        s.rect = {0, 0, 60, 60};
        s.transform = translation(10, 10);
        renderer_->drawSprite(stencil, s);
        renderer_->endClipStencil();
        fill(*renderer_, {0, 0, 96, 128}, kRed);
        renderer_->popClip();
        // After the clip everything draws again.
        fill(*renderer_, {0, 120, 96, 8}, kBlue);
        auto image = finish(std::string("clip_") + (c.options.inverted ? "inverted" : "plain") +
                            (c.options.alphaThreshold >= 1 ? "_whole" : ""));
        SCOPED_TRACE(c.name);
        EXPECT_COLOR_AT(image, 20, 40, c.opaqueHalf);
        EXPECT_COLOR_AT(image, 60, 40, c.clearHalf);
        EXPECT_COLOR_AT(image, 85, 90, c.outside);
        EXPECT_COLOR_AT(image, 50, 124, (Rgb{0, 0, 255}));
        EXPECT_EQ(renderer_->clipDepth(), 0);
    }
}

TEST_F(RenderTest, NestedClipsIntersectAndUnwindOneByOne) {
    auto white = makeTexture("white", 1, 1, {kWhite});
    auto clipTo = [&](Rect r, bool inverted) {
        renderer_->pushClip({1.0f, inverted});
        SpriteQuad s;
        s.rect = r;
        renderer_->drawSprite(white, s);
        renderer_->endClipStencil();
    };
    renderer_->beginFrame(view());
    clipTo({0, 0, 60, 128}, false);  // left part
    clipTo({30, 0, 66, 64}, false);  // and the lower right
    fill(*renderer_, {0, 0, 96, 128}, kRed);
    renderer_->popClip();
    fill(*renderer_, {0, 100, 96, 28}, kGreen);  // only the outer clip holds now
    clipTo({0, 0, 20, 128}, true);               // inverted inside the outer clip
    fill(*renderer_, {0, 0, 96, 20}, kBlue);
    renderer_->popClip();
    renderer_->popClip();
    auto image = finish("clip_nested");
    EXPECT_COLOR_AT(image, 45, 30, (Rgb{255, 0, 0}));  // in both
    EXPECT_COLOR_AT(image, 15, 40, kBlack);            // outer only
    EXPECT_COLOR_AT(image, 75, 30, kBlack);            // inner only
    EXPECT_COLOR_AT(image, 40, 110, (Rgb{0, 255, 0}));
    EXPECT_COLOR_AT(image, 75, 110, kBlack);
    EXPECT_COLOR_AT(image, 10, 10, kBlack);  // cut out by the inverted clip
    EXPECT_COLOR_AT(image, 25, 10, (Rgb{0, 0, 255}));
    EXPECT_COLOR_AT(image, 75, 10, kBlack);  // outside the outer clip
}

// A scene fading over another is an offscreen picture drawn over the other at its opacity; a
// clip drawn inside a picture leaves the screen's stencil alone.
TEST_F(RenderTest, OffscreenPicturesDrawnOverEachOtherBlendByOpacity) {
    auto from = renderer_->createTarget({render_testing::kWidth, render_testing::kHeight});
    auto to = renderer_->createTarget({render_testing::kWidth, render_testing::kHeight});
    ASSERT_TRUE(from && to);
    struct Case {
        const char* name;
        float opacity;
        Rgb expected;
    };
    const std::vector<Case> cases = {
        {"half-way", 0.5f, {128, 0, 127}},
        {"start", 0.0f, {255, 0, 0}},
        {"end", 1.0f, {0, 0, 255}},
    };
    for (const auto& c : cases) {
        renderer_->beginFrame(view());
        const Rect all{0, 0, 96, 128};
        renderer_->beginTarget(*from, all);
        fill(*renderer_, all, kRed);
        renderer_->endTarget();
        renderer_->beginTarget(*to, all);
        fill(*renderer_, all, kBlue);
        renderer_->pushClip({});
        fill(*renderer_, {0, 0, 10, 10}, kWhite);
        renderer_->endClipStencil();
        renderer_->popClip();
        renderer_->endTarget();
        renderer_->drawTarget(*from, all, 1);
        renderer_->drawTarget(*to, all, c.opacity);
        auto image = finish(std::string("targets_over_") +
                            std::to_string(static_cast<int>(c.opacity * 100)));
        SCOPED_TRACE(c.name);
        EXPECT_COLOR_AT(image, 48, 64, c.expected);
        EXPECT_COLOR_AT(image, 5, 5, c.expected);
    }
}

TEST_F(RenderTest, OffscreenTargetReadsBackPremultiplied) {
    auto target = renderer_->createTarget({32, 32});
    ASSERT_TRUE(target);
    renderer_->beginFrame(view());
    renderer_->beginTarget(*target, {0, 0, 32, 32});
    fill(*renderer_, {0, 0, 32, 32}, {255, 255, 255, 128});
    auto inside = renderer_->readPixels();
    renderer_->endTarget();
    renderer_->endFrame();
    ASSERT_EQ(inside.width, 32);
    const uint8_t* p = &inside.rgba[(16 * 32 + 16) * 4];
    EXPECT_NEAR(p[0], 128, 2);
    EXPECT_NEAR(p[3], 128, 2);
}

TEST_F(RenderTest, WaveGridMovesThePictureWhereTheWavePeaks) {
    auto target = renderer_->createTarget({render_testing::kWidth, render_testing::kHeight});
    ASSERT_TRUE(target);
    const Rect all{0, 0, 96, 128};
    struct Case {
        const char* name;
        engine::WaveEffect effect;
        float progress;
        std::vector<std::pair<engine::Vec2, Rgb>> samples;
    };
    const Rgb white{255, 255, 255};
    // The picture is a white horizontal band (y 60 to 68) and a white vertical band (x 44 to
    // 52). Vertical waves lift it by A sin(2 pi (waves * progress + x / width)), horizontal
    // ones shift it by the same along y.
    const std::vector<Case> cases = {
        {"vertical only, start",
         {24, 32, 5, 10, false, true},
         0.0f,
         {{{24, 74}, white},  // a quarter across: lifted by the full amplitude
          {{24, 64}, kBlack},
          {{72, 54}, white},  // three quarters: lowered by it
          {{72, 64}, kBlack},
          {{12, 64}, kBlack},
          {{30, 20}, kBlack}}},
        {"vertical only, a quarter period on",
         {24, 32, 1, 10, false, true},
         0.25f,
         {{{2, 74}, white},  // cos now: the left edge is up, the quarter point level
          {{24, 64}, white},
          {{24, 74}, kBlack}}},
        {"horizontal only",
         {24, 32, 5, 8, true, false},
         0.0f,
         {{{56, 32}, white},  // a quarter up: shifted right by the amplitude
          {{46, 32}, kBlack},
          {{40, 96}, white},  // three quarters up: shifted left
          {{48, 96}, kBlack},
          {{60, 64}, white}}},  // the horizontal band itself does not move sideways
    };
    for (const auto& c : cases) {
        renderer_->beginFrame(view());
        renderer_->beginTarget(*target, all);
        fill(*renderer_, all, {0, 0, 0, 255});
        fill(*renderer_, {0, 60, 96, 8}, kWhite);
        fill(*renderer_, {44, 0, 8, 128}, kWhite);
        renderer_->endTarget();
        renderer_->drawTargetWaves(*target, all, c.effect, c.progress);
        auto image = finish(std::string("wave_") + (c.effect.horizontal ? "h" : "v") +
                            std::to_string(static_cast<int>(c.progress * 100)));
        // The fills share one draw call, and the whole grid is one more.
        EXPECT_EQ(renderer_->lastFrameStats().drawCalls, 2);
        SCOPED_TRACE(c.name);
        for (const auto& [point, expected] : c.samples) {
            EXPECT_COLOR_AT(image, static_cast<int>(point.x), static_cast<int>(point.y), expected);
        }
    }
}

TEST_F(RenderTest, WrappedChineseTextLandsWhereTheLayoutSaysAndNowhereElse) {
    engine::TextStyle style;
    style.fontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    style.fontSize = 26;
    style.dimensions = {78, 0};
    auto text = engine::TextRenderer::render("你好世界再见", style);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->image.width, 78);
    const int h = text->image.height;
    ASSERT_GE(h, 52);  // two lines
    auto texture = std::make_shared<engine::Texture>("label", text->image);

    renderer_->beginFrame(view());
    SpriteQuad q;
    q.rect = {0, 0, text->contentSize.width, text->contentSize.height};
    q.transform = translation(4, 120 - text->contentSize.height);  // top at y = 120
    q.tint = {255, 255, 0};
    renderer_->drawSprite(texture, q);
    auto image = finish("text_wrapped_chinese");

    // Yellow ink in proportion to the glyph coverage, pixel for pixel.
    int ink = 0;
    int worst = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 78; ++x) {
            int coverage = text->image.rgba[(static_cast<size_t>(y) * 78 + x) * 4 + 3];
            Rgb got = colorAt(image, 4 + x, 119 - y);
            worst =
                std::max({worst, std::abs(got.r - coverage), std::abs(got.g - coverage), got.b});
            ink += coverage > 128;
        }
    }
    EXPECT_LE(worst, 2);
    EXPECT_GT(ink, 200);
    // Each of the six characters has ink in its own cell of the 3 x 2 grid.
    const int lineHeight = h / 2;
    for (int cell = 0; cell < 6; ++cell) {
        int x0 = 4 + (cell % 3) * 26;
        int top = 120 - (cell / 3) * lineHeight;
        int count = 0;
        for (int y = top - lineHeight; y < top; ++y) {
            for (int x = x0; x < x0 + 26; ++x) {
                count += colorAt(image, x, y).r > 128;
            }
        }
        EXPECT_GT(count, 20) << "cell " << cell;
    }
    // Nothing to the right of the wrap width or below the second line.
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 96; ++x) {
            bool inLabel = x >= 4 && x < 82 && y >= 120 - h && y < 120;
            if (!inLabel) {
                ASSERT_EQ(colorAt(image, x, y).r, 0) << x << "," << y;
            }
        }
    }
}

TEST_F(RenderTest, SpritesBatchByTextureAndBlend) {
    auto a = makeTexture("a", 1, 1, {kRed});
    auto b = makeTexture("b", 1, 1, {kGreen});
    // Too large for an atlas page: a background.
    auto large = makeTexture("large", 768, 1024, std::vector<Color4B>(768 * 1024, kBlue));
    struct Case {
        const char* name;
        // 0 = texture a, 1 = texture b, 2 = a added, 3 = rect, 4 = the large texture
        std::vector<int> sequence;
        int drawCalls;
    };
    const std::vector<Case> cases = {
        {"ten of one texture", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"small textures share a page", {0, 1, 0, 1, 0, 1}, 1},
        {"rects batch with them", {3, 3, 0, 3, 1, 3}, 1},
        {"blend change splits", {0, 0, 2, 2, 0}, 3},
        {"a large texture keeps its own", {0, 4, 4, 1, 4, 3}, 5},
    };
    for (const auto& c : cases) {
        renderer_->beginFrame(view());
        for (size_t i = 0; i < c.sequence.size(); ++i) {
            SpriteQuad q;
            q.rect = {static_cast<float>(i) * 8, 0, 8, 8};
            if (c.sequence[i] == 3) {
                fill(*renderer_, q.rect, kBlue);
                continue;
            }
            if (c.sequence[i] == 2) {
                q.blend = BlendFunc::additive();
            }
            renderer_->drawSprite(c.sequence[i] == 1 ? b : c.sequence[i] == 4 ? large : a, q);
        }
        renderer_->endFrame();
        EXPECT_EQ(renderer_->lastFrameStats().drawCalls, c.drawCalls) << c.name;
        EXPECT_EQ(renderer_->lastFrameStats().quads, static_cast<int>(c.sequence.size()));
    }
}

TEST_F(RenderTest, DesignViewScalesOntoThePixels) {
    // The whole 768 x 1024 design on 96 x 128 pixels: one pixel is eight points.
    renderer_->beginFrame({{0, 0, 768, 1024}, {render_testing::kWidth, render_testing::kHeight}});
    fill(*renderer_, {384, 0, 384, 512}, kRed);
    auto image = finish("design_view");
    EXPECT_COLOR_AT(image, 72, 32, (Rgb{255, 0, 0}));
    EXPECT_COLOR_AT(image, 24, 32, kBlack);
    EXPECT_COLOR_AT(image, 72, 96, kBlack);

    // A visible rect that starts away from the design origin shifts everything.
    renderer_->beginFrame({{96, 0, 576, 1024}, {render_testing::kWidth, render_testing::kHeight}});
    fill(*renderer_, {96, 0, 288, 1024}, kGreen);
    image = finish("design_view_cropped");
    EXPECT_COLOR_AT(image, 2, 64, (Rgb{0, 255, 0}));
    EXPECT_COLOR_AT(image, 46, 64, (Rgb{0, 255, 0}));
    EXPECT_COLOR_AT(image, 50, 64, kBlack);
}

TEST_F(RenderTest, FilePicturesLetTheirPixelsGoOnceUploadedAndAreReadAgainByTheNextRenderer) {
    testing_support::TempDir dir;
    const engine::Image red{1, 1, {255, 0, 0, 255}};
    ASSERT_TRUE(engine::writePng(dir.file("red.png"), red));
    const std::vector<std::string> searched = engine::FileUtils::searchPaths();
    engine::FileUtils::setSearchPaths({dir.path()});
    auto& cache = engine::TextureCache::shared();
    auto fromFile = cache.load("red.png");
    ASSERT_TRUE(fromFile);
    auto made = cache.add("made.png", red);  // no file to read it from again
    renderer_->setReleasesPixels(true);
    for (int frame = 0; frame < 2; ++frame) {
        renderer_->beginFrame(view());
        SpriteQuad q;
        q.rect = {0, 0, 48, 128};
        renderer_->drawSprite(fromFile, q);
        q.rect = {48, 0, 48, 128};
        renderer_->drawSprite(made, q);
        auto image = renderer_->readPixels();
        renderer_->endFrame();
        EXPECT_COLOR_AT(image, 24, 64, (Rgb{255, 0, 0}));
        EXPECT_COLOR_AT(image, 72, 64, (Rgb{255, 0, 0}));
    }
    EXPECT_EQ(fromFile->pixels(), nullptr);
    EXPECT_NE(made->pixels(), nullptr);
    EXPECT_TRUE(made->onSharedPage);

    renderer_ = engine::Renderer::create(*window_);
    EXPECT_EQ(cache.find("red.png"), nullptr);
    EXPECT_EQ(cache.find("made.png"), made);
    EXPECT_FALSE(made->onSharedPage);  // keeping it costs its bytes again
    auto again = cache.load("red.png");
    ASSERT_TRUE(again);
    renderer_->beginFrame(view());
    SpriteQuad q;
    q.rect = {0, 0, 96, 128};
    renderer_->drawSprite(again, q);
    auto image = renderer_->readPixels();
    renderer_->endFrame();
    EXPECT_COLOR_AT(image, 48, 64, (Rgb{255, 0, 0}));
    cache.clear();
    engine::FileUtils::setSearchPaths(searched);
}

TEST_F(RenderTest, TextureWithoutPixelsDrawsNothingAndSaysSoOnce) {
    testing_support::LogCapture log;
    auto texture = makeTexture("released", 1, 1, {kRed});
    texture->releasePixels();
    for (int frame = 0; frame < 3; ++frame) {
        renderer_->beginFrame(view());
        SpriteQuad q;
        q.rect = {0, 0, 96, 128};
        renderer_->drawSprite(texture, q);
        renderer_->drawSprite(nullptr, q);
        auto image = renderer_->readPixels();
        renderer_->endFrame();
        EXPECT_COLOR_AT(image, 48, 64, kBlack);
    }
    EXPECT_EQ(log.count("released"), 1);
}

TEST_F(RenderTest, TexturesUploadOnceAndFollowTheirOwners) {
    auto texture = makeTexture("once", 1, 1, {kRed});
    SpriteQuad q;
    q.rect = {0, 0, 8, 8};
    renderer_->beginFrame(view());
    renderer_->drawSprite(texture, q);
    renderer_->drawSprite(texture, q);
    renderer_->endFrame();
    EXPECT_EQ(renderer_->lastFrameStats().textureUploads, 1);
    EXPECT_TRUE(texture->gpuHandle.uploaded());
    renderer_->beginFrame(view());
    renderer_->drawSprite(texture, q);
    renderer_->endFrame();
    EXPECT_EQ(renderer_->lastFrameStats().textureUploads, 0);
    // A texture that outlives its renderer is uploaded again by the next one.
    renderer_.reset();
    EXPECT_FALSE(texture->gpuHandle.uploaded());
}

// A handle kept past its slot's next use names nothing: the picture holding it is uploaded
// afresh instead of being drawn with whatever lives in the slot now.
TEST_F(RenderTest, AStaleTextureHandleMissesTheSlotsNextUse) {
    SpriteQuad q;
    q.rect = {0, 0, 96, 128};
    auto drawn = [&](const std::shared_ptr<engine::Texture>& texture) {
        renderer_->beginFrame(view());
        renderer_->drawSprite(texture, q);
        auto image = renderer_->readPixels();
        renderer_->endFrame();
        return image;
    };
    auto first = makeTexture("first", 1, 1, {kRed});
    drawn(first);
    const engine::Texture::GpuHandle stale = first->gpuHandle;
    first.reset();  // its slot is freed as the next frame ends
    drawn(nullptr);
    auto second = makeTexture("second", 1, 1, {kGreen});
    drawn(second);
    ASSERT_EQ(second->gpuHandle.slot, stale.slot);
    EXPECT_NE(second->gpuHandle.generation, stale.generation);

    auto third = makeTexture("third", 1, 1, {kBlue});
    third->gpuHandle = stale;
    const auto image = drawn(third);
    EXPECT_EQ(renderer_->lastFrameStats().textureUploads, 1);
    EXPECT_COLOR_AT(image, 48, 64, (Rgb{0, 0, 255}));
}

TEST_F(RenderTest, ScreenshotIsAPngOfTheFrame) {
    testing_support::TempDir dir;
    renderer_->beginFrame(view());
    fill(*renderer_, {0, 0, 48, 128}, kRed);
    ASSERT_TRUE(engine::saveScreenshot(*renderer_, dir.file("shot.png")));
    renderer_->endFrame();
    auto decoded = engine::loadImageFile(dir.file("shot.png"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, render_testing::kWidth);
    EXPECT_EQ(decoded->height, render_testing::kHeight);
    EXPECT_COLOR_AT(*decoded, 10, 10, (Rgb{255, 0, 0}));
    EXPECT_COLOR_AT(*decoded, 80, 10, kBlack);
    EXPECT_EQ(decoded->rgba[3], 255);
}

// Every context profile in the fallback chain runs the same shaders and clipping.
class ProfileTest : public ::testing::TestWithParam<engine::GlProfile> {};

TEST_P(ProfileTest, DrawsClipsAndTargetsAlike) {
    engine::WindowOptions options;
    options.width = 32;
    options.height = 32;
    options.visible = false;
    options.vsync = false;
    options.profiles = {GetParam()};
    auto window = engine::Window::create(options);
    ASSERT_TRUE(window) << "no " << engine::profileName(GetParam()) << " context";
    EXPECT_EQ(window->profile(), GetParam());
    auto renderer = engine::Renderer::create(*window);
    ASSERT_TRUE(renderer);
    auto target = renderer->createTarget({32, 32});
    ASSERT_TRUE(target);
    const Rect all{0, 0, 32, 32};
    renderer->beginFrame({all, {32, 32}});
    renderer->beginTarget(*target, all);
    fill(*renderer, all, kGreen);
    renderer->endTarget();
    renderer->pushClip({0.0f, false});
    auto stencil = makeTexture("left", 2, 1, {kWhite, kClear});
    SpriteQuad s;
    s.rect = all;
    renderer->drawSprite(stencil, s);
    renderer->endClipStencil();
    renderer->drawTarget(*target, all, 1);
    renderer->popClip();
    auto image = renderer->readPixels();
    renderer->endFrame();
    EXPECT_COLOR_AT(image, 8, 16, (Rgb{0, 255, 0}));
    EXPECT_COLOR_AT(image, 24, 16, kBlack);
}

INSTANTIATE_TEST_SUITE_P(AllProfiles, ProfileTest,
                         ::testing::Values(engine::GlProfile::Gles2, engine::GlProfile::Gl21,
                                           engine::GlProfile::Gl33Core),
                         [](const auto& param) { return engine::profileName(param.param); });

}  // namespace

namespace {

// A picture known to be opaque is drawn with blending off at full opacity, and blended
// again once it fades.
TEST_F(RenderTest, OpaquePicturesAtFullOpacityAreDrawnWithoutBlending) {
    renderer_ = engine::Renderer::create(*window_, {2048, 0});  // pictures of their own
    ASSERT_TRUE(renderer_);
    engine::Image image{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255), true};
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = image.rgba[i + 2] = 0;  // green
    }
    auto picture = std::make_shared<engine::Texture>("claims_opaque", std::move(image));
    struct Case {
        const char* name;
        float opacity;
        Rgb shown;
    };
    const Case cases[] = {{"full opacity: replaces", 1, {0, 255, 0}},
                          {"faded: blended", 0.5f, {128, 127, 0}}};
    for (const Case& c : cases) {
        renderer_->beginFrame(view(), {255, 0, 0, 255});
        engine::SpriteQuad q;
        q.rect = {0, 0, 96, 128};
        q.opacity = c.opacity;
        renderer_->drawSprite(picture, q);
        auto shot = finish("opaque_picture");
        EXPECT_COLOR_AT(shot, 40, 40, c.shown) << c.name;
    }
}

}  // namespace

namespace {

// Opaque pictures of their own reach the driver without alpha and draw as before.
TEST_F(RenderTest, OpaquePicturesAreUploadedWithoutAlpha) {
    renderer_ = engine::Renderer::create(*window_, {2048, 0});  // pictures of their own
    ASSERT_TRUE(renderer_);
    engine::Image image{3, 2, {}, true};
    for (int i = 0; i < 6; ++i) {
        image.rgba.insert(image.rgba.end(), {static_cast<uint8_t>(40 * i), 200, 17, 255});
    }
    engine::Image translucent = image;
    translucent.opaque = false;
    auto opaque = std::make_shared<engine::Texture>("opaque", std::move(image));
    auto other = std::make_shared<engine::Texture>("translucent", std::move(translucent));
    renderer_->beginFrame(view(), {0, 0, 0, 255});
    engine::SpriteQuad q;
    q.rect = {0, 0, 96, 128};
    renderer_->drawSprite(opaque, q);
    EXPECT_EQ(renderer_->frameStats().uploadBytes, 3 * 2 * 3);
    renderer_->drawSprite(other, q);
    EXPECT_EQ(renderer_->frameStats().uploadBytes, 3 * 2 * 3 + 3 * 2 * 4);
    renderer_->endFrame();

    renderer_->beginFrame(view(), {0, 0, 0, 255});
    renderer_->drawSprite(opaque, q);
    auto shot = finish("opaque_rgb");
    // The picture's top-left pixel, stretched over the view's top-left sixth.
    EXPECT_COLOR_AT(shot, 5, 123, (Rgb{0, 200, 17}));
}

}  // namespace

namespace {

// Through a warp, an opaque picture that reaches past the view by more than the grid swings
// hides every pixel: the clear goes, and no pixel of the frame before shows through a crack.
// A tint that covers the view as well is one quad, as one colour looks the same distorted.
// A picture that the swing pulls in from the view's edges keeps the clear and its pieces.
TEST_F(RenderTest, AWarpedPictureOverTheViewsReachNeedsNoClearAndATintOverItCostsNoQuad) {
    renderer_ = engine::Renderer::create(*window_, {2048, 0});  // pictures of their own
    ASSERT_TRUE(renderer_);
    const float amplitude = 9;
    auto offset = [&](Vec2 p) { return Vec2{0, amplitude * std::sin(p.x / 11.0f)}; };
    const Rect area{-12, -12, 96 + 24, 128 + 24};
    struct Case {
        const char* name;
        float margin;  // how far the picture and the tint reach past the view, top and bottom
        bool covers;
    };
    const Case cases[] = {{"past the swing", 10, true}, {"within the swing", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int high = 128 + 2 * static_cast<int>(c.margin);
        engine::Image image{96, high, {}, true};
        for (int y = 0; y < high; ++y) {
            for (int x = 0; x < 96; ++x) {
                image.rgba.insert(image.rgba.end(), {static_cast<uint8_t>(x * 2), 0,
                                                     static_cast<uint8_t>(120 + y % 2 * 100), 255});
            }
        }
        auto picture = std::make_shared<engine::Texture>("warped", std::move(image));
        // The frame before, in a colour that nothing of the next one has.
        renderer_->beginFrame(view());
        fill(*renderer_, {0, 0, 96, 128}, {0, 255, 0, 255});
        renderer_->endFrame();

        int quads[2] = {};  // without and with the tint
        engine::Image shot;
        for (int tinted = 0; tinted < 2; ++tinted) {
            renderer_->beginFrame(view(), {0, 0, 0, 255});
            renderer_->beginWarp(area, 24, 32, offset);
            engine::SpriteQuad q;
            q.rect = {0, -c.margin, 96, static_cast<float>(high)};
            renderer_->drawSprite(picture, q);
            if (tinted) {
                engine::ColorQuad tint;
                tint.rect = q.rect;
                tint.color = {245, 51, 100, 100};
                renderer_->drawRect(tint);
            }
            renderer_->endWarp();
            quads[tinted] = renderer_->frameStats().quads;
            shot = finish("warp_cover");
        }
        int green = 0;
        int black = 0;
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 96; ++x) {
                const Rgb p = render_testing::colorAt(shot, x, y);
                green += p.g > 200;
                black += p.r == 0 && p.g == 0 && p.b == 0;
            }
        }
        EXPECT_EQ(green, 0);
        const int64_t screen = 96 * 128;
        if (c.covers) {
            // The tint rides in the picture's own pass.
            EXPECT_EQ(quads[1], quads[0]);
            EXPECT_EQ(black, 0);
            EXPECT_LT(renderer_->lastFrameStats().pixelsWritten, screen * 3 / 2);
        } else {
            EXPECT_EQ(quads[1], quads[0] * 2);
            EXPECT_GT(black, 0);  // the clear shows where the picture swings away
        }
    }
}

// A translucent colour over an opaque picture that fills the view is drawn in the picture's
// pass, looking as if it were blended over it; where the picture leaves anything showing, or
// is itself blended, the colour is a pass of its own.
TEST_F(RenderTest, ATintOverAPictureThatFillsTheViewIsFoldedIntoItsPass) {
    renderer_ = engine::Renderer::create(*window_, {2048, 0});  // pictures of their own
    ASSERT_TRUE(renderer_);
    auto picture = [](const char* name, uint8_t alpha) {
        engine::Image image{8, 8, {}, alpha == 255};
        for (int i = 0; i < 64; ++i) {
            image.rgba.insert(image.rgba.end(), {200, 100, 0, alpha});
        }
        return std::make_shared<engine::Texture>(name, std::move(image));
    };
    auto opaque = picture("fold_opaque", 255);
    auto seeThrough = picture("fold_see_through", 254);
    const Color4B tint{0, 0, 250, 100};
    const Color4B darken{0, 0, 0, 51};
    // 200 (1 - 100/255) = 121.6, 100 (1 - 100/255) = 60.8, 250 (100/255) = 98.0.
    const Rgb tinted{122, 61, 98};
    struct Case {
        const char* name;
        std::shared_ptr<engine::Texture> texture;
        Rect pictureRect;
        std::vector<Color4B> tints;
        bool folded;
        Rgb centre;
    };
    const Case cases[] = {
        {"over the whole view", opaque, {0, 0, 96, 128}, {tint}, true, tinted},
        {"two tints", opaque, {-4, -4, 104, 136}, {tint, darken}, true, {97, 49, 78}},
        {"picture short of the view", opaque, {0, 1, 96, 127}, {tint}, false, tinted},
        {"blended picture", seeThrough, {0, 0, 96, 128}, {tint}, false, tinted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer_->beginFrame(view(), {0, 0, 0, 255});
        SpriteQuad q;
        q.rect = c.pictureRect;
        renderer_->drawSprite(c.texture, q);
        const int before = renderer_->frameStats().quads;
        for (Color4B colour : c.tints) {
            fill(*renderer_, {-8, -8, 112, 144}, colour);
        }
        const int added = renderer_->frameStats().quads - before;
        // Drawn after the tints, the same picture is untouched by them.
        q.rect = {0, 0, 8, 8};
        renderer_->drawSprite(c.texture, q);
        auto shot = finish("fold_tint");
        EXPECT_EQ(added, c.folded ? 0 : static_cast<int>(c.tints.size()));
        EXPECT_COLOR_AT(shot, 48, 64, c.centre);
        EXPECT_COLOR_AT(shot, 4, 4, (Rgb{200, 100, 0}));
    }
}

// A picture of its own that is mostly transparent black is uploaded as the part that shows,
// and drawn as if whole: scaled, flipped, under every blend, as a sprite or a textured quad.
TEST_F(RenderTest, AMostlyTransparentPictureIsUploadedAndDrawnAsThePartThatShows) {
    renderer_ = engine::Renderer::create(*window_, {2048, 0});  // pictures of their own
    ASSERT_TRUE(renderer_);
    // 40 x 40: a red block at x 5..15, y 5..15 from the top left, a green one at x 20..30,
    // y 25..35, transparent black elsewhere.
    std::vector<Color4B> pixels(40 * 40, kClear);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (x >= 5 && x < 15 && y >= 5 && y < 15) {
                pixels[y * 40 + x] = kRed;
            } else if (x >= 20 && x < 30 && y >= 25 && y < 35) {
                pixels[y * 40 + x] = kGreen;
            }
        }
    }
    auto picture = makeTexture("mostly_clear", 40, 40, pixels);
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    struct Case {
        const char* name;
        bool flipX, flipY, texturedQuad;
        BlendFunc blend;
        Vec2 redAt, greenAt;
        Rgb redShown, greenShown;
    };
    // Drawn at twice its size over {0, 0, 80, 80}.
    const Case cases[] = {
        {"plain", false, false, false, BlendFunc::alpha(), {20, 60}, {50, 20}, red, green},
        {"flipped across", true, false, false, BlendFunc::alpha(), {60, 60}, {30, 20}, red, green},
        {"flipped up", false, true, false, BlendFunc::alpha(), {20, 20}, {50, 60}, red, green},
        {"additive",
         false,
         false,
         false,
         BlendFunc::additive(),
         {20, 60},
         {50, 20},
         {255, 0, 255},
         {0, 255, 255}},
        {"premultiplied",
         false,
         false,
         false,
         BlendFunc::premultiplied(),
         {20, 60},
         {50, 20},
         red,
         green},
        {"textured quad", false, false, true, BlendFunc::alpha(), {20, 60}, {50, 20}, red, green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer_->beginFrame(view(), kBlue);
        if (c.texturedQuad) {
            const Vec2 corners[4] = {{0, 0}, {80, 0}, {0, 80}, {80, 80}};
            const Vec2 uv[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
            renderer_->drawTexturedQuad(picture, corners, uv, kWhite, c.blend);
        } else {
            SpriteQuad q;
            q.rect = {0, 0, 80, 80};
            q.flipX = c.flipX;
            q.flipY = c.flipY;
            q.blend = c.blend;
            renderer_->drawSprite(picture, q);
        }
        const int64_t written = renderer_->frameStats().pixelsWritten;
        auto shot = finish("mostly_clear");
        EXPECT_COLOR_AT(shot, static_cast<int>(c.redAt.x), static_cast<int>(c.redAt.y), c.redShown);
        EXPECT_COLOR_AT(shot, static_cast<int>(c.greenAt.x), static_cast<int>(c.greenAt.y),
                        c.greenShown);
        // Around the blocks nothing but the clear shows, right up to their edges.
        for (Vec2 p : {Vec2{2, 2}, Vec2{78, 78}, Vec2{2, 78}, Vec2{78, 2}, Vec2{40, 40}}) {
            EXPECT_COLOR_AT(shot, static_cast<int>(p.x), static_cast<int>(p.y), blue);
        }
        if (!c.texturedQuad) {
            // The clear and the kept part (27 x 32 texels, 54 x 64 points) alone.
            EXPECT_EQ(written, 96 * 128 + 54 * 64);
        }
    }
    EXPECT_EQ(renderer_->lastFrameStats().textureUploads, 0);  // uploaded once

    // A source inside the transparent part draws nothing at all.
    renderer_->beginFrame(view(), kBlue);
    SpriteQuad corner;
    corner.rect = {0, 0, 10, 10};
    corner.source = {34, 0, 4, 4};
    renderer_->drawSprite(picture, corner);
    EXPECT_EQ(renderer_->frameStats().quads, 0);
    renderer_->endFrame();
}

TEST_F(RenderTest, AMostlyTransparentPictureUploadsOnlyThePartThatShows) {
    renderer_ = engine::Renderer::create(*window_, {2048, 0});
    ASSERT_TRUE(renderer_);
    std::vector<Color4B> pixels(40 * 40, kClear);
    pixels[10 * 40 + 10] = {255, 255, 255, 10};
    pixels[20 * 40 + 30] = kRed;
    auto sparse = makeTexture("sparse", 40, 40, pixels);
    pixels[0] = {0, 0, 0, 1};  // opposite corners no longer transparent black: kept whole
    pixels[40 * 40 - 1] = {1, 0, 0, 0};
    auto cornered = makeTexture("cornered", 40, 40, pixels);
    renderer_->beginFrame(view());
    SpriteQuad q;
    q.rect = {0, 0, 40, 40};
    renderer_->drawSprite(sparse, q);
    const int64_t sparseBytes = renderer_->frameStats().uploadBytes;
    renderer_->drawSprite(cornered, q);
    const int64_t corneredBytes = renderer_->frameStats().uploadBytes - sparseBytes;
    renderer_->endFrame();
    EXPECT_EQ(sparseBytes, (30 - 10 + 3) * (20 - 10 + 3) * 4);  // a ring of one texel round
    EXPECT_EQ(corneredBytes, 40 * 40 * 4);
}

// A picture that finds no room on the open atlas page takes the room of kept pictures nobody
// shows, rather than a page of its own that would split the frame's draw calls; pictures
// something still shows keep their room.
TEST_F(RenderTest, KeptPicturesNobodyShowsMakeRoomOnTheirPageOneAtATime) {
    for (const bool othersShown : {false, true}) {
        SCOPED_TRACE(othersShown ? "the others still shown" : "the others only kept");
        auto& cache = engine::TextureCache::shared();
        cache.clear();
        renderer_ = engine::Renderer::create(*window_, {256, 2});
        ASSERT_TRUE(renderer_);
        // 60 x 60 pictures take 64 x 64 of a 256 x 256 page with their frames.
        auto picture = [](Color4B colour) {
            return engine::Image{60, 60, [&] {
                                     std::vector<uint8_t> px;
                                     for (int i = 0; i < 60 * 60; ++i) {
                                         px.insert(px.end(), {colour.r, colour.g, colour.b, 200});
                                     }
                                     return px;
                                 }()};
        };
        auto shown = cache.add("shown_picture", picture(kRed));
        std::vector<std::shared_ptr<engine::Texture>> others;
        renderer_->beginFrame(view());
        SpriteQuad q;
        q.rect = {0, 0, 8, 8};
        renderer_->drawSprite(shown, q);
        for (int i = 0; i < 20; ++i) {  // more than the page holds: the rest go to a second
            auto other = cache.add("kept_" + std::to_string(i), picture(kGreen));
            renderer_->drawSprite(other, q);
            others.push_back(other);
        }
        renderer_->endFrame();
        if (!othersShown) {
            others.clear();  // only the cache holds them now
        }
        auto fresh = cache.add("fresh", picture(kBlue));
        renderer_->beginFrame(view());
        renderer_->drawSprite(shown, q);
        renderer_->drawSprite(fresh, q);
        renderer_->endFrame();
        // On the first page with the shown one, or (with no room to be had) on a page after.
        EXPECT_EQ(renderer_->lastFrameStats().drawCalls, othersShown ? 2 : 1);
        EXPECT_EQ(cache.find("kept_0") == nullptr, !othersShown);
        // The one kept longest makes room; the rest of the page stays as it was.
        EXPECT_NE(cache.find("kept_1"), nullptr);
        EXPECT_NE(cache.find("shown_picture"), nullptr);
        renderer_.reset();
        cache.clear();
    }
}

// A large picture makes its room where the kept pictures in its way cost least: on a page
// full of small kept ones, only those under it go, not every one kept longer than they.
TEST_F(RenderTest, ALargePictureMakesRoomOnlyWhereItGoes) {
    auto& cache = engine::TextureCache::shared();
    cache.clear();
    renderer_ = engine::Renderer::create(*window_, {256, 1});
    ASSERT_TRUE(renderer_);
    SpriteQuad q;
    q.rect = {0, 0, 8, 8};
    // 12 x 12 pictures take 16 x 16 with their frames: the page holds about 250.
    std::vector<std::string> onPage;
    {
        std::vector<std::shared_ptr<engine::Texture>> small;
        renderer_->beginFrame(view());
        for (int i = 0; i < 300; ++i) {
            small.push_back(
                cache.add("small_" + std::to_string(i),
                          engine::Image{12, 12, std::vector<uint8_t>(12 * 12 * 4, 200)}));
            renderer_->drawSprite(small.back(), q);
            if (small.back()->onSharedPage) {
                onPage.push_back(small.back()->name());
            }
        }
        renderer_->endFrame();
    }  // only the cache holds them now
    ASSERT_GT(onPage.size(), 200u);

    auto large = cache.add("large", engine::Image{60, 60, std::vector<uint8_t>(60 * 60 * 4, 200)});
    renderer_->beginFrame(view());
    renderer_->drawSprite(large, q);
    renderer_->endFrame();
    EXPECT_TRUE(large->onSharedPage);
    size_t gone = 0;
    for (const std::string& name : onPage) {
        gone += cache.find(name) == nullptr ? 1 : 0;
    }
    // 64 x 64 of the page are four by four small pictures, five by five when not aligned.
    EXPECT_GE(gone, 16u);
    EXPECT_LE(gone, 25u);
    renderer_.reset();
    cache.clear();
}

// With the first page full of pictures on screen, the kept ones on a later page make room
// before a picture is given a texture of its own (or a new page): kept, they cost nothing
// there, so they must not cost room either.
TEST_F(RenderTest, KeptPicturesOnALaterPageMakeRoomBeforeAPictureGoesAlone) {
    auto& cache = engine::TextureCache::shared();
    cache.clear();
    renderer_ = engine::Renderer::create(*window_, {256, 2});
    ASSERT_TRUE(renderer_);
    const engine::Image picture{60, 60, std::vector<uint8_t>(60 * 60 * 4, 200)};
    SpriteQuad q;
    q.rect = {0, 0, 8, 8};
    // 15 pictures fill a page beside its white corner: the first page holds shown ones, the
    // second five shown and ten kept; the rest of the kept ones go alone.
    std::vector<std::shared_ptr<engine::Texture>> shown;
    std::vector<std::shared_ptr<engine::Texture>> kept;
    renderer_->beginFrame(view());
    for (int i = 0; i < 20; ++i) {
        shown.push_back(cache.add("shown_" + std::to_string(i), picture));
        renderer_->drawSprite(shown.back(), q);
    }
    for (int i = 0; i < 15; ++i) {
        kept.push_back(cache.add("kept_" + std::to_string(i), picture));
        renderer_->drawSprite(kept.back(), q);
    }
    renderer_->endFrame();
    ASSERT_TRUE(kept[9]->onSharedPage);
    ASSERT_FALSE(kept[10]->onSharedPage);
    kept.clear();  // only the cache holds them now

    auto fresh = cache.add("fresh", picture);
    renderer_->beginFrame(view());
    renderer_->drawSprite(fresh, q);
    renderer_->endFrame();
    EXPECT_TRUE(fresh->onSharedPage);
    EXPECT_EQ(cache.find("kept_0"), nullptr);  // kept longest of those on the page
    EXPECT_NE(cache.find("kept_1"), nullptr);
    renderer_.reset();
    cache.clear();
}

}  // namespace
