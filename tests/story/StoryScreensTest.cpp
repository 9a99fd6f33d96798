// Pictures of the story screens as a player sees them, written for review; each also checks
// that something other than one flat colour was drawn.
#include <filesystem>
#include <set>

#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneDrawer.h"
#include "engine/render/Screenshot.h"
#include "engine/scene/Layer.h"
#include "play/kit/Tags.h"
#include "story/Calendar.h"
#include "story/Debut.h"
#include "story/Ending.h"
#include "story/Scenario.h"
#include "story/TimeLeap.h"
#include "tests/gl/HiddenWindow.h"
#include "tests/story/StoryFixture.h"

using namespace engine;
using story_test::StoryTest;

namespace {

// Adds a hidden OpenGL window and a renderer to the story fixture, so that the running scene can
// be drawn for real and read back.
class StoryScreensTest : public StoryTest {
  protected:
    void SetUp() override {
        StoryTest::SetUp();
        window_ = testing_support::openHiddenWindow("story screens", 768, 1024);
        // A fatal check, so without a context the test body is not run; TearDown() still is, and
        // resetting the empty pointers does nothing.
        ASSERT_TRUE(window_) << "no OpenGL context (SDL_VIDEODRIVER=offscreen with Mesa)";
        renderer_ = Renderer::create(*window_);
        ASSERT_TRUE(renderer_);
        std::filesystem::create_directories(SORVEL_STORY_SCREENS_DIR);
    }
    void TearDown() override {
        // The scenes go first, then the renderer, and the window last, since the renderer was
        // created on it.
        runner().endScenes();
        renderer_.reset();
        window_.reset();
        StoryTest::TearDown();
    }
    // Draws the running scene, saves it and returns how many distinct colours a coarse sample
    // of it holds.
    int shoot(const std::string& name) {
        drawer_.drawFrame(*renderer_, runner(), {768, 1024});
        Image image = renderer_->readPixels();
        EXPECT_TRUE(saveScreenshot(*renderer_,
                                   std::string(SORVEL_STORY_SCREENS_DIR) + "/" + name + ".png"));
        std::set<uint32_t> colours;
        // Looks at every 97th pixel, four bytes each. At 768 by 1024 that is 8108 samples, and as
        // 97 does not divide 768 they shift across the columns from row to row. An empty image
        // gives 0 colours and so fails the callers' checks.
        for (size_t i = 0; i + 3 < image.rgba.size(); i += 4 * 97) {
            // Packs red, green and blue into one number and leaves alpha out: (10, 20, 30) becomes
            // 0x0A141E.
            colours.insert(uint32_t(image.rgba[i]) << 16 | uint32_t(image.rgba[i + 1]) << 8 |
                           image.rgba[i + 2]);
        }
        return static_cast<int>(colours.size());
    }
    Scenario& playOnScreen(const std::string& asset) {
        auto scene = Scene::create();
        auto screen = Layer::create();
        scene->addChild(screen);
        showScene(scene);
        auto player = Scenario::create();
        // The reference stays good after the local pointer is gone, because the running scene owns
        // the player.
        Scenario& raw = *player;
        player->loadFile(asset);
        screen->addChild(player, tags::kWindow, tags::kWindow);
        raw.start();
        return raw;
    }

    std::unique_ptr<Window> window_;
    std::unique_ptr<Renderer> renderer_;
    SceneDrawer drawer_;
};

}  // namespace

TEST_F(StoryScreensTest, StoryPageWithCharactersAndNamePlate) {
    // The empty r_chara together with a name is what brings up the name plate.
    const auto asset = writeScript(
        "page.plist", script({ValueMap{{"l_chara", "chara_girl.png"},
                                       {"l_look", "look_smile.png"},
                                       {"l_emotion", "emotion_heart.png"},
                                       {"r_chara", ""},
                                       {"name", "我"},
                                       {"text", "商店街的服装店前，\\n小夏已经站了很久。"}}}));
    playOnScreen(asset);
    frames(2);
    EXPECT_GT(shoot("story_page"), 4);
}

TEST_F(StoryScreensTest, TitleCardWithSparkleAndBurst) {
    playOnScreen("event/_event_00.plist");
    // A title card lands after one second and its burst lasts some seconds from there, so at 1.3 s
    // both are in the picture.
    seconds(1.3);
    EXPECT_GT(shoot("story_title_card"), 4);
}

TEST_F(StoryScreensTest, DebutOverlay) {
    // Set before the scene is built, so the area is in place however early the scene reads it.
    dm().setCurrentArea(1);
    showScene(Debut::scene());
    seconds(1.05);
    EXPECT_GT(shoot("debut_overlay"), 4);
}

TEST_F(StoryScreensTest, Calendar) {
    showScene(Calendar::scene());
    seconds(2.5);
    EXPECT_GT(shoot("calendar"), 4);
}

TEST_F(StoryScreensTest, TimeLeapTextAndCalendarPage) {
    showScene(TimeLeap::scene());
    seconds(3.0);
    EXPECT_GT(shoot("time_leap_text"), 3);
    // Counts on from the first picture, so the second is taken 9.5 s after the start.
    seconds(6.5);
    EXPECT_GT(shoot("time_leap_calendar"), 3);
}

TEST_F(StoryScreensTest, Credits) {
    dm().setShowEndingNo(0);
    auto scene = Ending::scene();
    auto* ending = dynamic_cast<Ending*>(SceneDirectory::screenOf(scene.get()));
    ASSERT_NE(ending, nullptr);
    showScene(scene);
    // Straight to the last stage: the earlier stages (and their chain) are cleared away.
    ending->removeAllChildren();
    // Called directly on the running screen, so the 20 s below count from the start of this stage.
    ending->scenario4();
    seconds(20);
    EXPECT_GT(shoot("credits"), 4);
}
