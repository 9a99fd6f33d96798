/*
 * Checks that physics bodies attached to scene nodes stay in step with them. The fixture puts a
 * physics world on a scene and runs it; a body joins that world when its node enters the scene and
 * leaves when the node is removed. While the runner steps, positions pass both ways: a collision
 * moves the nodes, and an action on a node moves its body.
 */
#include "engine/nodephysics/NodePhysics.h"

#include <gtest/gtest.h>

#include "engine/actions/Actions.h"
#include "engine/scene/Layer.h"
#include "engine/scene/SceneRunner.h"

using namespace engine;

namespace {

class NodePhysicsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scene = Scene::create();
        world = &ScenePhysicsWorld::attachTo(*scene);
        world->setSpeed(6);
        layer = Layer::create();
        scene->addChild(layer);
        runner.runFirstScene(scene);
    }
    // The runner is shared by all tests, so its scenes must be ended here.
    void TearDown() override { runner.endScenes(); }

    std::shared_ptr<Node> ball(Vec2 at) {
        auto node = Node::create();
        node->setPosition(at);
        NodePhysicsBody::attach(*node, PhysicsBody::createCircle(40)).setMass(0.1f);
        return node;
    }

    SceneRunner& runner = SceneRunner::shared();
    std::shared_ptr<Scene> scene;
    std::shared_ptr<Layer> layer;
    PhysicsWorld* world = nullptr;
};

}  // namespace

TEST_F(NodePhysicsTest, BodiesJoinTheWorldWithTheirNodesAndPushThemApart) {
    auto a = ball({300, 500});
    auto b = ball({320, 500});
    layer->addChild(a);
    layer->addChild(b);
    EXPECT_EQ(world->bodyCount(), 2u);
    // Two circles of radius 40 start 20 apart and need 80 to stop overlapping; half a second must
    // bring them past 60.
    runner.stepSeconds(0.5);
    EXPECT_GT(b->position().x - a->position().x, 60);  // nodes moved with their bodies
    EXPECT_EQ(NodePhysicsBody::bodyOf(*a)->position(), a->position());

    b->removeFromParent();
    EXPECT_EQ(world->bodyCount(), 1u);
}

TEST_F(NodePhysicsTest, MovingANodeCarriesItsBody) {
    auto a = ball({100, 100});
    layer->addChild(a);
    a->runAction(moveTo(0.5, {400, 600}));
    // The extra 0.1 s makes sure the move has finished.
    runner.stepSeconds(0.6);
    EXPECT_NEAR(a->position().x, 400, 1);
    EXPECT_NEAR(NodePhysicsBody::bodyOf(*a)->position().y, 600, 1);
}

TEST_F(NodePhysicsTest, ASceneWithoutWorldLeavesBodiesOut) {
    auto plain = Scene::create();
    // The body is attached as usual, but with no world in its scene it stays unattached.
    auto a = ball({10, 10});
    plain->addChild(a);
    runner.replaceScene(plain);
    runner.stepFrame();
    EXPECT_EQ(NodePhysicsBody::bodyOf(*a)->world(), nullptr);
    EXPECT_EQ(ScenePhysicsWorld::of(plain.get()), nullptr);
}
