/*
 * Exercises the node tree from outside: sibling order, tag lookup, removal, transforms, lifecycle
 * hooks and changes made in the middle of a frame. Where time or hooks matter, a test hangs its
 * nodes on the fixture's scene, advances with frames(n), then reads positions, counts or journal
 * entries. The expected numbers take a frame as 1/60 s, so moveBy(1.0, {60, 0}) advances x by 1
 * per frame. Tests that check destruction first drop their own shared pointers, since one still
 * held would keep the node alive.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/actions/Actions.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "tests/core/CoreFixture.h"

namespace core_tests {
namespace {

using engine::Node;
using engine::Rect;
using engine::Size;
using engine::Vec2;

// A node that writes its lifecycle into a journal.
class Probe : public Node {
  public:
    // The journal is held by reference and written to even by the destructor, so it must outlive
    // every Probe.
    Probe(Journal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
    ~Probe() override { journal_.add(name_ + ".destroyed"); }
    void onEnter() override { journal_.add(name_ + ".enter"); }
    void onExit() override { journal_.add(name_ + ".exit"); }

  private:
    Journal& journal_;
    std::string name_;
};

// Keeps the order of children(), so that comparing the result checks sibling order as well as
// membership.
std::vector<int> tagsOf(const Node& node) {
    std::vector<int> tags;
    for (const auto& c : node.children()) {
        tags.push_back(c->tag());
    }
    return tags;
}

// Compares within 1e-3, because scaling and rotating in float seldom gives exact values.
void expectNear(Vec2 got, Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << "x";
    EXPECT_NEAR(got.y, want.y, 1e-3) << "y";
}

using SceneTree = CoreTest;

TEST_F(SceneTree, ChildrenSortByZAndEqualZKeepsOrderOfAdding) {
    auto parent = Node::create();
    parent->addChild(Node::create(), 5, 1);
    parent->addChild(Node::create(), 0, 2);
    parent->addChild(Node::create(), 5, 3);
    parent->addChild(Node::create(), -1, 4);
    parent->addChild(Node::create(), 0, 5);
    // Sorted by z: -1 holds tag 4, 0 holds 2 then 5, and 5 holds 1 then 3.
    EXPECT_EQ(tagsOf(*parent), (std::vector<int>{4, 2, 5, 1, 3}));

    // Moving a node goes after the others of its new z.
    parent->childByTag(2)->setLocalZ(5);
    // Tag 2 was added before tag 3, yet it now stands last: the change of z counts, not the time
    // of adding.
    EXPECT_EQ(tagsOf(*parent), (std::vector<int>{4, 5, 1, 3, 2}));
}

TEST_F(SceneTree, LookupByTagFindsFirstOrNothing) {
    auto parent = Node::create();
    auto sprite = engine::Sprite::createBlank({10, 10});
    parent->addChild(sprite, 0, 140);
    parent->addChild(Node::create(), 0, 140);
    // Both children carry tag 140 at the same z, so the one added first is found.
    EXPECT_EQ(parent->childByTag(140), sprite.get());
    EXPECT_EQ(parent->childByTag<engine::Sprite>(140), sprite.get());
    EXPECT_EQ(parent->childByTag(141), nullptr);
    // Neither child with this tag is a Layer, so the typed lookup gives null and not a pointer of
    // the wrong type.
    EXPECT_EQ(parent->childByTag<engine::Layer>(140), nullptr);

    // One call takes away one child: first the sprite, then the plain node that shares its tag.
    // The test still holds the sprite, so its parent can be read after the removal.
    parent->removeChildByTag(140);
    EXPECT_NE(parent->childByTag(140), sprite.get());
    EXPECT_EQ(sprite->parent(), nullptr);
    parent->removeChildByTag(140);
    EXPECT_EQ(parent->childByTag(140), nullptr);
    parent->removeChildByTag(140);  // nothing left: no effect
}

TEST_F(SceneTree, RemovalWithCleanupStopsActionsAndCallsWithout) {
    auto a = Node::create();
    auto b = Node::create();
    int callsA = 0, callsB = 0;
    for (auto& [node, calls] : {std::pair{a, &callsA}, std::pair{b, &callsB}}) {
        scene->addChild(node);
        node->runAction(engine::moveBy(1.0, {60, 0}));
        // The counter's address is copied into the closure, because the loop's own variables are
        // gone when the timer fires.
        node->scheduleOnce("later", 0.5, [c = calls] { ++*c; });
    }
    // Ten frames are 1/6 s: both nodes reach x = 10 and the timers, due at 0.5 s, have not fired.
    frames(10);
    a->removeFromParent(true);
    b->removeFromParent(false);
    EXPECT_EQ(a->runningActionCount(), 0u);
    EXPECT_FALSE(a->scheduled("later"));
    // Without clean-up the action stays attached and merely pauses while the node is off the
    // scene.
    EXPECT_EQ(b->runningActionCount(), 1u);

    frames(60);  // off the scene: nothing advances
    EXPECT_EQ(callsA + callsB, 0);
    EXPECT_FLOAT_EQ(b->position().x, 10);

    scene->addChild(a);
    scene->addChild(b);
    // Node b resumes where it paused: its move needs 50 more frames to reach 60 and its timer
    // about 20. Node a lost both, so it stays at 10.
    frames(60);
    EXPECT_EQ(callsA, 0);
    EXPECT_EQ(callsB, 1);
    EXPECT_FLOAT_EQ(a->position().x, 10);
    EXPECT_FLOAT_EQ(b->position().x, 60);
}

TEST_F(SceneTree, CleanupReachesDescendants) {
    auto parent = Node::create();
    auto child = Node::create();
    parent->addChild(child);
    scene->addChild(parent);
    child->runAction(engine::delay(1));
    child->scheduleUpdate();
    // Called with no argument, removal cleans up, and it does so for the whole subtree: the action
    // and update belong to the child, not to the node removed.
    parent->removeFromParent();
    EXPECT_EQ(child->runningActionCount(), 0u);
    EXPECT_FALSE(child->updateScheduled());
}

TEST_F(SceneTree, TransformsPlaceAnchorAndConvertBothWays) {
    auto parent = Node::create();
    parent->setPosition({100, 200});
    parent->setScale(2);
    auto child = engine::Sprite::createBlank({40, 20});  // anchor at its centre
    child->setPosition({10, 10});
    parent->addChild(child);
    scene->addChild(parent);

    // The box is in the parent's coordinates: a 40 by 20 sprite centred on (10, 10) starts at (10
    // - 20, 10 - 10).
    EXPECT_EQ(child->boundingBox(), Rect(-10, 0, 40, 20));
    // The local corner is (-10, 0) in the parent; doubled and moved by (100, 200) it becomes (80,
    // 200). The opposite corner, (30, 20), becomes (160, 240).
    expectNear(child->toWorld({0, 0}), {80, 200});
    expectNear(child->toWorld({40, 20}), {160, 240});
    expectNear(child->toLocal({120, 220}), {20, 10});
    // The sprite covers x from 80 to 160 in the world, so these two points lie one unit to either
    // side of its right edge.
    EXPECT_TRUE(child->hitTest({159, 239}));
    EXPECT_FALSE(child->hitTest({161, 239}));

    // Clockwise rotation: the top edge of a 90-degree turned box faces right.
    child->setRotation(90);
    Rect box = child->boundingBox();
    // The turn swaps the sides to 20 by 40 while the centre stays at (10, 10), giving x from 0 to
    // 20 and y from -10 to 30.
    EXPECT_NEAR(box.minX(), 0, 1e-3);
    EXPECT_NEAR(box.maxX(), 20, 1e-3);
    EXPECT_NEAR(box.minY(), -10, 1e-3);
    EXPECT_NEAR(box.maxY(), 30, 1e-3);
    expectNear(child->toWorld({20, 20}), {140, 220});  // top middle -> right of the centre
}

TEST_F(SceneTree, LayerIsPlacedByCornerAndScalesAboutItsCentre) {
    auto layer = engine::Layer::create();
    EXPECT_EQ(layer->contentSize(), Size(768, 1024));
    layer->setScale(0.5f);
    // The centre (384, 512) stays put, and the corner comes in to half its distance: 384 - 192 =
    // 192 and 512 - 256 = 256.
    expectNear(layer->toWorld({0, 0}), {192, 256});
    expectNear(layer->toWorld({384, 512}), {384, 512});
    layer->setScale(1);
    // The position names the lower corner although scaling works about the centre, so at scale 1
    // local (0, 0) lands exactly on it.
    layer->setPosition({10, 20});
    expectNear(layer->toWorld({0, 0}), {10, 20});
}

TEST_F(SceneTree, VisibilityAndFlipsAreOwnState) {
    auto parent = Node::create();
    auto child = engine::Sprite::createBlank({10, 10});
    parent->addChild(child);
    parent->setVisible(false);
    // visible() is the node's own flag and ignores its ancestors; visibleInTree() takes the hidden
    // parent into account.
    EXPECT_TRUE(child->visible());
    EXPECT_FALSE(child->visibleInTree());
    Rect before = child->boundingBox();
    child->setFlipX(true);
    child->setFlipY(true);
    EXPECT_EQ(child->boundingBox(), before);
}

TEST_F(SceneTree, LifecycleHooksRunOnAddRemoveAndSceneReplacement) {
    Journal journal;
    auto screen = std::make_shared<Probe>(journal, "screen");
    screen->addChild(std::make_shared<Probe>(journal, "child"));
    EXPECT_TRUE(journal.entries.empty());  // not on a running scene yet

    scene->addChild(screen);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"screen.enter", "child.enter"}));
    EXPECT_TRUE(screen->running());

    journal.entries.clear();
    auto next = engine::Scene::create();
    next->addChild(std::make_shared<Probe>(journal, "next"));
    runner().replaceScene(std::move(next));
    EXPECT_TRUE(journal.entries.empty());  // the change waits for the next frame
    // These two pointers would keep the old tree alive through the swap, and the destroyed entries
    // expected below would be missing.
    screen.reset();
    scene.reset();
    frames(1);
    // The old tree leaves and is freed before the new one enters. A parent logs its destruction
    // before its child, because its destructor body runs before the base class lets go of the
    // children.
    EXPECT_EQ(journal.entries,
              (std::vector<std::string>{"screen.exit", "child.exit", "screen.destroyed",
                                        "child.destroyed", "next.enter"}));
    runner().endScenes();  // the journal goes before the runtime
    EXPECT_EQ(journal.entries.back(), "next.destroyed");
}

TEST_F(SceneTree, ChangingTheTreeInsideCallbacksIsSafe) {
    // Each node's per-frame update removes the next sibling, then itself; a timer on a removed
    // node never fires and a destroyed node is never called.
    Journal journal;
    struct Remover : Node {
        Journal* journal = nullptr;
        std::string name;
        std::weak_ptr<Node> victim;
        void update(float) override {
            journal->add(name);
            // Locking holds the victim alive for the length of the call. The result is null if it
            // is already gone, and also for the last node, which never gets a victim.
            if (auto v = victim.lock()) {
                v->removeFromParent();
            }
            // Comes last because it can release the final owner of this object; no member may be
            // used after it.
            removeFromParent();
        }
    };
    std::vector<std::weak_ptr<Node>> watch;
    std::shared_ptr<Remover> previous;
    for (int i = 0; i < 4; ++i) {
        auto r = std::make_shared<Remover>();
        r->journal = &journal;
        r->name = "r";
        r->name += std::to_string(i);
        r->scheduleUpdate();
        r->scheduleOnce("t", 0, [&journal, i] { journal.add("timer" + std::to_string(i)); });
        scene->addChild(r);
        if (previous) {
            previous->victim = r;
        }
        previous = r;
        watch.push_back(r);
    }
    // This still owns the last node; without the reset its weak pointer could not expire.
    previous.reset();
    frames(3);
    // r0 removes r1 and itself; r2 removes r3 and itself; no timers (removed with clean-up).
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"r0", "r2"}));
    EXPECT_TRUE(scene->children().empty());
    for (auto& w : watch) {
        EXPECT_TRUE(w.expired());
    }
}

TEST_F(SceneTree, ActionCallbackMayRemoveItsOwnParent) {
    auto parent = Node::create();
    auto child = Node::create();
    parent->addChild(child);
    scene->addChild(parent);
    int after = 0;
    std::weak_ptr<Node> watch = parent;
    Node* raw = parent.get();
    // The delay ends after about 6 of the 10 frames run below. The closure takes a raw pointer
    // because a shared one would let the child's action own the child's parent and spoil the check
    // that the parent is freed. The pointer is valid when used, since the parent still holds the
    // child running the action.
    child->runAction(engine::sequence(engine::delay(0.1),
                                      engine::callBack([raw] { raw->removeFromParent(); }),
                                      engine::callBack([&after] { ++after; })));
    parent.reset();
    child.reset();
    frames(10);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(after, 0);  // the rest of the chain stopped with its node
}

TEST_F(SceneTree, AddingDuringAFrameStartsOnTheNextFrame) {
    auto spawner = Node::create();
    scene->addChild(spawner);
    std::shared_ptr<Node> added;
    spawner->scheduleOnce("add", 0, [&] {
        added = Node::create();
        added->runAction(engine::moveBy(1.0, {60, 0}));
        scene->addChild(added);
    });
    // The timer fires in this frame and adds the node, but its action must not take a step until
    // the next one, where 60 units over 60 frames give x = 1.
    frames(1);
    ASSERT_TRUE(added);
    EXPECT_FLOAT_EQ(added->position().x, 0);
    frames(1);
    EXPECT_FLOAT_EQ(added->position().x, 1);
}

}  // namespace
}  // namespace core_tests
