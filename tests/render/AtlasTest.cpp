#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/RectPacker.h"
#include "engine/render/TextureAtlas.h"
#include "tests/render/RenderFixture.h"

namespace {

using engine::Color4B;
using engine::PixelRect;
using engine::SpriteQuad;
using engine::TextureAtlas;
using engine::Vec2;
using render_testing::makeTexture;
using render_testing::RenderTest;
using render_testing::Rgb;
using render_testing::translation;

bool overlap(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// Pictures of unrelated colours in every texel (alpha too), so that any texel read from a
// neighbour on the page, or any shift by a fraction of a texel, changes what is drawn.
std::shared_ptr<engine::Texture> noise(const std::string& name, int w, int h, uint32_t seed) {
    std::vector<Color4B> pixels;
    for (int i = 0; i < w * h; ++i) {
        seed = seed * 1664525u + 1013904223u;
        pixels.push_back({static_cast<uint8_t>(seed >> 24), static_cast<uint8_t>(seed >> 16),
                          static_cast<uint8_t>(seed >> 8),
                          static_cast<uint8_t>(i % 3 == 0 ? 255 : 96 + (seed >> 4) % 160)});
    }
    return makeTexture(name, w, h, pixels);
}

std::shared_ptr<engine::Texture> solid(const std::string& name, int side, Color4B color) {
    return makeTexture(name, side, side, std::vector<Color4B>(side * side, color));
}

TEST(RectPacker, PlacesWithoutOverlapAndReusesFreedSpace) {
    engine::RectPacker packer(128);
    std::vector<PixelRect> placed;
    uint32_t seed = 99;
    auto nextSide = [&] {
        seed = seed * 1664525u + 1013904223u;
        return 3 + static_cast<int>((seed >> 16) % 29);
    };
    auto insertUntilFull = [&] {
        for (int misses = 0; misses < 20;) {
            auto r = packer.insert(nextSide(), nextSide());
            if (!r) {
                ++misses;
                continue;
            }
            EXPECT_TRUE(r->x >= 0 && r->y >= 0 && r->x + r->width <= 128 &&
                        r->y + r->height <= 128);
            for (const auto& other : placed) {
                ASSERT_FALSE(overlap(*r, other)) << r->x << "," << r->y;
            }
            placed.push_back(*r);
        }
    };
    insertUntilFull();
    int area = 0;
    for (const auto& r : placed) {
        area += r.width * r.height;
    }
    EXPECT_GT(area, 128 * 128 * 6 / 10) << "the packing wastes too much of the square";

    // Every other rectangle freed: new ones go into the holes, still without overlap.
    std::vector<PixelRect> kept;
    for (size_t i = 0; i < placed.size(); ++i) {
        if (i % 2 == 0) {
            kept.push_back(placed[i]);
        } else {
            packer.release(placed[i]);
        }
    }
    const PixelRect freed = placed[1];
    placed = kept;
    auto again = packer.insert(freed.width, freed.height);
    ASSERT_TRUE(again);
    placed.push_back(*again);
    insertUntilFull();

    packer.reset();
    EXPECT_EQ(packer.insert(128, 128), (PixelRect{0, 0, 128, 128}));
    EXPECT_FALSE(packer.insert(1, 1));
}

// Small pictures that come and go leave the page whole again: freed space joins its
// neighbours, whatever the order it was freed in.
TEST(RectPacker, FreedSpaceJoinsUpSoALargeRectangleFitsAgain) {
    engine::RectPacker packer(128);
    std::vector<PixelRect> tiles;
    for (int i = 0; i < 64; ++i) {
        auto tile = packer.insert(16, 16);
        ASSERT_TRUE(tile);
        tiles.push_back(*tile);
    }
    EXPECT_FALSE(packer.insert(1, 1));
    const PixelRect kept{0, 0, 16, 16};
    uint32_t seed = 5;
    for (size_t left = tiles.size(); left > 0; --left) {
        seed = seed * 1664525u + 1013904223u;
        const size_t pick = (seed >> 8) % left;
        const PixelRect tile = tiles[pick];
        tiles.erase(tiles.begin() + static_cast<std::ptrdiff_t>(pick));
        if (!(tile == kept)) {
            packer.release(tile);
        }
    }
    EXPECT_EQ(packer.insert(128, 112), (PixelRect{0, 16, 128, 112}));
}

// Small pages (64 px: 16 x 16 pictures and smaller are accepted) so that they fill quickly.
TEST_F(RenderTest, AtlasOpensPagesUpToItsCapAndReusesEmptiedOnes) {
    TextureAtlas atlas(std::make_shared<const engine::GlFunctions>(window_->gl()), {64, 2});
    ASSERT_TRUE(atlas.enabled());
    EXPECT_TRUE(atlas.accepts(16, 16));
    EXPECT_FALSE(atlas.accepts(17, 16));  // more than a sixteenth of the page
    EXPECT_FALSE(atlas.accepts(30, 2));   // more than half a page across, padding included

    const engine::Image picture = *solid("tile", 16, {9, 9, 9, 255})->pixels();
    std::vector<TextureAtlas::Placement> placed;
    while (placed.size() < 100) {
        auto p = atlas.add(picture);
        if (!p) {
            break;
        }
        placed.push_back(*p);
    }
    ASSERT_GE(placed.size(), 4u);
    ASSERT_LT(placed.size(), 100u) << "two pages of 64 px cannot hold that many";
    EXPECT_EQ(atlas.pageCount(), 2);
    EXPECT_EQ(placed.front().page, 0);
    EXPECT_EQ(placed.back().page, 1);  // the first page filled, the second opened
    EXPECT_NE(atlas.pageTexture(0), atlas.pageTexture(1));
    for (const auto& p : placed) {
        // Neither the corner's white texel nor the padding is handed out.
        EXPECT_TRUE(p.rect.x >= TextureAtlas::kPadding && p.rect.y >= TextureAtlas::kPadding);
        EXPECT_TRUE(p.rect.x + 16 + TextureAtlas::kPadding <= 64 &&
                    p.rect.y + 16 + TextureAtlas::kPadding <= 64);
        const int pad = TextureAtlas::kPadding;
        EXPECT_FALSE(overlap({p.rect.x - pad, p.rect.y - pad, 16 + 2 * pad, 16 + 2 * pad},
                             {0, 0, 1 + 2 * pad, 1 + 2 * pad}));
    }

    // A freed spot takes the next picture of its size while the page still holds others.
    std::vector<TextureAtlas::Placement> firstPage;
    std::copy_if(placed.begin(), placed.end(), std::back_inserter(firstPage),
                 [](const auto& p) { return p.page == 0; });
    ASSERT_GE(firstPage.size(), 2u);
    atlas.remove(firstPage.back());
    auto refill = atlas.add(picture);
    ASSERT_TRUE(refill);
    EXPECT_EQ(refill->page, 0);
    EXPECT_EQ(refill->rect, firstPage.back().rect);
    firstPage.back() = *refill;

    // Once none of its pictures is left, the page starts over from its first spot.
    for (const auto& p : firstPage) {
        atlas.remove(p);
    }
    auto fresh = atlas.add(picture);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->page, 0);
    EXPECT_EQ(fresh->rect, firstPage.front().rect);
    EXPECT_EQ(atlas.pageCount(), 2);
}

// One scene drawn with the atlas and with a texture per picture. Every way of reading a
// texture is there: magnified and minified with linear filtering right up to the picture's
// edges, turned, flipped frames, nine-slice edges, free texture coordinates and rects between.
engine::Image drawEveryKindOfQuad(engine::Renderer& r, const engine::FrameView& view,
                                  const std::vector<std::shared_ptr<engine::Texture>>& t) {
    r.beginFrame(view, {90, 100, 110, 255});
    SpriteQuad big;  // 6 x 5 texels over 41.3 x 37.9 points: every texel and edge blends
    big.rect = {0, 0, 41.3f, 37.9f};
    big.transform = translation(1.5f, 1.25f);
    r.drawSprite(t[0], big);
    SpriteQuad small;  // 7 x 4 texels on 5 x 3 points
    small.rect = {0, 0, 5, 3};
    small.transform = translation(50, 2);
    r.drawSprite(t[1], small);
    SpriteQuad turned;
    turned.rect = {-15, -10, 30, 20};
    turned.transform = {0.866f, 0.5f, -0.5f, 0.866f, 70, 20};
    turned.tint = {200, 255, 120};
    turned.opacity = 0.8f;
    r.drawSprite(t[1], turned);
    engine::ColorQuad rect;
    rect.rect = {44, 44, 10, 10};
    rect.color = {255, 0, 128, 200};
    r.drawRect(rect);
    for (int flips = 0; flips < 4; ++flips) {
        SpriteQuad frame;  // a frame at the picture's corner, flipped each way
        frame.rect = {0, 0, 22, 19};
        frame.source = {0, 2, 3, 3};
        frame.flipX = (flips & 1) != 0;
        frame.flipY = (flips & 2) != 0;
        frame.transform = translation(1 + 24.0f * flips, 45 + 0.5f * flips);
        r.drawSprite(t[2], frame);
    }
    engine::NineSliceQuad nine;
    nine.size = {57, 31};
    nine.centre = {3, 3, 4, 5};
    nine.transform = translation(2.5f, 68);
    r.drawNineSlice(t[3], nine);
    const Vec2 corners[4] = {{62, 70}, {95, 75}, {58, 100}, {90, 106}};
    const Vec2 uv[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    r.drawTexturedQuad(t[4], corners, uv, {255, 255, 255, 230}, engine::BlendFunc::additive());
    SpriteQuad strip;  // a whole picture one texel high, stretched
    strip.rect = {0, 0, 90, 14};
    strip.transform = translation(3, 108);
    r.drawSprite(t[5], strip);
    engine::Image image = r.readPixels();
    r.endFrame();
    return image;
}

TEST_F(RenderTest, AtlasDrawsTheSamePixelsAsTexturesOfTheirOwn) {
    const std::vector<std::shared_ptr<engine::Texture>> textures = {
        noise("a", 6, 5, 1),  noise("b", 7, 4, 2), noise("c", 5, 5, 3),
        noise("d", 12, 9, 4), noise("e", 8, 8, 5), noise("f", 9, 1, 6)};
    // First drawn while the frame's commands go nowhere: the pictures still reach the pages.
    renderer_->setSubmitting(false);
    drawEveryKindOfQuad(*renderer_, view(), textures);
    EXPECT_EQ(renderer_->lastFrameStats().textureUploads, 6);
    renderer_->setSubmitting(true);
    const engine::Image atlas = drawEveryKindOfQuad(*renderer_, view(), textures);
    EXPECT_EQ(renderer_->lastFrameStats().textureUploads, 0);
    EXPECT_EQ(renderer_->lastFrameStats().drawCalls, 3);  // the additive quad splits the run

    renderer_ = engine::Renderer::create(*window_, {2048, 0});
    ASSERT_TRUE(renderer_);
    const engine::Image alone = drawEveryKindOfQuad(*renderer_, view(), textures);
    EXPECT_EQ(renderer_->lastFrameStats().drawCalls, 7);

    ASSERT_EQ(atlas.rgba.size(), alone.rgba.size());
    int worst = 0;
    int differing = 0;
    for (size_t i = 0; i < atlas.rgba.size(); ++i) {
        const int d = std::abs(atlas.rgba[i] - alone.rgba[i]);
        worst = std::max(worst, d);
        differing += d > 0;
    }
    EXPECT_LE(worst, 1) << differing << " channels differ";
    std::filesystem::create_directories(screensDir());
    EXPECT_TRUE(engine::writePng(screensDir() + "/atlas_every_kind_of_quad.png", atlas));
}

TEST_F(RenderTest, TexturesPastTheLastPageStandAloneAndEmptiedPagesAreReused) {
    renderer_ = engine::Renderer::create(*window_, {64, 1});
    ASSERT_TRUE(renderer_);
    // Twelve 16 x 16 pictures, more than one 64 px page holds, each with a rect after it.
    auto drawTiles = [&](const std::vector<std::shared_ptr<engine::Texture>>& tiles) {
        renderer_->beginFrame(view());
        for (size_t i = 0; i < tiles.size(); ++i) {
            SpriteQuad q;
            q.rect = {0, 0, 16, 16};
            q.transform =
                translation(static_cast<float>(i % 4) * 24, static_cast<float>(i / 4) * 24);
            renderer_->drawSprite(tiles[i], q);
            engine::ColorQuad mark;
            mark.rect = {static_cast<float>(i % 4) * 24, 100, 4, 4};
            renderer_->drawRect(mark);
        }
        engine::Image image = renderer_->readPixels();
        renderer_->endFrame();
        for (size_t i = 0; i < tiles.size(); ++i) {
            const Color4B c =
                Color4B{static_cast<uint8_t>(20 * i), 200, static_cast<uint8_t>(255 - 20 * i), 255};
            EXPECT_COLOR_AT(image, static_cast<int>(i % 4) * 24 + 8,
                            static_cast<int>(i / 4) * 24 + 8, (Rgb{c.r, c.g, c.b}))
                << "tile " << i;
        }
        return renderer_->lastFrameStats().drawCalls;
    };
    auto makeTiles = [](const char* name) {
        std::vector<std::shared_ptr<engine::Texture>> tiles;
        for (int i = 0; i < 12; ++i) {
            tiles.push_back(solid(
                name + std::to_string(i), 16,
                {static_cast<uint8_t>(20 * i), 200, static_cast<uint8_t>(255 - 20 * i), 255}));
        }
        return tiles;
    };
    auto first = makeTiles("first");
    const int firstCalls = drawTiles(first);
    // The tiles on the page and their rects share a draw call; each one past it needs two.
    EXPECT_GT(firstCalls, 1);
    EXPECT_LT(firstCalls, 24);
    first.clear();
    renderer_->beginFrame(view());
    renderer_->endFrame();  // the dead tiles are swept
    EXPECT_EQ(drawTiles(makeTiles("second")), firstCalls) << "the emptied page was not reused";
}

}  // namespace
