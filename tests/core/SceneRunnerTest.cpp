#include <gtest/gtest.h>

#include "engine/actions/Actions.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/TestSupport.h"

namespace core_tests {
namespace {

using namespace engine;

using Scheduling = CoreTest;
using SceneControl = CoreTest;

TEST_F(Scheduling, UpdateGetsTheElapsedSecondsOfEveryFrame) {
    struct Counter : Node {
        std::vector<float> seen;
        void update(float dt) override { seen.push_back(dt); }
    };
    auto counter = std::make_shared<Counter>();
    scene->addChild(counter);
    frames(1);
    EXPECT_TRUE(counter->seen.empty());  // not scheduled yet
    counter->scheduleUpdate();
    runner().stepFrame(1.0 / 60);
    runner().stepFrame(0.25);
    EXPECT_EQ(counter->seen, (std::vector<float>{1.0f / 60, 0.25f}));
    counter->unscheduleUpdate();
    frames(1);
    EXPECT_EQ(counter->seen.size(), 2u);
}

TEST_F(Scheduling, OneShotFiresOnTheFrameItFallsDueUnlessCancelled) {
    auto node = Node::create();
    scene->addChild(node);
    std::vector<std::string> fired;
    node->scheduleOnce("showmenu", 0.5, [&] { fired.push_back("showmenu"); });
    node->scheduleOnce("feverend", 5.0, [&] { fired.push_back("feverend"); });
    node->scheduleOnce("gone", 1.0, [&] { fired.push_back("gone"); });
    EXPECT_TRUE(node->scheduled("gone"));
    node->unschedule("gone");
    EXPECT_FALSE(node->scheduled("gone"));

    frames(29);
    EXPECT_TRUE(fired.empty());
    frames(1);
    EXPECT_EQ(fired, (std::vector<std::string>{"showmenu"}));
    EXPECT_FALSE(node->scheduled("showmenu"));
    frames(269);
    EXPECT_EQ(fired.size(), 1u);
    frames(1);
    EXPECT_EQ(fired, (std::vector<std::string>{"showmenu", "feverend"}));
    frames(120);
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(Scheduling, SchedulingUnderAKeyInUseReplacesTheEarlierCall) {
    auto node = Node::create();
    scene->addChild(node);
    int first = 0, second = 0;
    node->scheduleOnce("k", 0.5, [&] { ++first; });
    frames(20);
    node->scheduleOnce("k", 0.5, [&] { ++second; });
    frames(29);
    EXPECT_EQ(first + second, 0);
    frames(1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(Scheduling, ACallMayRescheduleOrCancelItsOwnKey) {
    auto node = Node::create();
    scene->addChild(node);
    int ticks = 0;
    std::function<void()> tick = [&] {
        ++ticks;
        if (ticks < 3) {
            node->scheduleOnce("tick", 0.1, tick);
        }
    };
    node->scheduleOnce("tick", 0.1, tick);
    int every = 0;
    node->scheduleEvery("every", 0.85, [&] {
        if (++every == 2) {
            node->unschedule("every");
        }
    });
    frames(300);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(every, 2);
}

TEST_F(Scheduling, StoppedLoopRunsNothingUntilRestarted) {
    auto node = Node::create();
    scene->addChild(node);
    int calls = 0;
    node->scheduleOnce("k", 0.5, [&] { ++calls; });
    node->runAction(moveBy(1.0, {60, 0}));
    frames(15);
    runner().stopLoop();
    EXPECT_FALSE(runner().stepFrame());
    for (int i = 0; i < 100; ++i) {
        runner().stepFrame(1.0);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_FLOAT_EQ(node->position().x, 15);
    EXPECT_EQ(runner().frameCount(), 15u);
    runner().startLoop();
    frames(15);
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(node->position().x, 30);
}

// --- fit policy -------------------------------------------------------------------------------

struct FitCase {
    const char* name;
    Size frame;
    Size visible;
    Vec2 origin;
    float scale;
};

TEST_F(SceneControl, CoveringFitCropsTheDesignAreaToTheWindowShape) {
    const std::vector<FitCase> cases = {
        {"design shape", {768, 1024}, {768, 1024}, {0, 0}, 1},
        {"design shape, doubled", {1536, 2048}, {768, 1024}, {0, 0}, 2},
        {"tall phone 1080x2340",
         {1080, 2340},
         {1080 / (2340 / 1024.f), 1024},
         {(768 - 1080 / (2340 / 1024.f)) / 2, 0},
         2340 / 1024.f},
        {"landscape 1920x1080", {1920, 1080}, {768, 432}, {0, 296}, 2.5f},
        {"square 800x800", {800, 800}, {768, 768}, {0, 128}, 800 / 768.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runner().setFrameSize(c.frame);
        EXPECT_EQ(runner().windowSize(), Size(768, 1024));
        EXPECT_NEAR(runner().visibleSize().width, c.visible.width, 1e-2);
        EXPECT_NEAR(runner().visibleSize().height, c.visible.height, 1e-2);
        EXPECT_NEAR(runner().visibleOrigin().x, c.origin.x, 1e-2);
        EXPECT_NEAR(runner().visibleOrigin().y, c.origin.y, 1e-2);
        EXPECT_NEAR(runner().frameScale(), c.scale, 1e-4);
        // The visible part is centred in the design area and the frame maps onto it.
        Vec2 bottomLeft = runner().frameToDesign({0, c.frame.height});
        Vec2 topRight = runner().frameToDesign({c.frame.width, 0});
        EXPECT_NEAR(bottomLeft.x, c.origin.x, 1e-2);
        EXPECT_NEAR(bottomLeft.y, c.origin.y, 1e-2);
        EXPECT_NEAR(topRight.x, c.origin.x + c.visible.width, 1e-2);
        EXPECT_NEAR(topRight.y, c.origin.y + c.visible.height, 1e-2);
    }
    testing_support::LogCapture log;
    runner().setFrameSize({0, 100});
    EXPECT_TRUE(log.contains("ignored"));
    EXPECT_NEAR(runner().visibleSize().width, 800 / (800 / 768.f), 1e-2);
}

// --- scene changes ----------------------------------------------------------------------------

class Screen : public Layer {
  public:
    Screen(Journal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
    ~Screen() override { journal_.add(name_ + ".destroyed"); }
    void onEnter() override { journal_.add(name_ + ".enter"); }
    void onExit() override { journal_.add(name_ + ".exit"); }

  private:
    Journal& journal_;
    std::string name_;
};

std::shared_ptr<Scene> sceneWith(Journal& journal, const std::string& name) {
    auto s = Scene::create();
    s->addChild(std::make_shared<Screen>(journal, name));
    return s;
}

TEST_F(SceneControl, ImmediateReplacementSwapsOnTheNextFrame) {
    Journal journal;
    runner().replaceScene(sceneWith(journal, "title"));
    scene.reset();
    frames(1);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"title.enter"}));
    runner().replaceScene(sceneWith(journal, "game"));
    EXPECT_EQ(runner().runningScene()->children().size(), 1u);
    frames(1);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"title.enter", "title.exit",
                                                         "title.destroyed", "game.enter"}));
    EXPECT_FALSE(runner().inTransition());
    EXPECT_EQ(runner().composition().below, runner().runningScene());
    runner().endScenes();
    EXPECT_EQ(journal.entries.back(), "game.destroyed");
}

TEST_F(SceneControl, PicturesOnlyTheOldSceneUsedAreDroppedWithIt) {
    auto& cache = TextureCache::shared();
    auto picture = [&cache](const char* name) {
        return cache.add(name, Image{1, 1, {0, 0, 0, 0}});
    };
    auto old = Scene::create();
    auto next = Scene::create();
    auto holder = [](std::shared_ptr<Texture> t) {
        return Sprite::createWithTexture(std::move(t));
    };
    old->addChild(holder(picture("old-only.png")));
    old->addChild(holder(picture("both.png")));
    next->addChild(holder(cache.find("both.png")));
    std::shared_ptr<Texture> kept = picture("held-elsewhere.png");
    picture("nobody.png");
    runner().replaceScene(old);
    frames(1);
    runner().replaceScene(next);
    old.reset();
    frames(1);
    EXPECT_EQ(cache.find("old-only.png"), nullptr);
    EXPECT_EQ(cache.find("nobody.png"), nullptr);
    EXPECT_NE(cache.find("both.png"), nullptr);
    EXPECT_EQ(cache.find("held-elsewhere.png"), kept);
}

TEST_F(SceneControl, FadeThroughBlackDarkensTheOldSceneThenRaisesTheNew) {
    Journal journal;
    auto splash = sceneWith(journal, "splash");
    Scene* splashRaw = splash.get();
    runner().replaceScene(std::move(splash));
    scene.reset();
    frames(1);
    // As the splash does: a one-shot 1.5 s later changes the scene through a 0.5 s fade.
    auto loading = sceneWith(journal, "loading");
    Scene* loadingRaw = loading.get();
    splashRaw->scheduleOnce("start", 1.5, [&] {
        runner().replaceScene(std::move(loading), SceneTransition::fadeThroughBlack(0.5));
    });
    frames(90);
    EXPECT_FALSE(runner().inTransition());
    frames(1);  // the change starts: the new scene enters, the old one stays on screen
    EXPECT_TRUE(runner().inTransition());
    EXPECT_EQ(journal.entries.back(), "loading.enter");
    EXPECT_EQ(runner().runningScene(), loadingRaw);
    auto c = runner().composition();
    EXPECT_EQ(c.below, splashRaw);
    EXPECT_EQ(c.above, nullptr);
    EXPECT_NEAR(c.blackOpacity, 17, 1);
    frames(14);  // a quarter of a second in: full black
    c = runner().composition();
    EXPECT_EQ(c.below, splashRaw);
    EXPECT_GE(c.blackOpacity, 254);
    frames(8);
    c = runner().composition();
    EXPECT_EQ(c.below, loadingRaw);
    EXPECT_NEAR(c.blackOpacity, 255 - 8 * 17, 2);
    frames(6);
    EXPECT_TRUE(runner().inTransition());
    EXPECT_EQ(journal.entries.back(), "loading.enter");
    frames(1);  // 2.0 s after the splash was built: the fade is over, the splash is gone
    EXPECT_FALSE(runner().inTransition());
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"splash.enter", "loading.enter",
                                                         "splash.exit", "splash.destroyed"}));
    c = runner().composition();
    EXPECT_EQ(c.below, loadingRaw);
    EXPECT_EQ(c.blackOpacity, 0);
    runner().endScenes();
}

TEST_F(SceneControl, CrossFadeShowsTheOldSceneFadingOverTheNew) {
    Journal journal;
    runner().replaceScene(sceneWith(journal, "title"));
    scene.reset();
    frames(1);
    Scene* title = runner().runningScene();
    runner().replaceScene(sceneWith(journal, "opening"), SceneTransition::crossFade(0.5));
    frames(1);
    Scene* opening = runner().runningScene();
    ASSERT_NE(opening, title);
    // The new scene runs during the cross-fade; the old one is frozen.
    int openingTicks = 0, titleTicks = 0;
    opening->runAction(repeatForever(sequence(delay(0), callBack([&] { ++openingTicks; }))));
    title->runAction(repeatForever(sequence(delay(0), callBack([&] { ++titleTicks; }))));
    frames(14);
    auto c = runner().composition();
    EXPECT_EQ(c.below, opening);
    EXPECT_EQ(c.above, title);
    EXPECT_NEAR(c.aboveOpacity, 128, 1);
    EXPECT_EQ(c.blackOpacity, 0);
    EXPECT_EQ(openingTicks, 14);
    EXPECT_EQ(titleTicks, 0);
    frames(15);
    EXPECT_FALSE(runner().inTransition());
    EXPECT_EQ(runner().composition().above, nullptr);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"title.enter", "opening.enter",
                                                         "title.exit", "title.destroyed"}));
    runner().endScenes();
}

// Counts what reaches a scene: touches begun and ended, keys released.
struct Ears {
    int began = 0, ended = 0, keys = 0;
    void attachTo(Scene& s) {
        TouchListener touch;
        touch.swallowsTouches = true;
        touch.onBegan = [this](const Touch&) { return ++began, true; };
        touch.onEnded = [this](const Touch&) { ++ended; };
        s.addTouchListener(std::move(touch));
        KeyListener key;
        key.onReleased = [this](int) { ++keys; };
        s.addKeyListener(std::move(key));
    }
    int total() const { return began + ended + keys; }
};

TEST_F(SceneControl, DuringACrossFadeOnlyTheIncomingSceneHearsInput) {
    Journal journal;
    runner().replaceScene(sceneWith(journal, "a"));
    scene.reset();
    frames(1);
    Ears outgoing;
    outgoing.attachTo(*runner().runningScene());
    runner().replaceScene(sceneWith(journal, "b"), SceneTransition::crossFade(1.0));
    frames(1);
    ASSERT_TRUE(runner().inTransition());
    Ears incoming;
    incoming.attachTo(*runner().runningScene());
    runner().tap({10, 10});
    runner().keyReleased(KeyCode::kBack);
    EXPECT_EQ(outgoing.total(), 0);
    EXPECT_EQ(incoming.began, 1);
    EXPECT_EQ(incoming.ended, 1);
    EXPECT_EQ(incoming.keys, 1);

    // A touch that begins in the fade and ends after it is still the incoming scene's.
    runner().touchBegan(0, {20, 20});
    frames(60);
    EXPECT_FALSE(runner().inTransition());
    runner().touchEnded(0, {20, 20});
    EXPECT_EQ(incoming.began, 2);
    EXPECT_EQ(incoming.ended, 2);
    EXPECT_EQ(outgoing.total(), 0);
    runner().endScenes();
}

TEST_F(SceneControl, InputIsIgnoredThroughBlackAndAChangeCutsATransitionShort) {
    Journal journal;
    runner().replaceScene(sceneWith(journal, "a"));
    scene.reset();
    frames(1);
    Ears outgoing;
    outgoing.attachTo(*runner().runningScene());
    runner().replaceScene(sceneWith(journal, "b"), SceneTransition::fadeThroughBlack(1.0));
    frames(1);
    Ears incoming;
    incoming.attachTo(*runner().runningScene());
    for (int i = 0; i < 2; ++i) {  // while the old scene darkens, then as the new one shows
        runner().tap({10, 10});
        runner().keyReleased(KeyCode::kBack);
        frames(35);
    }
    EXPECT_EQ(outgoing.total() + incoming.total(), 0);

    runner().replaceScene(sceneWith(journal, "c"), SceneTransition::crossFade(1.0));
    frames(1);
    runner().replaceScene(sceneWith(journal, "d"));
    frames(1);
    EXPECT_FALSE(runner().inTransition());
    EXPECT_EQ(journal.entries, (std::vector<std::string>{
                                   "a.enter", "b.enter", "a.exit", "a.destroyed", "c.enter",
                                   "b.exit", "b.destroyed", "c.exit", "c.destroyed", "d.enter"}));
    runner().endScenes();
}

TEST_F(SceneControl, FirstSceneEntersAtOnceAndMissingScenesAreRefused) {
    runner().endScenes();
    Journal journal;
    testing_support::LogCapture log;
    runner().replaceScene(nullptr);
    EXPECT_TRUE(log.contains("no scene"));
    runner().runFirstScene(sceneWith(journal, "splash"));
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"splash.enter"}));
    runner().endScenes();
}

}  // namespace
}  // namespace core_tests
