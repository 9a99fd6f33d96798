/*
 * Checks that scene ids survive the way to a name and back, and that replace builds a scene
 * through its registered creator while recording each request. A minimal layer takes the title's
 * id, so the running screen can be recognised without building the real one.
 */
#include "app/nav/SceneDirectory.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

class FakeTitle : public ScreenLayer {
public:
    SceneId screenId() const override { return SceneId::Title; }
};

class SceneDirectoryTest : public ::testing::Test {
protected:
};

}  // namespace

TEST_F(SceneDirectoryTest, NamesRoundTrip) {
    // Walks the ids as integers from 0 to Ending, so they must be numbered without gaps, and an id
    // placed after Ending would not be covered.
    for (int i = 0; i <= static_cast<int>(SceneId::Ending); ++i) {
        auto id = static_cast<SceneId>(i);
        EXPECT_EQ(sceneIdFromName(sceneName(id)), id);
    }
    EXPECT_FALSE(sceneIdFromName("Nowhere").has_value());
}

TEST_F(SceneDirectoryTest, ReplaceBuildsTheRegisteredSceneAndRecordsEveryRequest) {
    testing_support::LogCapture log;
    SceneDirectory::replace(SceneId::Title);  // nothing registered yet: recorded, logged
    EXPECT_TRUE(log.contains("scene Title is not available"));
    EXPECT_EQ(engine::SceneRunner::shared().runningScene(), nullptr);

    int built = 0;
    SceneDirectory::registerScene(SceneId::Title, [&] {
        ++built;
        return sceneWith(std::make_shared<FakeTitle>());
    });
    // Gives the cross-fade a scene to start from; until here none was running.
    engine::SceneRunner::shared().runFirstScene(engine::Scene::create());
    SceneDirectory::replace(SceneId::Title, engine::SceneTransition::crossFade(0.5));
    engine::SceneRunner::shared().stepFrame();
    EXPECT_EQ(built, 1);
    ASSERT_NE(SceneDirectory::runningScreen(), nullptr);
    EXPECT_EQ(SceneDirectory::runningScreen()->screenId(), SceneId::Title);
    // The first request counts although it built nothing, so the cross-fade is at index 1.
    ASSERT_EQ(SceneDirectory::requests().size(), 2u);
    EXPECT_EQ(SceneDirectory::requests()[1].transition.kind,
              engine::SceneTransition::Kind::CrossFade);
}
