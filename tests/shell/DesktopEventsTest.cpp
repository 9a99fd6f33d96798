#include <SDL.h>

#include "bridge/NativeCodeLauncher.h"
#include "engine/input/KeyListener.h"
#include "engine/input/TouchListener.h"
#include "engine/scene/Sprite.h"
#include "host/driver/DesktopLoop.h"
#include "host/driver/ScriptRunner.h"
#include "host/overlay/HostDialogs.h"
#include "tests/shell/ShellFixture.h"

namespace {

using shell_testing::ShellTest;

// Stands in for a screen of the game.
class ProbeScreen : public ScreenLayer {
  public:
    // The id makes the layer pass for the Game screen, which the script line "expect scene Game"
    // relies on.
    SceneId screenId() const override { return SceneId::Game; }
};

class DesktopEventsTest : public ShellTest {
  protected:
    // The base SetUp comes first, before options() is read and the session is started with the
    // changed window size.
    void SetUp() override {
        ShellTest::SetUp();
        SessionOptions o = options();
        o.windowWidth = 384;  // half the design size: one pixel is two points
        o.windowHeight = 512;
        start(o);
        // A plain scene that records what reaches it.
        auto scene = engine::Scene::create();
        auto layer = std::make_shared<ProbeScreen>();
        // Moved off the origin, so that children's boxes must be turned into world points.
        layer->setPosition({10, 20});
        auto target = engine::Sprite::createBlank({100, 50});
        // With the layer at (10, 20) the sprite's world position is (210, 320), the point the
        // tap-child test expects.
        target->setPosition({200, 300});
        // 5 is the tag that the tap-child command asks for.
        layer->addChild(target, 3, 5);
        engine::TouchListener touch;
        touch.onBegan = [this](const engine::Touch& t) {
            seen.push_back("began " + point(t));
            return true;
        };
        touch.onMoved = [this](const engine::Touch& t) { seen.push_back("moved " + point(t)); };
        touch.onEnded = [this](const engine::Touch& t) { seen.push_back("ended " + point(t)); };
        layer->addTouchListener(std::move(touch));
        engine::KeyListener keys;
        keys.onPressed = [this](int code) { seen.push_back("pressed " + std::to_string(code)); };
        keys.onReleased = [this](int code) { seen.push_back("released " + std::to_string(code)); };
        layer->addKeyListener(std::move(keys));
        scene->addChild(layer);
        engine::SceneRunner::shared().replaceScene(scene);
        // One frame runs with the new scene before a test sends its first event.
        frames(1);
    }

    // Cuts the coordinates down to whole points, so the expected lines can be written without
    // decimals.
    static std::string point(const engine::Touch& t) {
        return std::to_string(static_cast<int>(t.location.x)) + "," +
               std::to_string(static_cast<int>(t.location.y));
    }

    // SDL_Event is a union and motion and button events keep x and y at different places, so the
    // position must go into the member that matches the type.
    static SDL_Event mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        return e;
    }
    static SDL_Event key(Uint32 type, SDL_Keycode code) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = code;
        return e;
    }
    // Window changes share one SDL event type; what happened is told by the second code in
    // window.event.
    static SDL_Event window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }

    // Holds the touches and keys in the order they arrived. GoogleTest builds a new fixture for
    // each test, so it starts empty.
    std::vector<std::string> seen;
};

// One pixel is two points and y is turned over: a press at pixel (192, 128) arrives at (384, 1024
// - 256) = (384, 768), and the release at (0, 512) at (0, 0).
TEST_F(DesktopEventsTest, MouseAndBackKeysReachTheSceneInDesignPoints) {
    DesktopEvents events(*session);
    events.handle(mouse(SDL_MOUSEMOTION, 10, 10));  // no button: no touch
    events.handle(mouse(SDL_MOUSEBUTTONDOWN, 192, 128));
    events.handle(mouse(SDL_MOUSEMOTION, 100, 500));
    events.handle(mouse(SDL_MOUSEBUTTONUP, 0, 512));
    events.handle(key(SDL_KEYDOWN, SDLK_ESCAPE));
    events.handle(key(SDL_KEYUP, SDLK_ESCAPE));
    // Both Escape and the Android back key arrive as code 6, and this release is passed on
    // although no press came before it. The letter key that follows must leave no trace.
    events.handle(key(SDL_KEYUP, SDLK_AC_BACK));
    events.handle(key(SDL_KEYUP, SDLK_a));
    EXPECT_EQ(seen, (std::vector<std::string>{"began 384,768", "moved 200,24", "ended 0,0",
                                              "pressed 6", "released 6", "released 6"}));
    EXPECT_FALSE(events.quitRequested());
}

TEST_F(DesktopEventsTest, TapChildTapsTheCentreOfTheChildInWorldPoints) {
    ScriptRunner runner(*session, "");
    const auto parsed = AutomationScript::parse("expect scene Game\ntap-child 5\n");
    ASSERT_TRUE(parsed.ok());
    // run returns an empty optional when the script passes, so false means success here and in the
    // driver tests.
    EXPECT_FALSE(runner.run(parsed.commands));
    EXPECT_EQ(seen, (std::vector<std::string>{"began 210,320", "ended 210,320"}));
}

// Walks one window through its states in order, since each event is judged against the state the
// last one left.
TEST_F(DesktopEventsTest, MinimisingIsTheBackgroundRestoringTheForegroundClosingQuits) {
    DesktopEvents events(*session);
    events.handle(window(SDL_WINDOWEVENT_SHOWN));  // at start: already in the foreground
    EXPECT_FALSE(session->inBackground());
    events.handle(window(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_TRUE(session->inBackground());
    // Being away also stops the frame loop, and coming back has to start it again.
    EXPECT_FALSE(engine::SceneRunner::shared().loopRunning());
    events.handle(window(SDL_WINDOWEVENT_HIDDEN));  // already away: nothing more happens
    EXPECT_TRUE(session->inBackground());
    events.handle(window(SDL_WINDOWEVENT_RESTORED));
    EXPECT_FALSE(session->inBackground());
    EXPECT_TRUE(engine::SceneRunner::shared().loopRunning());
    EXPECT_FALSE(events.quitRequested());
    events.handle(window(SDL_WINDOWEVENT_CLOSE));
    EXPECT_TRUE(events.quitRequested());
    // The quit flag of the first object is already set by the close event, so SDL_QUIT is tried on
    // a fresh one.
    DesktopEvents other(*session);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    other.handle(quit);
    EXPECT_TRUE(other.quitRequested());
}

TEST_F(DesktopEventsTest, AfterAResizeTheScreenKeepsItsLayoutAndPressesOnTheBarsAreNoTouch) {
    DesktopEvents events(*session);
    // Twice as wide as tall: the screen's 768 x 1024 shows at half size between side bars.
    session->setFrameSize(1024, 512);
    EXPECT_EQ(engine::SceneRunner::shared().visibleSize(), engine::Size(768, 1024));
    events.handle(mouse(SDL_MOUSEBUTTONDOWN, 100, 256));  // the left bar
    events.handle(mouse(SDL_MOUSEBUTTONUP, 100, 256));
    events.handle(mouse(SDL_MOUSEBUTTONDOWN, 320, 0));  // the picture's top-left corner
    events.handle(mouse(SDL_MOUSEBUTTONUP, 704, 512));  // its bottom-right one
    EXPECT_EQ(seen, (std::vector<std::string>{"began 0,1024", "ended 768,0"}));
    events.handle(key(SDL_KEYDOWN, SDLK_F11));  // no window here: nothing to make full screen

    // A tall phone's shape (390 x 844): the screen's 768 x 1024 at 390 pixels wide, between
    // bars above and below (844 - 1024 * 390 / 768 = 324 pixels, 162 each).
    seen.clear();
    session->setFrameSize(390, 844);
    events.handle(mouse(SDL_MOUSEBUTTONDOWN, 195, 100));  // the top bar
    events.handle(mouse(SDL_MOUSEBUTTONUP, 195, 100));
    events.handle(mouse(SDL_MOUSEBUTTONDOWN, 195, 800));  // the bottom bar
    events.handle(mouse(SDL_MOUSEBUTTONUP, 195, 800));
    events.handle(mouse(SDL_MOUSEBUTTONDOWN, 195, 422));  // the middle
    events.handle(mouse(SDL_MOUSEBUTTONUP, 195, 422));
    EXPECT_EQ(seen, (std::vector<std::string>{"began 384,512", "ended 384,512"}));
}

TEST_F(DesktopEventsTest, QuitOnTheExitQuestionEndsTheGameAndTheAutomaticAnswerStays) {
    // Scripted runs answer it for the player on the next frame, and play on.
    NativeCodeLauncher::showEndAd();
    EXPECT_TRUE(session->dialogs()->open());
    frames(1);
    EXPECT_FALSE(session->dialogs()->open());
    EXPECT_FALSE(session->quitRequested());
    // A player's tap on 退出 comes first.
    NativeCodeLauncher::showEndAd();
    // The tap is made before another frame runs, because the next frame would give the automatic
    // answer and close the sheet.
    engine::SceneRunner::shared().tap(session->dialogs()->sheet().confirmCentre());
    EXPECT_TRUE(session->quitRequested());
    // The frame after the tap gives leftover input a chance to show up in the scene below.
    frames(1);
    EXPECT_TRUE(seen.empty()) << "the screen heard none of it";
}

}  // namespace
