// The menu module hands its screens to the scene directory.

#include "menus/MenuScenes.h"
#include "tests/menus/MenusFixture.h"

using namespace menus_test;

namespace {

using MenuScenesTest = MenusTest;

TEST_F(MenuScenesTest, RegistersEveryMenuScreen) {
    registerMenuScenes();
    for (SceneId id :
         {SceneId::Title, SceneId::AreaSelect, SceneId::Collection, SceneId::Setting}) {
        auto scene = SceneDirectory::create(id);
        ASSERT_TRUE(scene) << sceneName(id);
        auto* screen = SceneDirectory::screenOf(scene.get());
        ASSERT_TRUE(screen) << sceneName(id);
        EXPECT_EQ(screen->screenId(), id);
    }
    EXPECT_FALSE(SceneDirectory::create(SceneId::Game));
}

TEST_F(MenuScenesTest, SettingsCloseReplacesTheRunningScene) {
    registerMenuScenes();
    // The main scene is another module's; the title stands in for it here.
    SceneDirectory::registerScene(SceneId::Game,
                                  [] { return SceneDirectory::create(SceneId::Title); });
    show(SceneDirectory::create(SceneId::Setting));
    runner().keyReleased(engine::KeyCode::kBack);
    runner().stepFrame();
    EXPECT_EQ(SceneDirectory::runningScreen()->screenId(), SceneId::Title);
}

}  // namespace
