// Draws each menu screen in a real (hidden) GL window and keeps a picture of it in the build
// folder for review.

#include <filesystem>
#include <set>

#include "app/setting/Setting.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneDrawer.h"
#include "engine/render/Screenshot.h"
#include "menus/AreaSelect.h"
#include "menus/Collection.h"
#include "menus/Title.h"
#include "tests/gl/HiddenWindow.h"
#include "tests/menus/MenusFixture.h"

using namespace menus_test;

namespace {

// Each picture is made the same way: progress is set, show() builds the scene from it, some frames
// let its animations move on, and snap() draws, saves and checks whatever scene is running.
class ScreenshotTest : public MenusTest {
  protected:
    // The base fixture comes first, then the window, then the renderer, which is created on that
    // window.
    void SetUp() override {
        MenusTest::SetUp();
        window_ = testing_support::openHiddenWindow("menus", 768, 1024);
        ASSERT_TRUE(window_) << "no OpenGL context (SDL_VIDEODRIVER=offscreen with Mesa)";
        renderer_ = engine::Renderer::create(*window_);
        ASSERT_TRUE(renderer_);
    }
    // Teardown runs backwards: the drawer and renderer go while the window they drew to still
    // exists, and the base fixture goes last.
    void TearDown() override {
        drawer_.reset();
        renderer_.reset();
        window_.reset();
        MenusTest::TearDown();
    }

    // Draws the running scene, saves it and checks that it is a picture, not one flat colour.
    void snap(const std::string& name) {
        drawer_->drawFrame(*renderer_, runner(), {768, 1024});
        // The pixels are read and the file is saved before endFrame() closes the frame.
        const engine::Image image = renderer_->readPixels();
        const std::string dir = SORVEL_MENUS_SCREENS_DIR;
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(engine::saveScreenshot(*renderer_, dir + "/" + name + ".png"));
        std::set<uint32_t> colours;
        // Samples one pixel in 97 (388 bytes of RGBA), about 8,100 for a 768 x 1024 picture; the i
        // + 3 bound keeps a whole pixel inside the buffer.
        for (size_t i = 0; i + 3 < image.rgba.size(); i += 4 * 97) {
            // Red, green and blue are packed into one number; alpha is left out, so pixels
            // differing only in alpha count as one colour.
            colours.insert(image.rgba[i] << 16 | image.rgba[i + 1] << 8 | image.rgba[i + 2]);
        }
        EXPECT_GT(colours.size(), 8u) << name;
        renderer_->endFrame();
    }

    std::unique_ptr<engine::Window> window_;
    std::unique_ptr<engine::Renderer> renderer_;
    std::unique_ptr<engine::SceneDrawer> drawer_ = std::make_unique<engine::SceneDrawer>();
};

TEST_F(ScreenshotTest, MenuScreens) {
    show(Title::scene());
    frames(10);
    snap("title_first_lap");

    // All of this progress has to be set before the title is shown, because the title picks its
    // background and bookmarks while it is built.
    dm().setOpeningFlg(true);
    dm().resetData(0);
    dm().setViewEnding(1);
    store().setInteger("key_collabo", 1);
    show(Title::scene());
    frames(10);
    snap("title_later_lap");
    // No companion package is installed here, so this tap opens the special ending's window
    // instead of replaying the ending.
    runner().tap({runner().visibleOrigin().x + 150,
                  runner().visibleOrigin().y + runner().visibleSize().height - 325});
    frames(20);
    snap("title_special_ending_window");

    freshGame();
    dm().setAreaOpenState(2, 1);
    show(AreaSelect::scene());
    frames(20);
    snap("areaselect_tutorial");

    freshGame();
    endTutorial();
    dm().setAreaOpenState(0, 4);
    dm().setAreaOpenState(1, 3);
    dm().setAreaOpenState(2, 1);
    dm().setAreaOpenState(3, 1);
    dm().setCurrentArea(1);
    show(AreaSelect::scene());
    frames(90);  // stamp landed, reveal fading
    dm().setAreaSelectSnsNo(-1);
    snap("areaselect_reveal_stamp");
    freshGame();
    endTutorial();
    dm().setAreaOpenState(0, 4);
    dm().setAreaOpenState(1, 3);
    dm().setCurrentArea(1);
    // The share number has to be in place before the scene is built; the areas are otherwise at
    // the states of the stamp picture, without areas 2 and 3.
    dm().setAreaSelectSnsNo(1);
    show(AreaSelect::scene());
    frames(60);
    snap("areaselect_share_sheet");

    freshGame();
    dm().resetData(0);
    show(Collection::scene());
    frames(5);
    snap("collection_grid");
    // The x is a plain scene coordinate, while the y is measured 340 points down from the visible
    // top.
    runner().tap({175, runner().visibleOrigin().y + runner().visibleSize().height - 340});
    frames(5);
    snap("collection_card_page");

    show(Setting::scene());
    frames(5);
    snap("setting");
}

}  // namespace
