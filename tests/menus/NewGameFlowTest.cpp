// A new game played from the title through the opening, the area selection and its tutorial
// into the first area's main scene, with every screen registered.

#include "menus/MenuScenes.h"
#include "play/PlayScenes.h"
#include "play/kit/Tags.h"
#include "story/StoryScenes.h"
#include "tests/menus/MenusFixture.h"

using namespace menus_test;

namespace {

class NewGameFlowTest : public MenusTest {
  protected:
    SceneId running() {
        auto* screen = SceneDirectory::runningScreen();
        return screen ? screen->screenId() : SceneId::Splash;
    }
    float cx() const { return runner().visibleOrigin().x + runner().visibleSize().width / 2; }
    float cy() const { return runner().visibleOrigin().y + runner().visibleSize().height / 2; }
    float top() const { return runner().visibleOrigin().y + runner().visibleSize().height; }
};

TEST_F(NewGameFlowTest, TitleOpeningAreaSelectionTutorialAndTheFirstArea) {
    registerMenuScenes();
    registerPlayScenes();
    registerStoryScenes();
    show(SceneDirectory::create(SceneId::Title));
    ASSERT_EQ(running(), SceneId::Title);

    runner().tap({cx(), cy()});
    frames(40);  // the 0.5 s cross-fade
    ASSERT_EQ(running(), SceneId::Opening);

    // Turn every page of the opening (and every step of its script) by tapping.
    double played = 0;
    while (running() == SceneId::Opening && played < 300) {
        runner().tap({cx(), cy() + 200});
        runner().stepSeconds(0.7);
        played += 0.7;
    }
    ASSERT_EQ(running(), SceneId::AreaSelect) << "after " << played << " s of opening";
    EXPECT_TRUE(dm().getOpeningFlg());
    frames(2);

    auto* select = SceneDirectory::runningScreen();
    ASSERT_TRUE(select->childByTag(tags::kWindow));  // the tutorial window
    ASSERT_TRUE(select->childByTag(37));             // and its arrow
    frames(15);
    tapAt({cx(), cy() - 95});  // OK
    frames(20);
    EXPECT_FALSE(select->childByTag(tags::kWindow));
    tapAt({cx(), top() - 170 + 2});  // the first area, where the arrow points
    EXPECT_FALSE(select->childByTag(37));
    frames(15);
    tapAt({cx(), cy() - 140});  // go
    frames(2);
    EXPECT_EQ(running(), SceneId::Game);
    EXPECT_EQ(dm().getCurrentArea(), 0);
    EXPECT_EQ(dm().getAreaOpenState(0), 2);
    EXPECT_FALSE(dm().getTutorialEndFlg());
}

}  // namespace
