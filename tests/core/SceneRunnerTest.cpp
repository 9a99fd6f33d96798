/*
 * Steps a scene runner frame by frame and checks scheduled calls, the fitting of a 768 x 1024
 * design into differently shaped frames, overlays, and scene changes with their transitions and
 * input. Both suites are aliases of one fixture, which supplies the runner and a starting scene.
 * The expected numbers rest on frames(n) being n steps of 1/60 s, so 0.5 s is 30 frames. A
 * replacement takes effect on the following frame, which is why replaceScene is followed by
 * frames(1) before results are read. Scenes write to journals and counters local to a test, so
 * such tests call endScenes before those locals go out of scope.
 */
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

// Being in the scene is not enough to receive updates: they begin with scheduleUpdate and stop
// with unscheduleUpdate.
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
    // The comparison is exact: the double passed to stepFrame reaches update as a float, and a
    // long frame of 0.25 s arrives whole, neither clamped nor split into smaller steps.
    EXPECT_EQ(counter->seen, (std::vector<float>{1.0f / 60, 0.25f}));
    counter->unscheduleUpdate();
    frames(1);
    EXPECT_EQ(counter->seen.size(), 2u);
}

// At 60 frames a second the 0.5 s call is due on frame 30 and the 5.0 s call on frame 300. Each is
// checked one frame early and then on the frame itself, so a drift of a single frame in either
// direction fails.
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
    // A one-shot frees its key once it has fired, so scheduled reports only calls that are still
    // waiting.
    EXPECT_FALSE(node->scheduled("showmenu"));
    frames(269);
    EXPECT_EQ(fired.size(), 1u);
    frames(1);
    EXPECT_EQ(fired, (std::vector<std::string>{"showmenu", "feverend"}));
    // Runs on to frame 420. No call fires twice, and the cancelled one, which would have been due
    // on frame 60, stays silent.
    frames(120);
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(Scheduling, SchedulingUnderAKeyInUseReplacesTheEarlierCall) {
    auto node = Node::create();
    scene->addChild(node);
    int first = 0, second = 0;
    node->scheduleOnce("k", 0.5, [&] { ++first; });
    frames(20);
    // Replacing a call restarts its delay. Scheduled after frame 20, the second call is due on
    // frame 50. The 29 frames that follow end on frame 49, well past frame 30 where the first call
    // would have fired, and the sum is still 0.
    node->scheduleOnce("k", 0.5, [&] { ++second; });
    frames(29);
    EXPECT_EQ(first + second, 0);
    frames(1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

// The scheduler must cope with its entries changing while it is running one of them: a call may
// add an entry under the key being fired, or remove the repeating entry that invoked it.
TEST_F(Scheduling, ACallMayRescheduleOrCancelItsOwnKey) {
    auto node = Node::create();
    scene->addChild(node);
    int ticks = 0;
    // Spelled as std::function because the lambda names itself; with auto the type would not yet
    // be known inside its own initialiser. It captures by reference, so tick and ticks must
    // outlive the scheduled calls.
    std::function<void()> tick = [&] {
        ++ticks;
        if (ticks < 3) {
            node->scheduleOnce("tick", 0.1, tick);
        }
    };
    node->scheduleOnce("tick", 0.1, tick);
    int every = 0;
    // An interval of 0.85 s falls due near frames 51 and 102. The 300 frames below leave room for
    // five firings, so a final count of 2 shows that the cancel from inside the call took effect.
    node->scheduleEvery("every", 0.85, [&] {
        if (++every == 2) {
            node->unschedule("every");
        }
    });
    frames(300);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(every, 2);
}

// Time offered to a stopped loop is lost, not saved up. After 15 frames, 100 steps of a second
// each change nothing, and 15 more frames after the restart complete the 0.5 s delay and bring the
// node to x = 30.
TEST_F(Scheduling, StoppedLoopRunsNothingUntilRestarted) {
    auto node = Node::create();
    scene->addChild(node);
    int calls = 0;
    node->scheduleOnce("k", 0.5, [&] { ++calls; });
    node->runAction(moveBy(1.0, {60, 0}));
    frames(15);
    runner().stopLoop();
    // stepFrame returns false while the loop is stopped, and such steps do not count towards
    // frameCount either.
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
    Rect visible;  // what a scene entering now lays out against
    Rect view;     // what the whole frame shows
    // Frame units per design unit, the same on both axes: 720 / 576 = 1.25 for the 720x1280 row.
    float scale;
};

// Compares with a tolerance of a hundredth of a design unit, since the rectangles come from float
// divisions that need not round alike.
void expectNear(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-2);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-2);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-2);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-2);
}

// The frame's corners map onto the view's, and the design point at the frame's centre is the
// visible rectangle's centre.
void expectFrameMapsOntoView(const SceneRunner& r, Size frame) {
    const Rect view = r.fit().view;
    // Frame coordinates grow downwards and design coordinates upwards, so the frame's bottom left
    // is y = frame.height and must land on the view's minY.
    const Vec2 bottomLeft = r.frameToDesign({0, frame.height});
    const Vec2 topRight = r.frameToDesign({frame.width, 0});
    const Vec2 centre = r.frameToDesign({frame.width / 2, frame.height / 2});
    EXPECT_NEAR(bottomLeft.x, view.minX(), 1e-2);
    EXPECT_NEAR(bottomLeft.y, view.minY(), 1e-2);
    EXPECT_NEAR(topRight.x, view.maxX(), 1e-2);
    EXPECT_NEAR(topRight.y, view.maxY(), 1e-2);
    EXPECT_NEAR(centre.x, r.visibleOrigin().x + r.visibleSize().width / 2, 1e-2);
    EXPECT_NEAR(centre.y, r.visibleOrigin().y + r.visibleSize().height / 2, 1e-2);
}

// Between 9:16 and 3:4 the full height of 1024 is shown and the width follows the frame: 640x960
// has scale 960 / 1024 = 0.9375 and shows 640 / 0.9375 = 682.67 units. Outside that range the
// visible width stops at 576 or 768 and bars fill the rest.
TEST_F(SceneControl, FramesFrom3By4To9By16AreCoveredTallerAndWiderOnesShowTheirPartWithBars) {
    const float wideW = 1280 / (1005 / 1024.f);
    const float landW = 1920 / (1080 / 1024.f);
    // A frame taller than 9:16 shows the 576 x 1024 column at its width, bars above and below.
    auto column = [](Size frame) {
        // For 390x844 the scale is 390 / 576 = 0.677 and the view is 844 / 0.677 = 1246.5 units
        // high. Centred on y = 512 it starts at about -111, which is the height of each bar.
        const float scale = frame.width / 576;
        const float viewH = frame.height / scale;
        return FitCase{"", frame, {96, 0, 576, 1024}, {96, 512 - viewH / 2, 576, viewH}, scale};
    };
    // A frame wider than 3:4 shows the whole design at its height, bars at the sides.
    auto whole = [](Size frame) {
        // For 1024x768 the scale is 768 / 1024 = 0.75 and the view is 1365.3 units wide. Centred
        // on x = 384 it starts at about -298.7.
        const float scale = frame.height / 1024;
        const float viewW = frame.width / scale;
        return FitCase{"", frame, {0, 0, 768, 1024}, {384 - viewW / 2, 0, viewW, 1024}, scale};
    };
    // The two helpers above leave the name empty; this fills it in on a copy, so that a failing
    // row can be told apart in the trace.
    auto named = [](const char* name, FitCase c) {
        c.name = name;
        return c;
    };
    const std::vector<FitCase> cases = {
        {"design shape", {768, 1024}, {0, 0, 768, 1024}, {0, 0, 768, 1024}, 1},
        {"design shape, doubled", {1536, 2048}, {0, 0, 768, 1024}, {0, 0, 768, 1024}, 2},
        {"9:16 720x1280", {720, 1280}, {96, 0, 576, 1024}, {96, 0, 576, 1024}, 1.25f},
        {"2:3 640x960",
         {640, 960},
         {(768 - 2048 / 3.f) / 2, 0, 2048 / 3.f, 1024},
         {(768 - 2048 / 3.f) / 2, 0, 2048 / 3.f, 1024},
         0.9375f},
        named("19.5:9 390x844", column({390, 844})),
        named("20:9 360x800", column({360, 800})),
        named("tall phone 1080x2340", column({1080, 2340})),
        {"maximised 1280x1005",
         {1280, 1005},
         {0, 0, 768, 1024},
         {(768 - wideW) / 2, 0, wideW, 1024},
         1005 / 1024.f},
        {"landscape 1920x1080",
         {1920, 1080},
         {0, 0, 768, 1024},
         {(768 - landW) / 2, 0, landW, 1024},
         1080 / 1024.f},
        named("landscape 1024x768", whole({1024, 768})),
        named("landscape phone 844x390", whole({844, 390})),
        named("ultra-wide 2560x1080", whole({2560, 1080})),
        {"square 800x800", {800, 800}, {0, 0, 768, 1024}, {-128, 0, 1024, 1024}, 800 / 1024.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runner().setFrameSize(c.frame);
        // A running scene keeps the rectangle it entered with, so each row needs a fresh scene to
        // be laid out for the new size.
        runner().replaceScene(Scene::create());
        frames(1);
        // The window size is the design size whatever the frame; only the visible rectangle, the
        // view and the scale follow the frame.
        EXPECT_EQ(runner().windowSize(), Size(768, 1024));
        expectNear({runner().visibleOrigin().x, runner().visibleOrigin().y,
                    runner().visibleSize().width, runner().visibleSize().height},
                   c.visible);
        expectNear(runner().fit().view, c.view);
        EXPECT_NEAR(runner().frameScale(), c.scale, 1e-4);
        expectFrameMapsOntoView(runner(), c.frame);
    }
    testing_support::LogCapture log;
    // A frame without width is refused and the previous fit stays. The scale expected below is
    // that of the square 800x800 row, so that row has to remain last in the table.
    runner().setFrameSize({0, 100});
    EXPECT_TRUE(log.contains("ignored"));
    EXPECT_NEAR(runner().frameScale(), 800 / 1024.f, 1e-4);
}

TEST_F(SceneControl, ARunningSceneKeepsItsRectangleThroughResizesAndTheNextOneAdoptsTheShape) {
    // A tall window: the entering scene crops the sides.
    runner().setFrameSize({600, 1000});
    runner().replaceScene(Scene::create());
    frames(1);
    // 600x1000 lies between 9:16 and 3:4: the scale is 1000 / 1024, so 600 frame units show 614.4
    // design units, centred from x = 76.8.
    const Rect tall{(768 - 614.4f) / 2, 0, 614.4f, 1024};
    expectNear(runner().fit().visible, tall);

    // Maximised while it runs: the same rectangle, whole and centred, bars at the sides.
    runner().setFrameSize({1280, 1005});
    expectNear(runner().fit().visible, tall);
    EXPECT_TRUE(runner().fit().hasBars());
    EXPECT_NEAR(runner().frameScale(), 1005 / 1024.f, 1e-4);
    expectFrameMapsOntoView(runner(), {1280, 1005});
    // A touch on the left bar lands left of what the scene shows.
    EXPECT_LT(runner().frameToDesign({10, 500}).x, tall.minX());

    // Made tall and narrow while it runs: bars above and below.
    runner().setFrameSize({400, 1200});
    expectNear(runner().fit().visible, tall);
    // The width now limits the scale: 400 / 614.4 = 0.651, at which the frame's height of 1200
    // spans 1843.2 design units, far more than the 1024 the scene uses.
    EXPECT_NEAR(runner().frameScale(), 400 / 614.4f, 1e-4);
    EXPECT_NEAR(runner().fit().view.size.height, 1200 / (400 / 614.4f), 1e-2);
    expectFrameMapsOntoView(runner(), {400, 1200});

    // The next scene lays itself out for the window as it is now, also through a transition.
    runner().replaceScene(Scene::create(), SceneTransition::crossFade(0.5));
    frames(1);
    // 400x1200 is narrower than 9:16, so the entering scene gets the 576 column and still has
    // bars. The fit already belongs to the incoming scene on the first frame of the fade.
    expectNear(runner().fit().visible, {96, 0, 576, 1024});
    EXPECT_TRUE(runner().fit().hasBars());
    runner().setFrameSize({1280, 1005});
    runner().replaceScene(Scene::create());
    frames(1);
    expectNear(runner().fit().visible, {0, 0, 768, 1024});
}

// Two rectangles are in play after a resize: visibleOrigin and visibleSize describe the running
// scene, layoutRect what a scene built now would get. buildScene makes the first pair report the
// layout rectangle while the builder runs, puts the old values back afterwards, and has the new
// scene enter with the rectangle it was built for.
TEST_F(SceneControl, AScreenBuiltAfterAResizeReadsTheNewShapeAndEntersWithIt) {
    runner().setFrameSize({768, 1024});
    runner().replaceScene(Scene::create());
    frames(1);
    const Rect whole{0, 0, 768, 1024};
    const Rect column{96, 0, 576, 1024};
    runner().setFrameSize({720, 1280});
    // The running scene keeps its rectangle: what it reads while it runs stays the same.
    EXPECT_EQ(runner().visibleOrigin(), whole.origin);
    EXPECT_EQ(runner().visibleSize(), whole.size);
    EXPECT_EQ(runner().layoutRect(), column);
    Rect readWhileBuilt;
    auto next = runner().buildScene([&] {
        readWhileBuilt = Rect(runner().visibleOrigin().x, runner().visibleOrigin().y,
                              runner().visibleSize().width, runner().visibleSize().height);
        return Scene::create();
    });
    EXPECT_EQ(readWhileBuilt, column);
    EXPECT_EQ(runner().visibleSize(), whole.size);
    // Made wide again before it enters: it enters with what it was built for, fitted.
    runner().setFrameSize({1280, 1005});
    runner().replaceScene(next);
    frames(1);
    EXPECT_EQ(runner().fit().visible, column);
    EXPECT_TRUE(runner().fit().hasBars());
    // A builder that gives nothing leaves everything as it was.
    EXPECT_EQ(runner().buildScene([] { return std::shared_ptr<Scene>(); }), nullptr);
    EXPECT_EQ(runner().visibleSize(), column.size);
}

// --- overlays ---------------------------------------------------------------------------------

struct InputTally {
    int sceneTouches = 0, sceneKeys = 0, overlayTouches = 0, overlayKeys = 0;
};

// A listener on `node` that counts touches (claiming them when told) and keys.
void listen(Node& node, int& touches, int& keys, bool claims) {
    TouchListener touch;
    touch.swallowsTouches = true;
    touch.onBegan = [&touches, claims](const Touch&) { return ++touches, claims; };
    node.addTouchListener(std::move(touch));
    KeyListener key;
    key.onReleased = [&keys](int) { ++keys; };
    node.addKeyListener(std::move(key));
}

// A modal overlay shuts out whatever lies below it, whether or not its own listener claims the
// touch. A plain overlay is passed over entirely, even though its listener here would claim and
// swallow every touch.
TEST_F(SceneControl, AModalOverlayTakesEveryTouchAndKeyAndOthersTakeNone) {
    InputTally n;
    listen(*scene, n.sceneTouches, n.sceneKeys, true);
    auto decoration = Node::create();
    int decoTouches = 0, decoKeys = 0;
    listen(*decoration, decoTouches, decoKeys, true);
    runner().addOverlay(decoration, false);
    runner().tap({100, 100});
    runner().keyReleased(KeyCode::kBack);
    EXPECT_EQ(n.sceneTouches + n.sceneKeys, 2) << "a plain overlay leaves input to the scene";

    // The sheet's listener does not claim the touch, and still the scene hears nothing.
    auto sheet = Node::create();
    listen(*sheet, n.overlayTouches, n.overlayKeys, false);
    runner().addOverlay(sheet, true);
    EXPECT_TRUE(runner().modalOverlayShown());
    runner().tap({100, 100});
    runner().keyReleased(KeyCode::kBack);
    // Also while scenes change under it.
    runner().replaceScene(Scene::create(), SceneTransition::crossFade(1.0));
    frames(1);
    ASSERT_TRUE(runner().inTransition());
    runner().tap({100, 100});
    // The scene's counts are still the one tap and one key from before the sheet was shown. The
    // sheet has two taps, the second made during the transition, and one key.
    EXPECT_EQ(n.sceneTouches, 1);
    EXPECT_EQ(n.sceneKeys, 1);
    EXPECT_EQ(n.overlayTouches, 2);
    EXPECT_EQ(n.overlayKeys, 1);
    EXPECT_EQ(decoTouches + decoKeys, 0);

    runner().removeOverlay(sheet.get());
    EXPECT_FALSE(runner().modalOverlayShown());
    EXPECT_FALSE(sheet->running());
    runner().removeOverlay(sheet.get());  // a second time: nothing
    // Only the decoration is left; removing the sheet again neither fails nor takes another
    // overlay with it.
    EXPECT_EQ(runner().overlays().size(), 1u);
}

// Overlays belong to the runner and not to a scene. Their actions and scheduled calls advance with
// the loop, a scene change does not interrupt them, and endScenes removes them.
TEST_F(SceneControl, OverlaysRunWithTheLoopStayAcrossSceneChangesAndGoWithTheScenes) {
    struct Watched : Node {
        Journal* journal = nullptr;
        void onEnter() override { journal->add("enter"); }
        void onExit() override { journal->add("exit"); }
    };
    Journal journal;
    auto overlay = std::make_shared<Watched>();
    overlay->journal = &journal;
    auto child = Node::create();
    overlay->addChild(child);
    child->runAction(moveBy(1.0, {60, 0}));
    int calls = 0;
    overlay->scheduleOnce("k", 0.25, [&] { ++calls; });
    runner().addOverlay(overlay, true);
    runner().addOverlay(overlay, false);  // refused: already there
    EXPECT_EQ(runner().overlays().size(), 1u);

    frames(30);
    runner().replaceScene(Scene::create());
    frames(30);
    // The one-second move got 30 frames before the scene change and 30 after it, so reaching the
    // full 60 means that no frame was lost or restarted at the change.
    EXPECT_FLOAT_EQ(child->position().x, 60);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(child->running());
    EXPECT_TRUE(runner().runningScene()->children().empty()) << "never part of a scene";

    runner().endScenes();
    EXPECT_TRUE(runner().overlays().empty());
    // One enter and one exit: neither the refused second add nor the scene change made the overlay
    // enter again.
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"enter", "exit"}));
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

// The scene is the only owner of its Screen, so the "destroyed" entry appears when the scene lets
// go of it.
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
    // Without a transition the old scene exits and is destroyed before the new one enters. With a
    // transition the order is reversed: the new one enters first, and the old one leaves when the
    // transition ends.
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"title.enter", "title.exit",
                                                         "title.destroyed", "game.enter"}));
    EXPECT_FALSE(runner().inTransition());
    EXPECT_EQ(runner().composition().below, runner().runningScene());
    runner().endScenes();
    EXPECT_EQ(journal.entries.back(), "game.destroyed");
}

// Unused pictures may be dropped only after the incoming scene has entered and run its first
// update. Dropping them earlier would lose pictures that only the old scene held but the new one
// is about to ask for.
TEST_F(SceneControl, PicturesOnlyTheOldSceneUsedAreDroppedWithIt) {
    auto& cache = TextureCache::shared();
    cache.setUnusedBudget(0);  // no picture kept for a later screen
    auto picture = [&cache](const char* name) {
        return cache.add(name, Image{1, 1, {0, 0, 0, 0}});
    };
    // Asks for pictures as it enters and in its first frame, as screens do: the old scene's
    // are still there to be found.
    struct Next : Scene {
        std::shared_ptr<Texture> onEntering, onFirstFrame;
        void onEnter() override {
            onEntering = TextureCache::shared().find("asked-on-enter.png");
            // The update scheduled here already runs in the frame of the change, so the single
            // frame stepped after the replacement covers both lookups.
            scheduleUpdate();
        }
        void update(float) override {
            if (!onFirstFrame) {
                onFirstFrame = TextureCache::shared().find("asked-in-first-frame.png");
            }
        }
    };
    auto old = Scene::create();
    auto next = std::make_shared<Next>();
    auto holder = [](std::shared_ptr<Texture> t) {
        return Sprite::createWithTexture(std::move(t));
    };
    old->addChild(holder(picture("old-only.png")));
    old->addChild(holder(picture("both.png")));
    old->addChild(holder(picture("asked-on-enter.png")));
    old->addChild(holder(picture("asked-in-first-frame.png")));
    next->addChild(holder(cache.find("both.png")));
    std::shared_ptr<Texture> kept = picture("held-elsewhere.png");
    // The returned pointer is discarded, so nothing but the cache knows this picture and it counts
    // as unused.
    picture("nobody.png");
    runner().replaceScene(old);
    frames(1);
    runner().replaceScene(next);
    // The test's own reference has to go before the frame is stepped, or the old scene and its
    // pictures would survive the change.
    old.reset();
    frames(1);
    EXPECT_EQ(cache.find("old-only.png"), nullptr);
    EXPECT_EQ(cache.find("nobody.png"), nullptr);
    EXPECT_NE(cache.find("both.png"), nullptr);
    EXPECT_EQ(cache.find("held-elsewhere.png"), kept);
    EXPECT_NE(next->onEntering, nullptr);
    EXPECT_NE(next->onFirstFrame, nullptr);
    // The cache is shared by the whole process, so the budget of 0 must not leak into other tests.
    cache.setUnusedBudget(TextureCache::kDefaultUnusedBudget);
}

TEST_F(SceneControl, FadeThroughBlackDarkensTheOldSceneThenRaisesTheNew) {
    Journal journal;
    auto splash = sceneWith(journal, "splash");
    // Raw pointers are taken before the scenes are moved into the runner and serve to identify
    // them afterwards. The runner keeps the splash alive until the fade ends, so its pointer is
    // only used up to that point.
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
    // The one-shot fires on the 90th frame and only requests the change; the transition itself
    // begins on the next frame.
    frames(90);
    EXPECT_FALSE(runner().inTransition());
    frames(1);  // the change starts: the new scene enters, the old one stays on screen
    EXPECT_TRUE(runner().inTransition());
    EXPECT_EQ(journal.entries.back(), "loading.enter");
    EXPECT_EQ(runner().runningScene(), loadingRaw);
    auto c = runner().composition();
    EXPECT_EQ(c.below, splashRaw);
    EXPECT_EQ(c.above, nullptr);
    // Each half of the fade lasts 0.25 s, or 15 frames, so black changes by 255 / 15 = 17 a frame:
    // 17 after the first frame and 255 after the fifteenth. Eight frames later it is down to 119,
    // with the new scene now underneath.
    EXPECT_NEAR(c.blackOpacity, 17, 1);
    frames(14);  // a quarter of a second in: full black
    c = runner().composition();
    EXPECT_EQ(c.below, splashRaw);
    EXPECT_GE(c.blackOpacity, 254);
    frames(8);
    c = runner().composition();
    EXPECT_EQ(c.below, loadingRaw);
    EXPECT_NEAR(c.blackOpacity, 255 - 8 * 17, 2);
    // This makes 29 of the fade's 30 frames, so the old scene has not yet left.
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
    // A zero delay followed by a callback completes one round per frame, which turns the counters
    // into a count of the frames each scene ran.
    opening->runAction(repeatForever(sequence(delay(0), callBack([&] { ++openingTicks; }))));
    title->runAction(repeatForever(sequence(delay(0), callBack([&] { ++titleTicks; }))));
    frames(14);
    auto c = runner().composition();
    EXPECT_EQ(c.below, opening);
    EXPECT_EQ(c.above, title);
    // With the first frame of the change this is frame 15 of 30: the old scene is at half opacity,
    // 255 / 2 rounded to 128.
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
    // The callbacks capture this, so the object must stay in place and outlive the scene's
    // listeners. Returning true claims the touch, so that its end is delivered here as well.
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
    // The incoming scene is the running scene from the first frame of the fade, so it can already
    // be reached through the runner here.
    incoming.attachTo(*runner().runningScene());
    runner().tap({10, 10});
    runner().keyReleased(KeyCode::kBack);
    EXPECT_EQ(outgoing.total(), 0);
    EXPECT_EQ(incoming.began, 1);
    EXPECT_EQ(incoming.ended, 1);
    EXPECT_EQ(incoming.keys, 1);

    // A touch that begins in the fade and ends after it is still the incoming scene's.
    runner().touchBegan(0, {20, 20});
    // Together with the frame already stepped this makes 61, one more than the 60 frames of the
    // one-second fade, so the touch ends after the transition does.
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
    // The first round sends input on frame 1, while black rises. Its 35 frames lead to frame 36,
    // past the midpoint at 30, where the second round sends input as the new scene appears. The
    // last 35 carry the fade past its end at frame 60.
    for (int i = 0; i < 2; ++i) {  // while the old scene darkens, then as the new one shows
        runner().tap({10, 10});
        runner().keyReleased(KeyCode::kBack);
        frames(35);
    }
    EXPECT_EQ(outgoing.total() + incoming.total(), 0);

    runner().replaceScene(sceneWith(journal, "c"), SceneTransition::crossFade(1.0));
    frames(1);
    // Requested one frame into the cross-fade from b to c. The next frame first finishes that
    // fade, so b exits and is destroyed, and then swaps c for d in the immediate order.
    runner().replaceScene(sceneWith(journal, "d"));
    frames(1);
    EXPECT_FALSE(runner().inTransition());
    EXPECT_EQ(journal.entries, (std::vector<std::string>{
                                   "a.enter", "b.enter", "a.exit", "a.destroyed", "c.enter",
                                   "b.exit", "b.destroyed", "c.exit", "c.destroyed", "d.enter"}));
    runner().endScenes();
}

TEST_F(SceneControl, FirstSceneEntersAtOnceAndMissingScenesAreRefused) {
    // Ends the fixture's scene first, so that the runner has none when runFirstScene is called.
    runner().endScenes();
    Journal journal;
    testing_support::LogCapture log;
    runner().replaceScene(nullptr);
    EXPECT_TRUE(log.contains("no scene"));
    runner().runFirstScene(sceneWith(journal, "splash"));
    // No frame has been stepped: unlike replaceScene, runFirstScene has the scene enter within the
    // call itself.
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"splash.enter"}));
    runner().endScenes();
}

}  // namespace
}  // namespace core_tests
