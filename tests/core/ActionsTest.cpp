/*
 * Steps a live scene frame by frame and checks when actions take effect: on which frame a tween
 * lands, a chain moves on, a callback runs or a stopped action falls silent. A test builds a node,
 * adds it to the fixture's scene, hands it an action through runAction and then calls frames(n),
 * where n is a time in seconds multiplied by 60. Results are read back from the node, and
 * runningActionCount tells whether the action has ended. Expectations one frame before the end and
 * on the end itself pin the timing from both sides.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/actions/Actions.h"
#include "engine/scene/GridNode.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/Sprite.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/TestSupport.h"

namespace core_tests {
namespace {

using namespace engine;

using Actions = CoreTest;

// One row of the tween table. The node and the action come from factories, so they are built only
// when the row's turn comes. The frame count has to be the action's duration times 60, such as 72
// for 1.2 s.
struct TweenCase {
    const char* name;
    std::function<std::shared_ptr<Node>()> make;
    std::function<ActionPtr()> action;
    int frames;  // at 1/60 s until it has landed
    // Runs after frames / 2 steps, rounded down, so an odd count is read slightly before its
    // middle. The 15-frame fade to 155 is read after 7 frames, at 255 - 100 * 7 / 15, about 208,
    // which is why it allows 4 around 205.
    std::function<void(const Node&)> expectHalfway;
    std::function<void(const Node&)> expectEnd;
};

TEST_F(Actions, TweensTakeTheirTimeAndLandExactlyOnTheirEndValues) {
    const std::vector<TweenCase> cases = {
        {"fade in",
         [] {
             auto n = Node::create();
             // Fades start from the opacity the node has, so a fade in needs a start at 0 to have
             // any way to go.
             n->setOpacity(0);
             return n;
         },
         [] { return fadeIn(1.0); }, 60, [](const Node& n) { EXPECT_NEAR(n.opacity(), 128, 1); },
         [](const Node& n) { EXPECT_EQ(n.opacity(), 255); }},
        {"fade out", [] { return Node::create(); }, [] { return fadeOut(0.5); }, 30,
         [](const Node& n) { EXPECT_NEAR(n.opacity(), 128, 1); },
         [](const Node& n) { EXPECT_EQ(n.opacity(), 0); }},
        {"fade to", [] { return Node::create(); }, [] { return fadeTo(0.25, 155); }, 15,
         [](const Node& n) { EXPECT_NEAR(n.opacity(), 205, 4); },
         [](const Node& n) { EXPECT_EQ(n.opacity(), 155); }},
        {"move to",
         [] {
             auto n = Node::create();
             // From x -200 to 100 the middle is -50.
             n->setPosition({-200, 300});
             return n;
         },
         [] {
             return moveTo(1.2, {100, 50});
         },
         72, [](const Node& n) { EXPECT_NEAR(n.position().x, -50, 1e-3); },
         [](const Node& n) { EXPECT_EQ(n.position(), Vec2(100, 50)); }},
        {"move by",
         [] {
             auto n = Node::create();
             // A start other than the origin shows that the movement is relative: the end is 5 -
             // 1024.7, not -1024.7.
             n->setPosition({5, 5});
             return n;
         },
         [] {
             return moveBy(0.3, {0, -1024.7f});
         },
         18, [](const Node& n) { EXPECT_NEAR(n.position().y, 5 - 512.35f, 1e-2); },
         [](const Node& n) { EXPECT_EQ(n.position(), Vec2(5, 5 - 1024.7f)); }},
        {"scale to",
         [] {
             auto n = Node::create();
             // Vertically the scale runs from 0.1 to 0.9, so it stands at 0.5 halfway. The two
             // axes get different ends to show that they are handled separately.
             n->setScale(0.1f);
             return n;
         },
         [] { return scaleTo(0.2, 1.0f, 0.9f); }, 12,
         [](const Node& n) { EXPECT_NEAR(n.scaleY(), 0.5f, 1e-4); },
         [](const Node& n) {
             EXPECT_EQ(n.scaleX(), 1.0f);
             EXPECT_EQ(n.scaleY(), 0.9f);
         }},
        {"tint to", [] { return Node::create(); },
         [] {
             // A new node is white, so red runs from 255 down to 73 and stands at 164 halfway.
             return tintTo(1.0, {73, 53, 40});
         },
         60, [](const Node& n) { EXPECT_NEAR(n.color().r, 164, 1); },
         [](const Node& n) {
             EXPECT_EQ(n.color(), (Color3B{73, 53, 40}));
         }},
        {"delay", [] { return Node::create(); }, [] { return delay(0.85); }, 51, [](const Node&) {},
         [](const Node&) {}},
        {"progress from-to",
         [] {
             // The bar is handed on as a plain Node, and the two checks of this row cast it back.
             // The unchecked cast holds only as long as this factory returns a ProgressBar.
             return ProgressBar::create(Sprite::createBlank({200, 20}));
         },
         [] { return progressFromTo(0.3, 80, 100); }, 18,
         [](const Node& n) {
             EXPECT_NEAR(static_cast<const ProgressBar&>(n).percentage(), 90, 1e-3);
         },
         [](const Node& n) { EXPECT_EQ(static_cast<const ProgressBar&>(n).percentage(), 100); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = c.make();
        scene->addChild(node);
        node->runAction(c.action());
        // The three steps add up to the full count for odd numbers too: 60 splits into 30 + 29 + 1
        // and 15 into 7 + 7 + 1. The single frame at the end is therefore the one on which the
        // action has to finish.
        frames(c.frames / 2);
        c.expectHalfway(*node);
        frames(c.frames / 2 - 1 + c.frames % 2);
        EXPECT_EQ(node->runningActionCount(), 1u) << "ended a frame early";
        frames(1);
        EXPECT_EQ(node->runningActionCount(), 0u) << "did not end on its last frame";
        c.expectEnd(*node);
        node->removeFromParent();
    }
}

TEST_F(Actions, StartValuesAreTakenWhenTheActionStarts) {
    auto node = Node::create();
    scene->addChild(node);
    node->setOpacity(0);
    node->runAction(sequence(delay(0.5), fadeIn(0.5)));
    frames(15);
    node->setOpacity(200);  // the fade has not started yet: it goes from here
    frames(30);
    // After 45 frames the fade is 0.25 s old and halfway from 200 to 255, at 227.5. A start value
    // captured by runAction would have been 0 and given about 128.
    EXPECT_NEAR(node->opacity(), 228, 1);
}

TEST_F(Actions, BlinkChainShowsHalfASecondAndHidesHalfASecondForEver) {
    // wait 0.5 s, fade out over 0 s, wait 0.5 s, fade in over 0 s, for ever
    auto sign = Node::create();
    scene->addChild(sign);
    sign->runAction(repeatForever(sequence(delay(0.5), fadeOut(0), delay(0.5), fadeIn(0))));
    for (int frame = 1; frame <= 600; ++frame) {
        frames(1);
        // Frames 1 to 29 divide to 0 and show the sign. On frame 30 the wait ends and the fade
        // over 0 s lands within the same frame, so the quotient 1 already expects 0; from frame 60
        // on it is 255 again.
        uint8_t want = (frame / 30) % 2 == 0 ? 255 : 0;
        ASSERT_EQ(sign->opacity(), want) << "frame " << frame;
    }
    EXPECT_EQ(sign->runningActionCount(), 1u);
}

TEST_F(Actions, FadeInCallFadeOutRemoveSelfFollowsFrameBoundaries) {
    auto node = Node::create();
    node->setOpacity(0);
    scene->addChild(node);
    int calls = 0;
    std::weak_ptr<Node> watch = node;
    node->runAction(sequence(fadeIn(1.0), callBack([&] { ++calls; }), fadeOut(0.5), removeSelf()));
    // From here on the scene holds the only lasting reference, so removeSelf ends the node's life
    // and the weak pointer can show it.
    node.reset();

    frames(59);
    EXPECT_EQ(calls, 0);
    EXPECT_LT(watch.lock()->opacity(), 255);
    frames(1);  // 1.0 s: the fade lands and the call runs on the same frame
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(watch.lock()->opacity(), 255);
    // Frame 89, one short of 1.5 s: the node must still be in the scene.
    frames(29);
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(watch.lock()->parent(), scene.get());
    frames(1);  // 1.5 s: faded out and gone
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(scene->children().empty());
}

TEST_F(Actions, AnInstantActionRunsOnTheNextFrameNotInsideTheCallThatStartsIt) {
    auto node = Node::create();
    scene->addChild(node);
    int calls = 0;
    node->runAction(sequence(callBack([&] { ++calls; })));
    EXPECT_EQ(calls, 0);
    frames(1);
    EXPECT_EQ(calls, 1);
    // Further frames show that a finished chain does not run again.
    frames(5);
    EXPECT_EQ(calls, 1);
}

TEST_F(Actions, LeftoverTimeCarriesIntoTheNextActionOfAChain) {
    auto node = Node::create();
    scene->addChild(node);
    node->runAction(sequence(delay(0.25), moveBy(0.25, {10, 0})));
    // Steps of 0.2 s make the delay end in the middle of a step. After two of them 0.4 - 0.25 =
    // 0.15 s is left over for the move, which gives 10 * 0.15 / 0.25 = 6.
    runner().stepFrame(0.2);
    EXPECT_FLOAT_EQ(node->position().x, 0);
    runner().stepFrame(0.2);  // 0.15 s into the move
    EXPECT_NEAR(node->position().x, 6, 1e-4);
    // Far more time than the move has left: it lands on 10 and does not overshoot.
    runner().stepFrame(1.0);
    EXPECT_FLOAT_EQ(node->position().x, 10);
}

TEST_F(Actions, SpawnEndsWithItsLongestPart) {
    auto node = Node::create();
    scene->addChild(node);
    int calls = 0;
    node->runAction(
        sequence(spawn(moveTo(1.2, {120, 0}), fadeOut(0.6)), callBack([&] { ++calls; })));
    // On frame 36 the 0.6 s fade is over while the 1.2 s move is only halfway. The call has to
    // wait for the longer part, which lands on frame 72.
    frames(36);
    EXPECT_EQ(node->opacity(), 0);
    EXPECT_NEAR(node->position().x, 60, 1e-3);
    frames(35);
    EXPECT_EQ(calls, 0);
    frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->position(), Vec2(120, 0));
}

TEST_F(Actions, RepeatRunsItsRoundsAndRestartsFromFreshValues) {
    auto node = Node::create();
    scene->addChild(node);
    // A scale round lasts 60 frames and a move round 30, so the two repeats end on frames 120 and
    // 90.
    node->runAction(repeat(sequence(scaleTo(0.5, 1.0f, 0.9f), scaleTo(0.5, 1.0f, 1.0f)), 2));
    node->runAction(repeat(moveBy(0.5, {10, 0}), 3));
    frames(30);
    EXPECT_FLOAT_EQ(node->scaleY(), 0.9f);
    EXPECT_FLOAT_EQ(node->position().x, 10);
    // Frame 90 is the middle of the second scale round, hence 0.9 again, and the end of the third
    // move. Each move starts where the previous one stopped, which adds up to 30.
    frames(60);
    EXPECT_FLOAT_EQ(node->scaleY(), 0.9f);
    EXPECT_FLOAT_EQ(node->position().x, 30);
    EXPECT_EQ(node->runningActionCount(), 1u);
    frames(30);
    EXPECT_FLOAT_EQ(node->scaleY(), 1.0f);
    EXPECT_EQ(node->runningActionCount(), 0u);

    // An instant action repeated runs one round a frame.
    int calls = 0;
    node->runAction(repeat(callBack([&] { ++calls; }), 3));
    frames(2);
    EXPECT_EQ(calls, 2);
    frames(5);
    EXPECT_EQ(calls, 3);

    // The game's "4294967295 times" breathing: effectively for ever.
    node->runAction(repeat(sequence(scaleTo(0.5, 1.0f, 0.9f), scaleTo(0.5, 1.0f)), 4294967295u));
    // Ten rounds of 1 s, so the scale is back at 1.0 with nearly the whole count still to go.
    frames(600);
    EXPECT_EQ(node->runningActionCount(), 1u);
    EXPECT_FLOAT_EQ(node->scaleY(), 1.0f);
}

TEST_F(Actions, EndlessActionsStopWithTheirNode) {
    int calls = 0;
    auto node = Node::create();
    scene->addChild(node);
    // 0.1 s is 6 frames, so 60 frames bring ten calls.
    node->runAction(repeatForever(sequence(delay(0.1), callBack([&] { ++calls; }))));
    frames(60);
    EXPECT_EQ(calls, 10);
    node->removeFromParent();
    // The scene and this variable both own the node, so it goes away only once both have let go.
    node.reset();
    frames(60);
    EXPECT_EQ(calls, 10);
}

TEST_F(Actions, StoppingByHandleTagOrAll) {
    auto node = Node::create();
    scene->addChild(node);
    const ActionId move = node->runAction(moveBy(1.0, {60, 0}));
    ActionPtr tagged = fadeOut(1.0);
    // The tag has to be set before the action is moved into runAction, since the pointer is given
    // up there.
    tagged->tag = 7;
    node->runAction(std::move(tagged));
    node->runAction(scaleTo(1.0, 2.0f));
    frames(30);
    // Both stops come at half time, so the move stays at 30 of 60 and the fade near 127. The
    // scaling is not touched and has to reach its 2.0.
    node->stopAction(move);
    node->stopActionsByTag(7);
    frames(30);
    EXPECT_FLOAT_EQ(node->position().x, 30);
    EXPECT_NEAR(node->opacity(), 127, 1);
    EXPECT_FLOAT_EQ(node->scaleX(), 2.0f);

    // Stopping from inside a chain of the same node.
    int after = 0;
    // A plain pointer, because a shared_ptr inside the callback would let a running action keep
    // its own node alive.
    Node* raw = node.get();
    node->runAction(
        sequence(callBack([raw] { raw->stopAllActions(); }), callBack([&] { ++after; })));
    frames(3);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(node->runningActionCount(), 0u);
}

// An action that always lives in the same buffer, so the one made after it has its address:
// what a freed and reused allocation does at random.
class OneAddress : public Action {
  public:
    // The counter lives with the caller, since the tests read it after the action itself has been
    // freed.
    explicit OneAddress(int* steps) : steps_(steps) {}
    // Only one instance may be alive at a time, as a second one would be constructed over the
    // first. The check keeps a grown class from running past the buffer unnoticed.
    static void* operator new(std::size_t size) {
        EXPECT_LE(size, sizeof(storage_));
        return storage_;
    }
    // The buffer is static, so there is nothing to give back, and the global delete must not be
    // handed an address that never came from the heap.
    static void operator delete(void*) noexcept {}
    double duration() const override { return 1.0; }
    double advance(double dt) override {
        ++*steps_;
        elapsed_ += dt;
        // Sixty added steps of 1/60 can fall just short of 1.0. The tolerance makes the action end
        // on step 60 instead of step 61.
        if (elapsed_ + kTimeEpsilon >= 1.0) {
            finish();
        }
        return 0;
    }
    static const void* address() { return storage_; }

  private:
    // Raw bytes carry no alignment of their own, so it is set to suit an object constructed in
    // them.
    alignas(std::max_align_t) static inline unsigned char storage_[128];
    int* steps_;
    double elapsed_ = 0;
};

TEST_F(Actions, AnIdKeptPastItsActionStopsNothingThatCameAfter) {
    auto node = Node::create();
    scene->addChild(node);
    int firstSteps = 0;
    int secondSteps = 0;
    const ActionId first = node->runAction(std::make_unique<OneAddress>(&firstSteps));
    frames(60);  // ended and freed
    EXPECT_EQ(firstSteps, 60);
    EXPECT_EQ(node->runningActionCount(), 0u);

    auto made = std::make_unique<OneAddress>(&secondSteps);
    ASSERT_EQ(static_cast<const void*>(made.get()), OneAddress::address());  // the same address
    const ActionId second = node->runAction(std::move(made));
    EXPECT_EQ(second.index, first.index);  // and the same slot, a generation on
    EXPECT_NE(second, first);

    // Address and slot are the same for both actions, so only the generation in the id tells them
    // apart. Neither the stale id nor a default one may stop the second action, which goes on to
    // count its 10 steps.
    node->stopAction(first);
    node->stopAction(ActionId{});
    frames(10);
    EXPECT_EQ(secondSteps, 10);
    EXPECT_EQ(node->runningActionCount(), 1u);

    node->stopAction(second);
    frames(10);
    EXPECT_EQ(secondSteps, 10);
    EXPECT_EQ(node->runningActionCount(), 0u);
    node->removeFromParent();
}

TEST_F(Actions, ARecursiveDriftKeepsGoingWithoutPilingUp) {
    // Like a drifting picture: wait, move, then start the next step from the callback.
    auto node = Node::create();
    scene->addChild(node);
    int steps = 0;
    // The function refers to itself by reference, so the variable has to live for as long as a
    // running chain can still call it.
    std::function<void()> step = [&] {
        ++steps;
        node->runAction(sequence(delay(0.5), moveBy(0.5, {1, 0}), callBack(step)));
    };
    step();
    // One step comes from the direct call above and one from the end of each 60-frame chain, which
    // makes 1 + 10 = 11. The eleventh chain has only just been started, so x is 10 and a single
    // action is running.
    frames(600);  // 10 s: ten full steps
    EXPECT_EQ(steps, 11);
    EXPECT_FLOAT_EQ(node->position().x, 10);
    EXPECT_EQ(node->runningActionCount(), 1u);
    // Takes the node out of the scene before the locals its callback refers to go out of scope.
    node->removeFromParent();
}

TEST_F(Actions, FlipsAndVisibilityAreInstantSteps) {
    auto node = Sprite::createBlank({10, 10});
    scene->addChild(node);
    node->runAction(
        sequence(delay(0.5), flipX(true), flipY(true), delay(0.5), flipX(false), hide()));
    // The wait of 0.5 s ends on frame 30, and both flips run on that frame: instant steps inside a
    // chain do not take a frame each. The same holds for the last two steps on frame 60.
    frames(29);
    EXPECT_FALSE(node->flipX());
    frames(1);
    EXPECT_TRUE(node->flipX());
    EXPECT_TRUE(node->flipY());
    frames(30);
    EXPECT_FALSE(node->flipX());
    EXPECT_FALSE(node->visible());
}

TEST_F(Actions, FrameAnimationShowsEachFrameForItsDelayAndKeepsTheLast) {
    auto page = picture("frames.png", 64, 16);
    // Four cells of 16 pixels side by side, so the x of the shown texture rectangle divided by 16
    // is the number of the picture.
    for (int i = 0; i < 4; ++i) {
        frame("txt_" + std::to_string(i) + ".png", page, Rect(i * 16.0f, 0, 16, 16));
    }
    testing_support::LogCapture log;
    // The unknown name is logged and left out, and it takes no time either: 3 pictures * 0.5 s * 2
    // rounds = 3.0 s.
    Animation animation =
        Animation::fromFrameNames({"txt_0.png", "txt_1.png", "missing.png", "txt_2.png"}, 0.5, 2);
    EXPECT_EQ(animation.frames.size(), 3u);
    EXPECT_TRUE(log.contains("missing.png"));
    EXPECT_DOUBLE_EQ(animation.duration(), 3.0);

    auto sprite = Sprite::createWithFrameName("txt_0.png");
    scene->addChild(sprite);
    sprite->runAction(animate(animation));
    auto shown = [&] { return sprite->textureRect().origin.x / 16; };
    // Pairs of frames to step and the picture expected afterwards. Pictures change on frames 30
    // and 60, the second round starts on 90, and its last picture comes on 150. The action is over
    // on frame 180, and on frame 210 that picture still shows.
    const std::vector<std::pair<int, float>> timeline = {{29, 0}, {1, 1},  {30, 2}, {30, 0},
                                                         {30, 1}, {29, 1}, {1, 2},  {60, 2}};
    int at = 0;
    for (auto [step, want] : timeline) {
        frames(step);
        at += step;
        EXPECT_EQ(shown(), want) << "frame " << at;
    }
    EXPECT_EQ(sprite->runningActionCount(), 0u);

    // Looped "4294967295 times" with two frames of 1.0 s: still on time after a while.
    auto figure = Sprite::createWithFrameName("txt_0.png");
    scene->addChild(figure);
    figure->runAction(
        animate(Animation::fromFrameNames({"txt_0.png", "txt_1.png"}, 1.0, 4294967295u)));
    // 7 s are three rounds of 2 s and one more second, so the second picture shows, at x 16. One
    // second later the fourth round is complete and the first picture is back.
    frames(60 * 7);
    EXPECT_EQ(figure->textureRect().origin.x, 16);
    frames(60);
    EXPECT_EQ(figure->textureRect().origin.x, 0);
}

TEST_F(Actions, ActionsForAnotherKindOfNodeLogAndWait) {
    testing_support::LogCapture log;
    auto node = Node::create();
    scene->addChild(node);
    // Each step needs a special kind of node and gets a plain one. It logs that, and the chain
    // still has to reach its end within the 20 frames.
    node->runAction(
        sequence(progressFromTo(0.1, 0, 50), animate(Animation{}), waveGrid(0.1, WaveSettings{})));
    frames(20);
    EXPECT_EQ(node->runningActionCount(), 0u);
    EXPECT_TRUE(log.contains("not a progress bar"));
    EXPECT_TRUE(log.contains("not a sprite"));
    EXPECT_TRUE(log.contains("not a grid node"));
}

TEST_F(Actions, WaveGridRunsOnceForItsDuration) {
    auto grid = GridNode::create();
    scene->addChild(grid);
    WaveSettings settings;
    settings.gridColumns = 25;
    settings.gridRows = 25;
    settings.waves = 5;
    settings.amplitude = 50;
    settings.horizontal = false;
    settings.vertical = true;
    grid->runAction(waveGrid(5.0, settings));
    // The effect is already on before a frame has passed, unlike a callback action, which waits
    // for the next step.
    EXPECT_TRUE(grid->effectActive());
    frames(150);
    EXPECT_NEAR(grid->effectTime(), 2.5, 1e-4);
    EXPECT_EQ(grid->wave().gridColumns, 25);
    // The offset may not exceed the amplitude of 50, and it drops back to zero once the effect has
    // ended.
    Vec2 offset = grid->waveOffset({100, 0});
    EXPECT_EQ(offset.x, 0);  // vertical only
    EXPECT_LE(std::abs(offset.y), 50.0f);
    frames(150);
    EXPECT_FALSE(grid->effectActive());
    EXPECT_EQ(grid->waveOffset({100, 0}), Vec2());
}

}  // namespace
}  // namespace core_tests
