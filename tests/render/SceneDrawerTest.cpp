#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/image/TextureCache.h"
#include "engine/particles/ParticleNode.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/CharMapLabel.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/GridNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/NineSliceSprite.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"
#include "engine/text/TextRenderer.h"
#include "tests/render/RenderFixture.h"

namespace {

using engine::Color4B;
using engine::Vec2;
using render_testing::kHeight;
using render_testing::kWidth;
using render_testing::RenderTest;
using render_testing::Rgb;

const Rgb kBlack{0, 0, 0};

// The scene tree drawn by the walker, on a 1:1 design of the test window's size.
class SceneDrawerTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        runner().setDesignResolution({kWidth, kHeight});
        runner().setFrameSize({kWidth, kHeight});
    }
    void TearDown() override {
        runner().endScenes();  // before the renderer goes
        RenderTest::TearDown();
    }
    static engine::SceneRunner& runner() { return engine::SceneRunner::shared(); }

    engine::Image draw(const std::string& name) {
        drawer_.drawFrame(*renderer_, runner(), {kWidth, kHeight});
        auto image = renderer_->readPixels();
        std::filesystem::create_directories(screensDir());  // a test run alone finds none
        EXPECT_TRUE(engine::saveScreenshot(*renderer_, screensDir() + "/" + name + ".png"));
        return image;
    }

    engine::SceneDrawer drawer_;
};

std::shared_ptr<engine::Scene> filledScene(Color4B color) {
    auto scene = engine::Scene::create();
    scene->addChild(engine::ColorLayer::create(color, {kWidth, kHeight}));
    return scene;
}

TEST_F(SceneDrawerTest, DrawsLayersSpritesLabelsAndClipsFromTheTree) {
    auto scene = filledScene({0, 0, 128, 255});
    auto sprite = engine::Sprite::createBlank({20, 20}, {255, 255, 0});
    sprite->setPosition({20, 20});  // anchored at its centre
    sprite->setOpacity(128);
    scene->addChild(sprite, 1);
    auto label =
        engine::Label::create("你好", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 26);
    label->setAnchor({0, 0});
    label->setPosition({40, 90});
    label->setColor({255, 0, 0});
    scene->addChild(label, 2);
    auto clip = engine::ClippingNode::create(engine::Sprite::createBlank({20, 20}));
    clip->setPosition({70, 30});
    auto inside = engine::ColorLayer::create({0, 255, 0, 255}, {kWidth, kHeight});
    inside->setPosition({-70, -30});
    clip->addChild(inside);
    scene->addChild(clip, 3);
    runner().runFirstScene(scene);
    runner().stepFrame();

    auto image = draw("scene_tree");
    EXPECT_COLOR_AT(image, 5, 120, (Rgb{0, 0, 128}));     // the layer
    EXPECT_COLOR_AT(image, 20, 20, (Rgb{128, 128, 64}));  // half-opaque yellow over it
    EXPECT_COLOR_AT(image, 70, 30, (Rgb{0, 255, 0}));     // inside the clip
    EXPECT_COLOR_AT(image, 70, 45, (Rgb{0, 0, 128}));     // just outside it
    int redInk = 0;
    for (int y = 90; y < 90 + static_cast<int>(label->contentSize().height); ++y) {
        for (int x = 40; x < 92; ++x) {
            redInk += render_testing::colorAt(image, x, y).r > 200;
        }
    }
    EXPECT_GT(redInk, 40);
    EXPECT_LE(renderer_->lastFrameStats().drawCalls, 6);
}

// A label's picture holds only the part of its text with ink (blank runs of spaces left out),
// and is drawn where that part lies in the text's box: the frame is the one the whole text's
// picture gives, turned and scaled too, for fewer pixels uploaded and written.
TEST_F(SceneDrawerTest, ALabelHoldsOnlyItsInkAndDrawsAsTheWholeTextWould) {
    const char* text = "\u3000好了\n\u3000\u3000\u3000\u3000\u3000";
    auto label = engine::Label::create(text, "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 26);
    ASSERT_NE(label->texture(), nullptr);
    const engine::Texture& picture = *label->texture();
    const engine::Size whole = picture.textPixels;
    EXPECT_LT(picture.pixelsWide() * 2, static_cast<int>(whole.width));
    EXPECT_LT(picture.pixelsHigh() * 3, static_cast<int>(whole.height) * 2);
    const engine::Rect& part = picture.textPart;
    EXPECT_GT(part.minX(), 20);                   // past the leading space
    EXPECT_LT(part.maxY(), whole.height * 0.6f);  // the blank line left out

    auto rendered = engine::TextRenderer::render(text, label->style());
    ASSERT_TRUE(rendered);
    auto reference = engine::Sprite::createWithTexture(
        engine::TextureCache::shared().add("whole text", std::move(rendered->image)));
    const engine::Size size = label->contentSize();
    struct Shown {
        std::shared_ptr<engine::Node> node;
        engine::Vec2 scale;
    };
    engine::Image frames[2];
    int64_t written[2] = {};
    const Shown shown[2] = {
        {label, {1.2f, 1.2f}},
        {reference, {1.2f * size.width / whole.width, 1.2f * size.height / whole.height}}};
    for (int i = 0; i < 2; ++i) {
        auto scene = filledScene({0, 0, 128, 255});
        shown[i].node->setAnchor({0, 0});
        shown[i].node->setPosition({0, 40});
        shown[i].node->setScale(shown[i].scale.x, shown[i].scale.y);
        shown[i].node->setRotation(10);
        shown[i].node->setColor({255, 200, 0});
        scene->addChild(shown[i].node);
        runner().runFirstScene(scene);
        runner().stepFrame();
        frames[i] = draw(i == 0 ? "label_ink" : "label_whole");
        written[i] = renderer_->lastFrameStats().pixelsWritten;
        runner().endScenes();
    }
    int ink = 0;
    int largest = 0;
    for (size_t i = 0; i < frames[0].rgba.size(); ++i) {
        largest = std::max(largest, std::abs(frames[0].rgba[i] - frames[1].rgba[i]));
        ink += i % 4 == 0 && frames[0].rgba[i] > 200;
    }
    EXPECT_GT(ink, 100);
    EXPECT_LE(largest, 1);
    EXPECT_LT(written[0], written[1]);
}

TEST_F(SceneDrawerTest, AnInvisibleVeilCostsNothingAndAnInvisibleStencilStillClips) {
    auto scene = filledScene({0, 0, 128, 255});
    auto veil = engine::ColorLayer::create({255, 255, 255, 255}, {kWidth, kHeight});
    veil->setOpacity(0);  // a fade waiting to start
    veil->addChild(engine::Sprite::createBlank({kWidth, kHeight}, {255, 0, 0}));
    scene->addChild(veil, 1);
    auto stencil = engine::Sprite::createBlank({20, 20});
    stencil->setOpacity(0);
    auto clip = engine::ClippingNode::create(stencil);
    clip->setPosition({70, 30});
    auto inside = engine::ColorLayer::create({0, 255, 0, 255}, {kWidth, kHeight});
    inside->setPosition({-70, -30});
    clip->addChild(inside);
    scene->addChild(clip, 2);
    runner().runFirstScene(scene);
    runner().stepFrame();

    auto image = draw("invisible_veil");
    EXPECT_COLOR_AT(image, 5, 120, (Rgb{0, 0, 128}));
    EXPECT_COLOR_AT(image, 70, 30, (Rgb{0, 255, 0}));  // inside the clip
    EXPECT_COLOR_AT(image, 70, 45, (Rgb{0, 0, 128}));  // outside it
    // The background, the stencil picture and the clipped layer: not the veil or its child.
    EXPECT_EQ(renderer_->lastFrameStats().quads, 3);
}

TEST_F(SceneDrawerTest, CrossFadeShowsBothScenesInProportion) {
    runner().runFirstScene(filledScene({255, 0, 0, 255}));
    runner().stepFrame();
    runner().replaceScene(filledScene({0, 0, 255, 255}), engine::SceneTransition::crossFade(1.0));
    runner().stepSeconds(0.5);
    auto frame = runner().composition();
    ASSERT_NE(frame.above, nullptr);
    ASSERT_GT(frame.aboveOpacity, 64);
    ASSERT_LT(frame.aboveOpacity, 192);
    auto image = draw("scene_cross_fade");
    const int old = frame.aboveOpacity;
    EXPECT_COLOR_AT(image, 48, 64, (Rgb{old, 0, 255 - old}));
}

TEST_F(SceneDrawerTest, FadeThroughBlackDarkensTheOldScene) {
    runner().runFirstScene(filledScene({255, 255, 255, 255}));
    runner().stepFrame();
    runner().replaceScene(filledScene({0, 0, 255, 255}),
                          engine::SceneTransition::fadeThroughBlack(1.0));
    runner().stepSeconds(0.25);
    auto frame = runner().composition();
    ASSERT_GT(frame.blackOpacity, 0);
    auto image = draw("scene_fade_black");
    const int lit = 255 - frame.blackOpacity;
    EXPECT_COLOR_AT(image, 48, 64, (Rgb{lit, lit, lit}));
}

TEST_F(SceneDrawerTest, GridNodeWavesItsChildrenByItsOwnOffsets) {
    auto scene = filledScene({0, 0, 0, 255});
    auto grid = engine::GridNode::create();
    auto band = engine::Sprite::createBlank({kWidth, 8}, {255, 255, 255});
    band->setAnchor({0, 0});
    band->setPosition({0, 60});
    grid->addChild(band);
    scene->addChild(grid);
    engine::WaveSettings wave;
    wave.gridColumns = 24;
    wave.gridRows = 32;
    wave.amplitude = 20;
    grid->startWave(wave, 5.0);
    runner().runFirstScene(scene);
    runner().stepFrame();
    grid->setEffectTime(0);

    auto image = draw("scene_wave");
    // At x = 48 the node's own wave lifts the band by its offset there.
    const float lift = grid->waveOffset({48, 64}).y;
    ASSERT_GT(lift, 8);
    EXPECT_COLOR_AT(image, 48, 64 + static_cast<int>(std::lround(lift)), (Rgb{255, 255, 255}));
    EXPECT_COLOR_AT(image, 48, 61, kBlack);
    // Where the offset is zero (x = 0) the band stays put.
    EXPECT_COLOR_AT(image, 1, 64, (Rgb{255, 255, 255}));

    grid->stopEffect();
    image = draw("scene_wave_stopped");
    EXPECT_COLOR_AT(image, 48, 64, (Rgb{255, 255, 255}));
}

// The wave drawn straight through the distorted grid looks as it did through an offscreen
// picture of the grid's children: a picture taller and wider than the view under a
// translucent tint, at a moment when the grid swings well clear of the view's edges.
TEST_F(SceneDrawerTest, TheWaveDrawnInOnePassMatchesTheWaveThroughAnOffscreenPicture) {
    engine::Image stripes{kWidth + 40, kHeight + 60, {}};
    for (int y = 0; y < stripes.height; ++y) {
        for (int x = 0; x < stripes.width; ++x) {
            const auto r = static_cast<uint8_t>(x * 255 / stripes.width);
            const auto g = static_cast<uint8_t>((y / 6) % 2 ? 220 : 40);
            const auto b = static_cast<uint8_t>((x / 5 + y / 7) % 3 * 100);
            stripes.rgba.insert(stripes.rgba.end(), {r, g, b, 255});
        }
    }
    auto picture = engine::TextureCache::shared().add("wave_stripes", std::move(stripes));
    struct Case {
        const char* name;
        bool vertical, horizontal;
        int mostQuads;
    };
    // Swinging up and down alone, a column of cells moves as one: a piece a column of the
    // grid (which reaches past the view), where sideways every cell is a piece.
    const Case cases[] = {{"up and down", true, false, 50}, {"sideways", false, true, 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = engine::Scene::create();
        auto grid = engine::GridNode::create();
        grid->setPosition({kWidth / 2.0f, kHeight / 2.0f});
        grid->addChild(engine::Sprite::createWithTexture(picture));
        auto tint = engine::ColorLayer::create({245, 51, 100, 100}, {kWidth, kHeight});
        tint->setPosition({-kWidth / 2.0f, -kHeight / 2.0f});
        grid->addChild(tint);
        scene->addChild(grid);
        engine::WaveSettings wave;
        wave.gridColumns = 25;
        wave.gridRows = 25;
        wave.amplitude = 30;
        wave.vertical = c.vertical;
        wave.horizontal = c.horizontal;
        grid->startWave(wave, 5.0);
        if (runner().runningScene() == nullptr) {
            runner().runFirstScene(scene);
        } else {
            runner().replaceScene(scene);
        }
        runner().stepFrame();
        grid->setEffectTime(0);  // the left side swings down and the right side up

        const engine::Image onePass = draw("wave_one_pass");
        EXPECT_EQ(renderer_->lastFrameStats().targets, 0);
        EXPECT_LE(renderer_->lastFrameStats().quads, c.mostQuads);

        // The same frame the old way: the children into a picture of the view and the wave's
        // reach past it, then the picture through the grid.
        const engine::Rect view{0, 0, kWidth, kHeight};
        const int reach = static_cast<int>(wave.amplitude);
        const engine::Rect area{-wave.amplitude, -wave.amplitude, kWidth + 2 * wave.amplitude,
                                kHeight + 2 * wave.amplitude};
        renderer_->beginFrame({view, {kWidth, kHeight}});
        auto target = renderer_->createTarget({kWidth + 2 * reach, kHeight + 2 * reach});
        ASSERT_NE(target, nullptr);
        const engine::AffineTransform world = grid->localTransform();
        renderer_->beginTarget(*target, area);
        for (const auto& child : grid->children()) {
            drawer_.drawNode(*renderer_, *child, world, 1);
        }
        renderer_->endTarget();
        const engine::AffineTransform toNode = world.inverted();
        auto offset = [&](Vec2 p) { return grid->waveOffset(toNode.apply(p)); };
        renderer_->drawTargetGrid(*target, area, wave.gridColumns, wave.gridRows, offset, 1);
        const engine::Image offscreen = renderer_->readPixels();
        renderer_->endFrame();
        // Asked once per grid line instead of per corner, the wave moves every corner alike.
        renderer_->beginFrame({view, {kWidth, kHeight}});
        renderer_->drawTargetGrid(*target, area, wave.gridColumns, wave.gridRows, offset, 1, true);
        EXPECT_EQ(renderer_->readPixels().rgba, offscreen.rgba);
        renderer_->endFrame();

        // The offscreen way filters the picture twice, so the sharp stripes soften a little.
        int differing = 0;
        int worst = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Rgb a = render_testing::colorAt(onePass, x, y);
                const Rgb b = render_testing::colorAt(offscreen, x, y);
                const int d =
                    std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                differing += d > 8;
                worst = std::max(worst, d);
            }
        }
        EXPECT_LE(differing, kWidth * kHeight / 100) << "worst difference " << worst;
    }
}

// Pixels nobody sees are not drawn: the clear goes when the first picture covers the view,
// and pictures under a later opaque one over the whole view are left out.
TEST_F(SceneDrawerTest, PicturesHiddenByALaterOpaqueOneOverTheViewAreNotDrawn) {
    const int64_t screen = int64_t{kWidth} * kHeight;
    struct Case {
        const char* name;
        uint8_t coverOpacity;
        int quads;
        int64_t pixels;
        Rgb atCorner;
    };
    const Case cases[] = {
        // Only the cover and the badge over it; no clear either.
        {"opaque cover", 255, 2, screen + 100, {0, 0, 255}},
        // Everything; the scene's own opaque layer still spares the clear.
        {"translucent cover", 128, 4, 3 * screen + 100, {0, 127, 128}},
    };
    for (const Case& c : cases) {
        auto scene = filledScene({255, 0, 0, 255});
        auto under = engine::Sprite::createBlank({kWidth, kHeight}, {0, 255, 0});
        under->setAnchor({0, 0});
        scene->addChild(under, 1);
        auto cover = engine::ColorLayer::create({0, 0, 255, 255}, {kWidth, kHeight});
        cover->setOpacity(c.coverOpacity);
        scene->addChild(cover, 2);
        auto badge = engine::Sprite::createBlank({10, 10}, {255, 255, 255});
        badge->setPosition({50, 50});
        scene->addChild(badge, 3);
        runner().endScenes();
        runner().runFirstScene(scene);
        runner().stepFrame();

        auto image = draw("hidden_pictures");
        EXPECT_EQ(renderer_->lastFrameStats().quads, c.quads) << c.name;
        EXPECT_EQ(renderer_->lastFrameStats().pixelsWritten, c.pixels) << c.name;
        EXPECT_COLOR_AT(image, 5, 5, c.atCorner) << c.name;
        EXPECT_COLOR_AT(image, 50, 50, (Rgb{255, 255, 255})) << c.name;
    }
}

// The held-back clear still happens when the first draw leaves pixels showing, when nothing
// is drawn at all, and before a clip masks colour writes off.
TEST_F(SceneDrawerTest, TheClearIsKeptWheneverSomethingCouldShowThrough) {
    const engine::FrameView whole{{0, 0, kWidth, kHeight}, {kWidth, kHeight}};
    // Nothing drawn.
    renderer_->beginFrame(whole, {0, 0, 200, 255});
    EXPECT_COLOR_AT(renderer_->readPixels(), 10, 10, (Rgb{0, 0, 200}));
    renderer_->endFrame();
    // An opaque rectangle short of the view by a point.
    renderer_->beginFrame(whole, {0, 0, 200, 255});
    engine::ColorQuad almost;
    almost.rect = {1, 0, kWidth - 1.0f, kHeight};
    almost.color = {0, 255, 0, 255};
    renderer_->drawRect(almost);
    EXPECT_COLOR_AT(renderer_->readPixels(), 0, 10, (Rgb{0, 0, 200}));
    renderer_->endFrame();
    // A clip first: the view-wide rectangle inside it covers only the stencil's part.
    renderer_->beginFrame(whole, {0, 0, 200, 255});
    renderer_->pushClip({});
    engine::ColorQuad stencil;
    stencil.rect = {0, 0, 10, 10};
    renderer_->drawRect(stencil);
    renderer_->endClipStencil();
    engine::ColorQuad all;
    all.rect = {0, 0, kWidth, kHeight};
    all.color = {0, 255, 0, 255};
    renderer_->drawRect(all);
    renderer_->popClip();
    const engine::Image clipped = renderer_->readPixels();
    renderer_->endFrame();
    EXPECT_COLOR_AT(clipped, 5, 5, (Rgb{0, 255, 0}));
    EXPECT_COLOR_AT(clipped, 50, 50, (Rgb{0, 0, 200}));
}

}  // namespace

namespace {

// A picture of one colour, registered under a name so that nodes can load it.
void addSolidPicture(const std::string& name, int w, int h, Color4B c) {
    engine::Image image{w, h, {}};
    for (int i = 0; i < w * h; ++i)
        image.rgba.insert(image.rgba.end(), {c.r, c.g, c.b, c.a});
    engine::TextureCache::shared().add(name, std::move(image));
}

}  // namespace

TEST_F(SceneDrawerTest, DrawsPicturesNineSlicesCharMapsBarsAndParticles) {
    addSolidPicture("red.png", 10, 10, {255, 0, 0, 255});
    addSolidPicture("frame.png", 30, 30, {0, 255, 0, 255});
    addSolidPicture("digits.png", 40, 8, {255, 255, 255, 255});
    addSolidPicture("bar.png", 40, 6, {0, 0, 255, 255});
    auto scene = filledScene({0, 0, 0, 255});

    auto picture = engine::Sprite::create("red.png");
    ASSERT_NE(picture, nullptr);
    picture->setPosition({10, 10});
    scene->addChild(picture, 1);

    auto nine = engine::NineSliceSprite::create("frame.png", {10, 10, 10, 10});
    ASSERT_NE(nine, nullptr);
    nine->setContentSize({60, 20});
    nine->setPosition({48, 30});
    scene->addChild(nine, 1);

    auto digits = engine::CharMapLabel::create("012", "digits.png", 4, 8, '0');
    ASSERT_NE(digits, nullptr);
    digits->setAnchor({0, 0});
    digits->setPosition({10, 60});
    scene->addChild(digits, 1);

    auto bar = engine::ProgressBar::create("bar.png");
    ASSERT_NE(bar, nullptr);
    bar->setType(engine::ProgressBarType::Bar);
    bar->setMidpoint({0, 1});
    bar->setChangeRate({1, 0});
    bar->setPercentage(50);
    bar->setAnchor({0, 0});
    bar->setPosition({40, 60});
    scene->addChild(bar, 1);

    engine::ParticleConfig burst;
    burst.capacity = 50;
    burst.rate = 600;
    burst.speed = 0;
    burst.speedSpread = 0;
    burst.life = 10;
    burst.startSize = 24;
    burst.end[3] = 1;  // stays opaque
    auto particles = engine::createParticleSystem(burst);
    particles->setPosition({48, 100});
    scene->addChild(particles, 1);

    runner().runFirstScene(scene);
    runner().stepFrame();
    runner().stepFrame();
    auto image = draw("node_kinds");
    EXPECT_COLOR_AT(image, 10, 10, (Rgb{255, 0, 0}));      // the picture
    EXPECT_COLOR_AT(image, 48, 30, (Rgb{0, 255, 0}));      // the stretched frame's middle
    EXPECT_COLOR_AT(image, 20, 30, (Rgb{0, 255, 0}));      // its left cap
    EXPECT_COLOR_AT(image, 5, 30, kBlack);                 // beyond its left edge
    EXPECT_COLOR_AT(image, 15, 64, (Rgb{255, 255, 255}));  // the second digit cell
    EXPECT_COLOR_AT(image, 25, 64, kBlack);                // past the three cells
    EXPECT_COLOR_AT(image, 50, 62, (Rgb{0, 0, 255}));      // the filled half of the bar
    EXPECT_COLOR_AT(image, 70, 62, kBlack);                // the empty half
    const Rgb dot = render_testing::colorAt(image, 48, 100);
    EXPECT_GT(dot.r, 100);  // the soft dots pile up at the emitter
    EXPECT_COLOR_AT(image, 48, 125, kBlack);
}

TEST_F(SceneDrawerTest, AWiderFrameShowsTheWholeDesignBetweenBarsWithOverlaysOnTop) {
    // A design half as wide as the frame: the frame is wider, so bars of 24 pixels each side.
    runner().setDesignResolution({kWidth / 2, kHeight});
    auto scene = engine::Scene::create();
    auto oversized = engine::ColorLayer::create({0, 0, 255, 255}, {200, 200});
    oversized->setPosition({-50, -50});  // runs past the design on every side
    scene->addChild(oversized);
    runner().runFirstScene(scene);
    auto sheet = engine::ColorLayer::create({0, 255, 0, 255}, {8, 8});
    sheet->setPosition({20, 60});
    runner().addOverlay(sheet, true);
    runner().stepFrame();

    auto image = draw("side_bars");
    EXPECT_COLOR_AT(image, 5, 64, kBlack);   // left bar, over the oversized layer
    EXPECT_COLOR_AT(image, 90, 64, kBlack);  // right bar
    EXPECT_COLOR_AT(image, 26, 10, (Rgb{0, 0, 255}));
    EXPECT_COLOR_AT(image, 69, 120, (Rgb{0, 0, 255}));
    EXPECT_COLOR_AT(image, 48, 64, (Rgb{0, 255, 0}));  // design (24, 64): the overlay
}
