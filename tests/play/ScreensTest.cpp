// Pictures of the main scene in its main moments, drawn through a real GL context.
#include <filesystem>
#include <memory>

#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneDrawer.h"
#include "engine/render/Screenshot.h"
#include "play/RareMob.h"
#include "play/kit/Tags.h"
#include "tests/gl/HiddenWindow.h"
#include "tests/play/GameFixture.h"

using namespace engine;
using play_test::GameTest;
using play_test::kStart;

namespace {

// Adds a hidden window and a renderer to the game fixture. shoot() draws the running scene, saves
// it as a PNG and returns the pixels, which at() then samples. The tests step the game themselves,
// since shoot() moves no time on.
class ScreensTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        window_ = testing_support::openHiddenWindow("play screens", 768, 1024);
        // A failed assertion here makes GoogleTest skip the test body but still run TearDown,
        // where resetting the empty pointers does no harm.
        ASSERT_TRUE(window_) << "no OpenGL context (SDL_VIDEODRIVER=offscreen with Mesa)";
        renderer_ = Renderer::create(*window_);
        ASSERT_TRUE(renderer_);
        std::filesystem::create_directories(SORVEL_PLAY_SCREENS_DIR);
    }
    // Released from user to owner: the drawer and the renderer go while the window with its GL
    // context still exists, and all three go before the game fixture is torn down.
    void TearDown() override {
        drawer_.reset();
        renderer_.reset();
        window_.reset();
        GameTest::TearDown();
    }

    // Draws the running scene and writes it; returns the picture.
    Image shoot(const std::string& name) {
        drawer_->drawFrame(*renderer_, runner(), {768, 1024});
        // Reading and saving both come before endFrame, while the drawn frame is still the current
        // one.
        Image image = renderer_->readPixels();
        EXPECT_TRUE(
            saveScreenshot(*renderer_, std::string(SORVEL_PLAY_SCREENS_DIR) + "/" + name + ".png"));
        renderer_->endFrame();
        return image;
    }
    // The colour at a design point (the frame is 1:1, rows from the top).
    static Color3B at(const Image& image, int x, int y) {
        // Design y grows upwards while rows are stored from the top, so y = 0 is row 1023. Point
        // (30, 30) is row 993, byte (993 * 768 + 30) * 4 = 3050616. There is no bounds check: x
        // and y must lie inside the image.
        const size_t i = (static_cast<size_t>(image.height - 1 - y) * image.width + x) * 4;
        return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
    }

    std::unique_ptr<Window> window_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<SceneDrawer> drawer_ = std::make_unique<SceneDrawer>();
};

}  // namespace

TEST_F(ScreensTest, TutorialWindow) {
    start();
    frames(20);
    const Image image = shoot("tutorial_window");
    // The window is opaque on a darkened scene: its middle is not the darkened picture.
    const Color3B inside = at(image, 384, 380);
    const Color3B outside = at(image, 30, 30);
    // The byte channels are promoted to int before adding, so the sums cannot wrap at 255.
    EXPECT_GT(inside.r + inside.g + inside.b, outside.r + outside.g + outside.b);
}

TEST_F(ScreensTest, TenTemptationsFeverItemAndRewardWindows) {
    // Must come before start(). No _tutorialState is given, so loadSave fills in 6 and the
    // tutorial counts as over. The ten entries of _mobNums are the ten mobs counted below.
    loadSave({{"_lastSpawnTime", Value(kStart)},
              {"_mobNums", play_test::ints({0, 1, 2, 0, 1, 2, 0, 1, 2, 0})},
              {"_couponNum", Value(3)},
              {"_lv", Value(2)},
              {"_round", Value(1)}});
    start();
    frames(70);
    EXPECT_EQ(mobCount(), 10);
    shoot("ten_temptations");

    runner().tap({768 - 60, 1024 - 350});
    frames(20);
    ASSERT_NE(window(), nullptr);
    shoot("item_window");
    tapFrameButton("button_0.png", {0.5f, 1}, {384, 512 - 95});
    frames(150);
    shoot("fever_half_way");
    frames(200);

    game->showShareWindow();
    frames(20);
    shoot("share_window");
    window()->close(nullptr);
    frames(20);

    // Checked before the review window is opened, because the menu has to be on the scene by
    // itself at this point.
    ASSERT_NE(game->childByTag(tags::kReviewMenu), nullptr);
    game->showReviewWindow();
    frames(20);
    shoot("review_window");
}

TEST_F(ScreensTest, TheFeverWaveLeavesNoGapAtTheTopOrBottomOfTheScreen) {
    loadSave({{"_lastSpawnTime", Value(kStart)}, {"_couponNum", Value(1)}});
    start();
    frames(70);
    runner().tap({768 - 60, 1024 - 350});
    frames(20);
    ASSERT_NE(window(), nullptr);
    tapFrameButton("button_0.png", {0.5f, 1}, {384, 512 - 95});
    // The wave swings the background up to 50 points either way; look at it at several moments.
    int gaps = 0;
    for (int shot = 0; shot < 6; ++shot) {
        // The shots fall 23, 46, 69, 92, 115 and 138 frames after the tap, which spreads them over
        // the wave.
        frames(23);
        const Image image = shoot("fever_wave_" + std::to_string(shot));
        // The two lowest and two highest rows, every fourth column: 4 * 192 = 768 samples in each
        // shot.
        for (int y : {0, 1, 1022, 1023}) {
            for (int x = 0; x < 768; x += 4) {
                const Color3B c = at(image, x, y);
                // The sum is compared first, then turned into 1 or 0. A near-black pixel such as
                // (9, 10, 10), sum 29, counts as a gap; a sum of 30 does not.
                gaps += c.r + c.g + c.b < 30 ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(gaps, 0) << "black shows where the background ends";
}
