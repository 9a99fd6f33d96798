// The shared atlas read back through the runtime's own loader with the build's key.

#include <gtest/gtest.h>

#include <cstring>

#include "bridge/BuildSettings.h"
#include "engine/base/FileUtils.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/image/TextureCache.h"
#include "tests/assets/AssetsFixture.h"
#include "tests/support/TestSupport.h"
#include "tools/assetpack/Canvas.h"
#include "tools/assetpack/PictureArt.h"

using assetpack::AssetKind;
using assets_test::manifest;

namespace {

// The frame and texture caches are shared by the whole process. They are emptied before and after
// each test, so a frame loaded elsewhere cannot satisfy a lookup here, and the earlier search
// paths are put back.
class SharedAtlas : public ::testing::Test {
  protected:
    void SetUp() override {
        previousPaths_ = engine::FileUtils::searchPaths();
        engine::FileUtils::setSearchPaths({SORVEL_ASSET_DIR});
        engine::SpriteFrameCache::shared().clear();
        engine::TextureCache::shared().clear();
    }
    void TearDown() override {
        engine::SpriteFrameCache::shared().clear();
        engine::TextureCache::shared().clear();
        engine::FileUtils::setSearchPaths(previousPaths_);
    }
    std::vector<std::string> previousPaths_;
};

// Returns a copy of the build's key, so a test can alter its own without touching the settings.
engine::AtlasKey buildKey() {
    engine::AtlasKey key;
    for (int i = 0; i < 4; ++i) {
        key.parts[i] = BuildSettings::kAtlasKeyParts[i];
    }
    return key;
}

}  // namespace

// The frame's picture rebuilt upright and untrimmed from the texture, as a sprite shows it.
engine::Image unpack(const engine::SpriteFrame& frame) {
    // Requires a texture that still has its pixels in memory; the caller asserts this before it
    // unpacks.
    const engine::Image& texture = *frame.texture->pixels();
    const engine::Size whole = frame.contentSize();
    const engine::Size trimmed = frame.trimmedSize();
    engine::Image out{static_cast<int>(whole.width), static_cast<int>(whole.height), {}};
    // Starts fully transparent, so the margins that were trimmed away read as alpha 0.
    out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    // Runs over the trimmed picture in its upright orientation. A turned frame covers
    // trimmed.height columns and trimmed.width rows in the texture.
    for (int y = 0; y < static_cast<int>(trimmed.height); ++y) {
        for (int x = 0; x < static_cast<int>(trimmed.width); ++x) {
            // Stored turned clockwise: the picture's (x, y) is stored at (h - 1 - y, x).
            const int sx = static_cast<int>(frame.rect.origin.x) +
                           (frame.rotated ? static_cast<int>(trimmed.height) - 1 - y : x);
            // With a 30 by 10 picture stored turned at (100, 200), pixel (4, 2) is read from x =
            // 100 + 10 - 1 - 2 = 107 and y = 200 + 4 = 204. Stored upright it would be at (104,
            // 202).
            const int sy = static_cast<int>(frame.rect.origin.y) + (frame.rotated ? x : y);
            // Moves the pixel to its place in the untrimmed picture: with a trim origin of (5, 3),
            // the first stored pixel lands at (5, 3).
            const int dx = static_cast<int>(frame.trimOrigin.x) + x;
            const int dy = static_cast<int>(frame.trimOrigin.y) + y;
            std::memcpy(&out.rgba[(static_cast<size_t>(dy) * out.width + dx) * 4],
                        &texture.rgba[(static_cast<size_t>(sy) * texture.width + sx) * 4], 4);
        }
    }
    return out;
}

TEST_F(SharedAtlas, EveryFrameUnpacksToItsPicturePixelForPixel) {
    auto& cache = engine::SpriteFrameCache::shared();
    // The key has to be in place before the atlas is loaded, because the load itself fails with a
    // wrong one.
    cache.setAtlasKey(buildKey());
    testing_support::LogCapture log;
    ASSERT_TRUE(cache.addFramesFromAtlas("base0.plist", "base0.pvr.ccz"));
    // A load can succeed and still log a complaint, so silence is checked separately. The message
    // is evaluated only on failure, when a first line exists.
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
    auto frames = manifest().ofKind(AssetKind::Frame);
    ASSERT_FALSE(frames.empty());
    // Together with the lookup of each entry below, equal counts mean that the atlas holds no
    // frame the manifest does not list.
    EXPECT_EQ(cache.frameCount(), frames.size());

    assetpack::TextPainter text(SORVEL_FONT_SOURCE);
    ASSERT_TRUE(text.ok());
    assetpack::PictureArt art(text);
    int trimmed = 0, rotated = 0, both = 0;
    for (const auto* entry : frames) {
        SCOPED_TRACE(entry->path);
        auto frame = cache.find(entry->path);
        ASSERT_TRUE(frame) << "frame not in the atlas";
        ASSERT_TRUE(frame->texture->pixels());
        EXPECT_EQ(frame->contentSize(), engine::Size(static_cast<float>(entry->width),
                                                     static_cast<float>(entry->height)));
        const bool isTrimmed = frame->trimmedSize() != frame->contentSize();
        // The flags add as 0 or 1, which counts the frames of each kind for the checks after the
        // loop.
        trimmed += isTrimmed;
        rotated += frame->rotated;
        both += isTrimmed && frame->rotated;
        // Only fully transparent pixels were trimmed away, and every kept one is in place.
        const engine::Image picture = art.draw(*entry);
        const engine::Image unpacked = unpack(*frame);
        // Stops before the pixel loop, which indexes both buffers by the size of one.
        ASSERT_EQ(unpacked.rgba.size(), picture.rgba.size());
        // Counted rather than checked pixel by pixel, so a misplaced frame gives one failure
        // instead of thousands.
        int wrong = 0;
        for (size_t i = 0; i < picture.rgba.size(); i += 4) {
            // Two fully transparent pixels match whatever their colour bytes are: (255, 0, 0, 0)
            // equals (0, 0, 0, 0). If only one of them is clear, all four bytes are compared and
            // the pixel counts as wrong.
            const bool clear = picture.rgba[i + 3] == 0 && unpacked.rgba[i + 3] == 0;
            wrong += !clear && std::memcmp(&picture.rgba[i], &unpacked.rgba[i], 4) != 0;
        }
        EXPECT_EQ(wrong, 0);
    }
    // The generated pack goes through every path of the packer forms each build.
    EXPECT_GT(trimmed, 0);
    EXPECT_GT(rotated, 0);
    // Turning and trimming interact in the offsets, so at least one frame must have both.
    EXPECT_GT(both, 0);
    // The upper bounds demand at least one untrimmed and one upright frame, so the plain cases are
    // exercised as well.
    EXPECT_LT(trimmed, static_cast<int>(frames.size()));
    EXPECT_LT(rotated, static_cast<int>(frames.size()));
}

// Needs no fixture: the list is read by its full path and no cache is involved.
TEST(SharedAtlasList, IsInTheTexturePackerForm) {
    auto list = assets_test::readPackPlist("base0.plist");
    ASSERT_TRUE(list);
    const engine::Value* metadata = list->find("metadata");
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->find("format")->asInt(), 3);
    EXPECT_EQ(assets_test::textOf(*metadata, "textureFileName"), "base0.pvr.ccz");
    EXPECT_EQ(list->find("texture"), nullptr) << "our older key";
    for (const auto& [name, entry] : list->find("frames")->asMap()) {
        SCOPED_TRACE(name);
        for (const char* key : {"textureRect", "textureRotated", "spriteSize", "spriteSourceSize",
                                "spriteOffset", "aliases"}) {
            EXPECT_TRUE(entry.find(key)) << key;
        }
        EXPECT_EQ(entry.find("x"), nullptr) << "our older key";
    }
}

TEST_F(SharedAtlas, AnotherKeyDoesNotOpenIt) {
    auto& cache = engine::SpriteFrameCache::shared();
    engine::AtlasKey wrong = buildKey();
    // One flipped bit in one part is the smallest possible change, and it must already be enough
    // to refuse the atlas.
    wrong.parts[2] ^= 1;
    cache.setAtlasKey(wrong);
    EXPECT_FALSE(cache.addFramesFromAtlas("base0.plist", "base0.pvr.ccz"));
    // SetUp emptied the cache, so 0 shows that the failed load left no partial set of frames
    // behind.
    EXPECT_EQ(cache.frameCount(), 0u);
}
