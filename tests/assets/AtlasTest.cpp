// The shared atlas read back through the runtime's own loader with the build's key.

#include <gtest/gtest.h>

#include "bridge/BuildSettings.h"
#include "engine/base/FileUtils.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/image/TextureCache.h"
#include "tests/assets/AssetsFixture.h"

using assetpack::AssetKind;
using assets_test::manifest;

namespace {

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

engine::AtlasKey buildKey() {
    engine::AtlasKey key;
    for (int i = 0; i < 4; ++i) {
        key.parts[i] = BuildSettings::kAtlasKeyParts[i];
    }
    return key;
}

}  // namespace

TEST_F(SharedAtlas, LoaderFindsEveryFrameWithItsSizeAndPixels) {
    auto& cache = engine::SpriteFrameCache::shared();
    cache.setAtlasKey(buildKey());
    ASSERT_TRUE(cache.addFramesFromAtlas("base0.plist", "base0.pvr.ccz"));
    auto frames = manifest().ofKind(AssetKind::Frame);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(cache.frameCount(), frames.size());
    for (const auto* entry : frames) {
        SCOPED_TRACE(entry->path);
        auto frame = cache.find(entry->path);
        ASSERT_TRUE(frame) << "frame not in the atlas";
        EXPECT_EQ(frame->contentSize().width, static_cast<float>(entry->width));
        EXPECT_EQ(frame->contentSize().height, static_cast<float>(entry->height));
        // The frame's rectangle holds its art, not the transparent gutter.
        const engine::Image* pixels = frame->texture->pixels();
        ASSERT_TRUE(pixels);
        int opaque = 0;
        for (int y = 0; y < entry->height; ++y) {
            for (int x = 0; x < entry->width; ++x) {
                size_t at = (static_cast<size_t>(frame->rect.origin.y + y) * pixels->width +
                             static_cast<size_t>(frame->rect.origin.x + x)) *
                            4;
                opaque += pixels->rgba[at + 3] > 0;
            }
        }
        EXPECT_GT(opaque, entry->width * entry->height / 20);
    }
}

TEST_F(SharedAtlas, AnotherKeyDoesNotOpenIt) {
    auto& cache = engine::SpriteFrameCache::shared();
    engine::AtlasKey wrong = buildKey();
    wrong.parts[2] ^= 1;
    cache.setAtlasKey(wrong);
    EXPECT_FALSE(cache.addFramesFromAtlas("base0.plist", "base0.pvr.ccz"));
    EXPECT_EQ(cache.frameCount(), 0u);
}
