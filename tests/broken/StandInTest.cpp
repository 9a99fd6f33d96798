// A button whose atlas frame cannot be drawn keeps its place as a plain stand-in.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/FileUtils.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/ui/MenuItem.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(ButtonStandIn, TakesTheSizeTheFrameListGivesOrAPlainOneAndStaysPressable) {
    testing_support::TempDir pack;
    // The frame list without its texture.
    std::filesystem::copy_file(std::filesystem::path(SORVEL_ASSET_DIR) / "base0.plist",
                               pack.file("base0.plist"));
    engine::FileUtils::setSearchPaths({pack.path()});
    auto& frames = engine::SpriteFrameCache::shared();
    EXPECT_FALSE(frames.addFramesFromAtlas("base0.plist", "base0.pvr.ccz"));
    EXPECT_EQ(frames.frameCount(), 0u);

    int pressed = 0;
    auto ok = engine::MenuItem::createWithFrameNames("button_0.png", "",
                                                     [&pressed](engine::MenuItem&) { ++pressed; });
    ASSERT_TRUE(ok) << "a window keeps its button";
    EXPECT_EQ(ok->contentSize(), (engine::Size{230, 96})) << "the size base0.plist gives";
    ok->activate();
    EXPECT_EQ(pressed, 1);
    auto close = engine::MenuItem::createWithFrameNames("window_x.png", "", nullptr);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->contentSize(), (engine::Size{64, 64}));

    // A frame no list names: a plate of a button's usual size.
    auto unknown = engine::MenuItem::createWithFrameNames("no_such_frame.png", "", nullptr);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->contentSize(), (engine::Size{200, 80}));
}

}  // namespace
