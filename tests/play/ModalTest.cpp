/*
 * Checks the timing and input rules of the pop-up window and of the evolution effect by stepping
 * the game frame by frame. Both fixtures build a scene, add the node under test with tags::kWindow
 * as depth and tag, and leave time to the test bodies. Sixty frames make one second, so the
 * expectations sit at exact frame counts, often one frame before and one frame at the moment
 * something happens. Taps advance no time. The order of frames, taps and checks in a test is
 * therefore part of what it verifies.
 */
#include "play/kit/Modal.h"

#include "engine/actions/Actions.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Menu.h"
#include "play/kit/EvoEffect.h"
#include "play/kit/Tags.h"
#include "tests/play/PlayFixture.h"

using namespace engine;
using play_test::PlayTest;

namespace {

// A screen with a button under the window and a button on the window.
class ModalTest : public PlayTest {
  protected:
    void SetUp() override {
        PlayTest::SetUp();
        auto scene = Scene::create();
        screen = Layer::create();
        scene->addChild(screen);
        auto below = MenuItem::createWithFrameNames("button_1.png", "",
                                                    [this](MenuItem&) { ++belowPresses; });
        below->setPosition({384, 200});
        screen->addChild(Menu::create({below}), 10);
        KeyListener keys;
        keys.onReleased = [this](int code) { releasedKeys.push_back(code); };
        screen->addKeyListener(std::move(keys));
        runner().runFirstScene(scene);

        auto made = Modal::create();
        ASSERT_TRUE(made);
        // The fixture holds the window weakly, so once SetUp returns it is not what keeps it
        // alive. That lets the close tests use modal.expired() to show that the window was really
        // released, not just detached.
        modal = made;
        auto ok = MenuItem::createWithFrameNames("button_0.png", "",
                                                 [this](MenuItem&) { ++windowPresses; });
        ok->setPosition({384, 512});
        made->getChildLayer()->addChild(Menu::create({ok}));
        screen->addChild(made, tags::kWindow, tags::kWindow);
    }

    std::shared_ptr<Layer> screen;
    std::weak_ptr<Modal> modal;
    int belowPresses = 0;
    int windowPresses = 0;
    std::vector<int> releasedKeys;
};

}  // namespace

TEST_F(ModalTest, PopsUpDarkAndSwallowsEveryTouchItsWindowDoesNotTake) {
    Layer* child = modal.lock()->getChildLayer();
    // No frame has run yet, so this is the starting size of the pop-up: a tenth of full scale.
    EXPECT_FLOAT_EQ(child->scaleX(), 0.1f);
    EXPECT_EQ(modal.lock()->shade()->opacity(), 150);
    EXPECT_EQ(modal.lock()->shade()->color(), (Color3B{0, 0, 0}));
    EXPECT_EQ(modal.lock()->shade()->contentSize(), runner().windowSize());

    // A button of the window answers during the pop-up.
    frames(3);
    runner().tap({384, 512});
    EXPECT_EQ(windowPresses, 1);

    // Capture starts after the tap on the window's own button, so the count of 2 below covers
    // exactly the two taps that the window has to swallow.
    testing_support::LogCapture log;
    runner().tap({384, 200});  // the dark area over the button beneath
    runner().tap({20, 1000});
    EXPECT_EQ(belowPresses, 0);
    EXPECT_EQ(log.count("modal ontouchbegan"), 2);

    // With the three frames above this makes six, 0.1 s, where the window overshoots to 1.1. Six
    // more bring it to 0.2 s, settled at 1.0.
    frames(3);
    EXPECT_NEAR(child->scaleX(), 1.1f, 1e-4);
    frames(6);
    EXPECT_NEAR(child->scaleX(), 1.0f, 1e-4);
    EXPECT_NEAR(child->scaleY(), 1.0f, 1e-4);

    // Keys are not blocked.
    runner().keyReleased(KeyCode::kBack);
    EXPECT_EQ(releasedKeys, std::vector<int>{KeyCode::kBack});
}

TEST_F(ModalTest, CloseSquashesThenRunsTheCallbackAndGoes) {
    // Twelve frames finish the pop-up, so the squash starts from scale 1.0 and not from a size
    // halfway through the animation.
    frames(12);
    int calls = 0;
    {
        Modal::Callback callback = [&calls] { ++calls; };
        // The local callback dies at the end of this block, long before frame 18 when it is due. A
        // reference to it kept by the window would dangle by then.
        modal.lock()->close(callback);
    }  // the modal keeps its own copy
    // A weak pointer watches the layer without prolonging its life. The checks below dereference
    // lock(), so the layer must outlive its removal from the window at frame 12.
    std::weak_ptr<Node> child = modal.lock()->getChildLayer()->shared_from_this();
    frames(6);
    EXPECT_NEAR(child.lock()->scaleX(), 1.0f, 1e-4);
    EXPECT_NEAR(child.lock()->scaleY(), 0.1f, 1e-4);
    frames(6);
    EXPECT_EQ(child.lock()->parent(), nullptr);  // gone from the window after 0.2 s
    runner().tap({384, 200});
    EXPECT_EQ(belowPresses, 0);  // still blocking while closing
    // Frames 6 + 6 + 5 = 17: one short of the end, so the callback must not have run and the
    // window must still be on the screen.
    frames(5);
    EXPECT_EQ(calls, 0);
    EXPECT_NE(screen->childByTag(tags::kWindow), nullptr);
    frames(1);  // 0.3 s
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(screen->childByTag(tags::kWindow), nullptr);
    EXPECT_TRUE(modal.expired());
    runner().tap({384, 200});
    EXPECT_EQ(belowPresses, 1);
    // Half a second more shows that the callback runs once and is not repeated.
    frames(30);
    EXPECT_EQ(calls, 1);
}

TEST_F(ModalTest, Close2SlidesDownAndEmptyCallbacksAreSkipped) {
    frames(12);
    Layer* child = modal.lock()->getChildLayer();
    // Read before closing starts, since the slide is measured from here: one visible screen height
    // down within 18 frames, 0.3 s.
    const float y0 = child->position().y;
    modal.lock()->close2(nullptr);
    frames(18);
    EXPECT_NEAR(child->position().y, y0 - runner().visibleSize().height, 1e-3);
    // 18 + 11 = 29 frames. The window stays on the screen after its layer has slid out and is
    // removed on frame 30.
    frames(11);
    EXPECT_NE(screen->childByTag(tags::kWindow), nullptr);
    frames(1);  // 0.5 s
    EXPECT_EQ(screen->childByTag(tags::kWindow), nullptr);
}

TEST_F(ModalTest, Close2RunsItsCallbackAtHalfASecond) {
    int calls = 0;
    // Called without waiting for the pop-up to finish; the half second still counts from this
    // call, so 29 frames give no callback and the 30th gives one.
    modal.lock()->close2([&calls] { ++calls; });
    frames(29);
    EXPECT_EQ(calls, 0);
    frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(modal.expired());
}

namespace {

class EvoEffectTest : public PlayTest {
  protected:
    void SetUp() override {
        PlayTest::SetUp();
        auto scene = Scene::create();
        runner().runFirstScene(scene);
        // Music has to start before the effect is made, so that the stop it causes is the last
        // recorded audio event.
        AudioManager::getInstance().playBGM("bgm_se/main.mp3");
        auto made = EvoEffect::create();
        ASSERT_TRUE(made);
        effect = made;
        scene->addChild(made, tags::kWindow, tags::kWindow);
    }

    // The picture inside the clipping node drawn at z.
    static Node* panelPicture(Node& effect, int z) {
        for (const auto& child : effect.children()) {
            if (child->localZ() == z && child->kind() == NodeKind::Clipping) {
                // An empty clipping node gives nullptr just as a missing one does, so a test that
                // cares about the difference checks childAtZ first.
                return child->children().empty() ? nullptr : child->children().front().get();
            }
        }
        return nullptr;
    }
    // Returns the first child at that depth, whatever its kind. The pointer is borrowed from the
    // tree and holds only while the effect keeps the child.
    static Node* childAtZ(Node& effect, int z) {
        for (const auto& child : effect.children()) {
            if (child->localZ() == z) {
                return child.get();
            }
        }
        return nullptr;
    }

    std::shared_ptr<EvoEffect> effect;
};

}  // namespace

TEST_F(EvoEffectTest, BuildsDarkStopsTheMusicAndShowsTheBackground) {
    EXPECT_EQ(audio->events().back().kind, RecordingAudioBackend::Event::Kind::StopMusic);
    EXPECT_EQ(effect->shade()->opacity(), 200);
    Node* bg = effect->childByTag(29);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->localZ(), 29);
    EXPECT_EQ(bg->position(), (Vec2{384, 512}));
}

TEST_F(EvoEffectTest, SlidesTheLookIntoBothPanelsInOneSecond) {
    effect->start(3);
    EXPECT_EQ(effects(), std::vector<std::string>{"bgm_se/debut_0.mp3"});

    // The casts are unchecked and rely on depths 24 and 25 holding clipping nodes.
    auto* leftClip = static_cast<ClippingNode*>(childAtZ(*effect, 24));
    auto* rightClip = static_cast<ClippingNode*>(childAtZ(*effect, 25));
    ASSERT_NE(leftClip, nullptr);
    ASSERT_NE(rightClip, nullptr);
    // Offsets from the screen centre (384, 512): the left panel sits at (244, 685), the right one
    // at (524, 390).
    EXPECT_EQ(leftClip->position(), (Vec2{384 - 140, 512 + 173}));
    EXPECT_EQ(rightClip->position(), (Vec2{384 + 140, 512 - 122}));
    for (ClippingNode* clip : {leftClip, rightClip}) {
        ASSERT_NE(clip->stencil(), nullptr);
        EXPECT_FALSE(clip->inverted());
        EXPECT_FLOAT_EQ(clip->alphaThreshold(), 0);
    }
    ASSERT_NE(childAtZ(*effect, 26), nullptr);
    // The nodes at 26 and 27 must share the positions of the panels at 24 and 25, or they would be
    // drawn out of line with them.
    EXPECT_EQ(childAtZ(*effect, 26)->position(), leftClip->position());
    ASSERT_NE(childAtZ(*effect, 27), nullptr);
    EXPECT_EQ(childAtZ(*effect, 27)->position(), rightClip->position());

    Node* left = panelPicture(*effect, 24);
    Node* right = panelPicture(*effect, 25);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    auto* leftSprite = static_cast<Sprite*>(left);
    // Look 3 becomes "03" in the file name, so the number is padded to two digits.
    EXPECT_NE(leftSprite->texture()->name().find("debut_first_girl_03.png"), std::string::npos);
    EXPECT_EQ(left->position(), (Vec2{-70, -800}));
    EXPECT_EQ(right->position(), (Vec2{70, 800}));
    frames(30);
    // The left picture travels 650 points, from -800 to -150. Half the time covers 325, which puts
    // it at -475, so the motion is linear.
    EXPECT_NEAR(left->position().y, -800 + 325, 0.5);
    frames(30);
    EXPECT_NEAR(left->position().y, -150, 1e-3);
    EXPECT_NEAR(right->position().y, 250, 1e-3);
    frames(60);
    // Searched through the scene because the fixture's own shared pointer would keep the effect
    // alive even after it had been removed.
    EXPECT_NE(runner().runningScene()->childByTag(tags::kWindow),
              nullptr);  // it never leaves itself
}

TEST_F(EvoEffectTest, AMissingLookLeavesThePanelsEmpty) {
    effect->start(42);
    EXPECT_NE(childAtZ(*effect, 24), nullptr);
    EXPECT_EQ(panelPicture(*effect, 24), nullptr);
    // One frame past the one-second slide, so the whole run is stepped through with no picture to
    // move.
    frames(61);
}
