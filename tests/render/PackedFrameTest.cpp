// Frames as texture packers store them (trimmed, turned 90 degrees clockwise) drawn through
// the scene drawer, against the same picture unpacked; and particle files in the editor form.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/base/FileUtils.h"
#include "engine/base/Plist.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/image/TextureCache.h"
#include "engine/particles/EmbeddedPicture.h"
#include "engine/particles/ParticleNode.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/NineSliceSprite.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"
#include "tests/render/RenderFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using engine::Image;
using engine::Value;
using engine::ValueMap;
using render_testing::colorAt;
using render_testing::kHeight;
using render_testing::kWidth;
using render_testing::Rgb;

// The picture: 24 x 18, its colour inside the box x 3..18, y 2..14 (from the top left) and
// transparent around it, so a packer trims 3 columns on the left, 5 on the right, 2 rows at
// the top and 3 at the bottom. Unrelated colours in every texel, some half transparent, so a
// texel taken from the wrong place or turned the wrong way shows.
constexpr int kW = 24, kH = 18;
constexpr int kBoxX = 3, kBoxY = 2, kBoxW = 16, kBoxH = 13;

Image picture() {
    Image image{kW, kH, std::vector<uint8_t>(kW * kH * 4, 0)};
    uint32_t seed = 7;
    for (int y = kBoxY; y < kBoxY + kBoxH; ++y) {
        for (int x = kBoxX; x < kBoxX + kBoxW; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * kW + x) * 4];
            p[0] = static_cast<uint8_t>(seed >> 24);
            p[1] = static_cast<uint8_t>(seed >> 16);
            p[2] = static_cast<uint8_t>(seed >> 8);
            p[3] = (x + y) % 5 == 0 ? 128 : 255;
        }
    }
    return image;
}

// Copies the part (x, y, w, h) of `from` into `to` at (tx, ty), turned clockwise if asked.
void place(const Image& from, int x, int y, int w, int h, Image& to, int tx, int ty, bool turn) {
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            // Turned clockwise, the picture's (col, row) is stored at (h - 1 - row, col).
            const int sx = turn ? tx + h - 1 - row : tx + col;
            const int sy = turn ? ty + col : ty + row;
            std::memcpy(&to.rgba[(static_cast<size_t>(sy) * to.width + sx) * 4],
                        &from.rgba[(static_cast<size_t>(y + row) * from.width + x + col) * 4], 4);
        }
    }
}

class PackedFrameTest : public render_testing::RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        runner().setDesignResolution({kWidth, kHeight});
        runner().setFrameSize({kWidth, kHeight});
        engine::TextureCache::shared().clear();
        engine::FileUtils::setSearchPaths({dir_.path()});

        // The packed texture, as a packer writes it (format 2): the picture whole, whole and
        // turned, trimmed, trimmed and turned.
        const Image p = picture();
        Image sheet{64, 64, std::vector<uint8_t>(64 * 64 * 4, 0)};
        place(p, 0, 0, kW, kH, sheet, 0, 0, false);
        place(p, 0, 0, kW, kH, sheet, 26, 0, true);
        place(p, kBoxX, kBoxY, kBoxW, kBoxH, sheet, 0, 26, false);
        place(p, kBoxX, kBoxY, kBoxW, kBoxH, sheet, 20, 26, true);
        ASSERT_TRUE(engine::writePng(dir_.file("sheet.png"), sheet));
        // The trimmed box's centre (11, 8.5) less the picture's (12, 9), y up.
        const char* offset = "{-1,0.5}";
        auto entry = [](const char* frame, bool rotated, const char* off, const char* colour) {
            return Value(ValueMap{{"frame", Value(frame)},
                                  {"offset", Value(off)},
                                  {"rotated", Value(rotated)},
                                  {"sourceColorRect", Value(colour)},
                                  {"sourceSize", Value("{24,18}")}});
        };
        ASSERT_TRUE(engine::Plist::writeDictionary(
            dir_.file("sheet.plist"),
            {{"frames",
              Value(ValueMap{
                  {"plain", entry("{{0,0},{24,18}}", false, "{0,0}", "{{0,0},{24,18}}")},
                  {"rotated", entry("{{26,0},{24,18}}", true, "{0,0}", "{{0,0},{24,18}}")},
                  {"trimmed", entry("{{0,26},{16,13}}", false, offset, "{{3,2},{16,13}}")},
                  {"both", entry("{{20,26},{16,13}}", true, offset, "{{3,2},{16,13}}")},
              })},
             {"metadata", Value(ValueMap{{"format", Value(2)},
                                         {"textureFileName", Value("sheet.png")},
                                         {"size", Value("{64,64}")}})}}));
        testing_support::LogCapture log;
        ASSERT_TRUE(frames_.addFramesFromAtlas("sheet.plist", ""));
        ASSERT_TRUE(log.lines().empty()) << log.lines()[0];
        // The same picture unpacked, a texture of its own.
        engine::TextureCache::shared().add("unpacked.png", p);
    }
    void TearDown() override {
        runner().endScenes();  // before the renderer goes
        engine::TextureCache::shared().clear();
        engine::FileUtils::setSearchPaths({});
        RenderTest::TearDown();
    }
    static engine::SceneRunner& runner() { return engine::SceneRunner::shared(); }

    std::shared_ptr<engine::Scene> grey() {
        auto scene = engine::Scene::create();
        scene->addChild(engine::ColorLayer::create({40, 40, 40, 255}, {kWidth, kHeight}));
        return scene;
    }
    Image draw(const std::shared_ptr<engine::Scene>& scene, const std::string& name) {
        runner().runFirstScene(scene);
        runner().stepFrame();
        drawer_.drawFrame(*renderer_, runner(), {kWidth, kHeight});
        Image image = renderer_->readPixels();
        std::filesystem::create_directories(screensDir());
        EXPECT_TRUE(engine::saveScreenshot(*renderer_, screensDir() + "/" + name + ".png"));
        return image;
    }
    // Pixels of the w x h block at (x, y) that differ from the block at (x + dx, y) by more
    // than `tolerance` in a channel.
    static int differing(const Image& image, int x, int y, int w, int h, int dx, int tolerance) {
        int n = 0;
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) {
                Rgb a = colorAt(image, i, j), b = colorAt(image, i + dx, j);
                n += std::abs(a.r - b.r) > tolerance || std::abs(a.g - b.g) > tolerance ||
                     std::abs(a.b - b.b) > tolerance;
            }
        }
        return n;
    }

    testing_support::TempDir dir_;
    engine::SpriteFrameCache frames_;
    engine::SceneDrawer drawer_;
};

std::shared_ptr<engine::Node> at(std::shared_ptr<engine::Node> node, float x, float y) {
    node->setAnchor({0, 0});
    node->setPosition({x, y});
    return node;
}

TEST_F(PackedFrameTest, TrimmedAndTurnedFramesDrawPixelForPixelAsThePictureUnpacked) {
    struct Flip {
        bool x, y;
    };
    for (const char* name : {"plain", "rotated", "trimmed", "both"}) {
        for (Flip flip : {Flip{false, false}, Flip{true, false}, Flip{false, true}, {true, true}}) {
            SCOPED_TRACE(std::string(name) + (flip.x ? " flipX" : "") + (flip.y ? " flipY" : ""));
            auto frame = frames_.find(name);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->contentSize(), engine::Size(kW, kH));
            auto packed = engine::Sprite::createWithFrame(frame);
            auto unpacked = engine::Sprite::create("unpacked.png");
            for (auto* s : {packed.get(), unpacked.get()}) {
                s->setFlipX(flip.x);
                s->setFlipY(flip.y);
            }
            auto scene = grey();
            scene->addChild(at(packed, 8, 60));
            scene->addChild(at(unpacked, 48, 60));
            Image image = draw(scene, std::string("packed_sprite_") + name + (flip.x ? "_x" : "") +
                                          (flip.y ? "_y" : ""));
            // The whole untrimmed box and a pixel around it: exact.
            EXPECT_EQ(differing(image, 7, 59, kW + 2, kH + 2, 40, 0), 0);
            // And it is the picture, not two blanks alike.
            EXPECT_NE(colorAt(image, 8 + kW / 2, 60 + kH / 2).r, 40);
        }
    }
}

TEST_F(PackedFrameTest, NineSlicesAndBarsOfPackedFramesMatchTheUnpackedPicture) {
    const engine::Rect centre{8, 6, 6, 5};  // in the untrimmed picture, from its top left
    for (const char* name : {"plain", "rotated", "trimmed", "both"}) {
        SCOPED_TRACE(name);
        auto scene = grey();
        auto packed = engine::NineSliceSprite::createWithFrame(frames_.find(name), centre);
        auto unpacked = engine::NineSliceSprite::create("unpacked.png", centre);
        ASSERT_TRUE(packed && unpacked);
        for (auto* n : {packed.get(), unpacked.get()}) {
            n->setContentSize({40, 33});
        }
        scene->addChild(at(packed, 2, 80));
        scene->addChild(at(unpacked, 50, 80));
        auto bar = engine::ProgressBar::create(engine::Sprite::createWithFrame(frames_.find(name)));
        auto reference = engine::ProgressBar::create(engine::Sprite::create("unpacked.png"));
        for (auto* b : {bar.get(), reference.get()}) {
            b->setType(engine::ProgressBarType::Bar);
            b->setMidpoint({0, 1});
            b->setChangeRate({1, 0});
            b->setPercentage(60);
        }
        scene->addChild(at(bar, 2, 20));
        scene->addChild(at(reference, 50, 20));
        Image image = draw(scene, std::string("packed_nine_slice_") + name);
        // Stretched cells sample between texels: as the renderer's own tests, within 3.
        EXPECT_EQ(differing(image, 1, 79, 42, 35, 48, 3), 0);
        EXPECT_EQ(differing(image, 1, 19, kW + 2, kH + 2, 48, 0), 0);
        // The bar shows 60 % of the picture: its right part stays background.
        EXPECT_PRED2(render_testing::nearColor, colorAt(image, 2 + kBoxX + kBoxW - 1, 20 + 8),
                     (Rgb{40, 40, 40}));
    }
}

TEST_F(PackedFrameTest, TurnedFramesOfOneTextureStayInOneDrawCall) {
    auto scene = engine::Scene::create();
    float x = 0;
    for (const char* name : {"plain", "rotated", "trimmed", "both"}) {
        auto sprite = engine::Sprite::createWithFrame(frames_.find(name));
        sprite->setFlipX(x > 30);
        scene->addChild(at(sprite, x, 0));
        auto nine = engine::NineSliceSprite::createWithFrame(frames_.find(name), {8, 6, 6, 5});
        nine->setContentSize({24, 30});
        scene->addChild(at(nine, x, 40));
        x += 24;
    }
    draw(scene, "packed_batch");
    // Four sprites and four nine-slices of nine cells, less the cells a trim leaves empty.
    EXPECT_EQ(renderer_->lastFrameStats().drawCalls, 1);
    EXPECT_GE(renderer_->lastFrameStats().quads, 4 + 4 * 9 - 2 * 4);
}

// ---------------------------------------------------------------------------------------------
// Particle files in the particle-editor form.

std::string solidPng(int side, engine::Color4B c) {
    Image image{side, side, {}};
    for (int i = 0; i < side * side; ++i) {
        image.rgba.insert(image.rgba.end(), {c.r, c.g, c.b, c.a});
    }
    return engine::encodePng(image).value_or("");
}

// An editor's file: every colour white and opaque, no motion unless the case adds it.
ValueMap editorFile() {
    ValueMap d;
    for (const char* channel : {"Red", "Green", "Blue", "Alpha"}) {
        d[std::string("startColor") + channel] = Value(1.0);
        d[std::string("finishColor") + channel] = Value(1.0);
        d[std::string("startColorVariance") + channel] = Value(0.0);
        d[std::string("finishColorVariance") + channel] = Value(0.0);
    }
    d["maxParticles"] = Value(600);  // 60 a second over the 10 s lifespan
    d["duration"] = Value(-1.0);
    d["particleLifespan"] = Value(10.0);
    d["particleLifespanVariance"] = Value(0.0);
    d["speed"] = Value(0.0);
    d["speedVariance"] = Value(0.0);
    d["startParticleSize"] = Value(6.0);
    d["finishParticleSize"] = Value(-1.0);
    d["blendFuncSource"] = Value(770);
    d["blendFuncDestination"] = Value(771);
    return d;
}

TEST_F(PackedFrameTest, BothEmitterTypesAndAnEmbeddedPictureShow) {
    testing_support::ScopedRandom random;
    // Gravity: born at rest in a 20 x 4 strip around the emitter, falling slowly; the
    // picture is red and travels inside the file (zlib), the named file is absent.
    ValueMap gravity = editorFile();
    gravity["emitterType"] = Value(0);
    gravity["sourcePositionx"] = Value(24.0);
    gravity["sourcePositiony"] = Value(100.0);
    gravity["sourcePositionVariancex"] = Value(10.0);
    gravity["sourcePositionVariancey"] = Value(2.0);
    gravity["gravityy"] = Value(-4.0);
    gravity["textureFileName"] = Value("red_dot.png");
    gravity["textureImageData"] = Value(engine::encodeEmbeddedPicture(
        solidPng(8, {255, 0, 0, 255}), engine::EmbeddedCompression::Zlib));
    // Radial: a ring of radius 20 round (60, 40) turning at 90 degrees a second; a green
    // picture inside the file (gzip).
    ValueMap radial = editorFile();
    radial["emitterType"] = Value(1);
    radial["sourcePositionx"] = Value(60.0);
    radial["sourcePositiony"] = Value(40.0);
    radial["maxRadius"] = Value(20.0);
    radial["minRadius"] = Value(20.0);
    radial["angle"] = Value(0.0);
    radial["angleVariance"] = Value(180.0);
    radial["rotatePerSecond"] = Value(90.0);
    radial["textureFileName"] = Value("green_dot.png");
    radial["textureImageData"] = Value(engine::encodeEmbeddedPicture(
        solidPng(8, {0, 255, 0, 255}), engine::EmbeddedCompression::Gzip));
    ASSERT_TRUE(engine::Plist::writeDictionary(dir_.file("gravity.plist"), gravity));
    ASSERT_TRUE(engine::Plist::writeDictionary(dir_.file("radial.plist"), radial));

    testing_support::LogCapture log;
    auto falling = engine::createParticleSystem(std::string("gravity.plist"));
    auto ring = engine::createParticleSystem(std::string("radial.plist"));
    ASSERT_TRUE(falling && ring);
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
    auto scene = engine::Scene::create();
    scene->addChild(engine::ColorLayer::create({0, 0, 0, 255}, {kWidth, kHeight}));
    scene->addChild(falling);
    scene->addChild(ring);
    runner().runFirstScene(scene);
    for (int i = 0; i < 90; ++i) {
        runner().stepFrame();
    }
    Image image = draw(scene, "particles_editor_form");

    // Red pixels gather in the strip below the emitter, none far from it.
    int red = 0, strayRed = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgb c = colorAt(image, x, y);
            const bool isRed = c.r > 200 && c.g < 60;
            (std::abs(x - 24) <= 14 && y >= 86 && y <= 106 ? red : strayRed) += isRed;
        }
    }
    EXPECT_GT(red, 100);
    EXPECT_EQ(strayRed, 0);
    // Green lies on the ring, not at its centre nor far outside it.
    int onRing = 0, offRing = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgb c = colorAt(image, x, y);
            if (c.g > 200 && c.r < 60) {
                const float d = std::hypot(x + 0.5f - 60, y + 0.5f - 40);
                (std::fabs(d - 20) <= 5 ? onRing : offRing) += 1;
            }
        }
    }
    EXPECT_GT(onRing, 200);
    EXPECT_EQ(offRing, 0);
    EXPECT_PRED2(render_testing::nearColor, colorAt(image, 60, 40), (Rgb{0, 0, 0}));
}

}  // namespace
