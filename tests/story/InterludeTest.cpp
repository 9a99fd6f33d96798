// The calendar, the two debut scenes, the time leap and the skip control.
#include "engine/actions/Actions.h"
#include "engine/base/StringFormat.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "play/kit/EvoEffect.h"
#include "play/kit/Tags.h"
#include "story/Calendar.h"
#include "story/Debut.h"
#include "story/Debut2.h"
#include "story/Scenario.h"
#include "story/Skip.h"
#include "story/StoryScenes.h"
#include "story/TimeLeap.h"
#include "tests/story/StoryFixture.h"

using namespace engine;
using story_test::StoryTest;

namespace {

// Puts one story screen at a time on the runner, steps it with seconds(), frames() and taps, and
// compares what it shows, plays and asks for next. The template show() hands back the typed
// screen, while readThrough() and hasText() act on and search its child tree. Scene changes are
// read from the request list in SceneDirectory, which keeps growing until clearRequests(), so
// tests that loop clear it before comparing whole lists. The last two tests register the story
// scenes first, and there a request really brings up the next screen, with its waits running on
// from the one before.
class InterludeTest : public StoryTest {
  protected:
    template <class T>
    T& show() {
        auto scene = T::scene();
        auto* screen = dynamic_cast<T*>(SceneDirectory::screenOf(scene.get()));
        showScene(scene);
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    // Taps the story player of the screen until it has ended (a tap no longer moves it on).
    void readThrough(const Node& screen) {
        // The limit of 100 taps keeps a player that never ends from hanging the test. Reading
        // stops earlier when the player has left the tree or when a tap leaves stepIndex()
        // unchanged.
        for (int i = 0; i < 100; ++i) {
            auto* player = screen.childByTag<Scenario>(tags::kWindow);
            if (!player) {
                return;
            }
            const std::size_t before = player->stepIndex();
            runner().tap({100, 600});
            frames(1);
            if (player->stepIndex() == before) {
                return;
            }
        }
    }
    // Collects texts depth first: a label's own text comes before those of its descendants. The
    // text of the node passed in is left out, as only children are looked at.
    std::vector<std::string> labelsOf(const Node& node) const {
        std::vector<std::string> texts;
        for (const auto& child : node.children()) {
            if (auto* label = dynamic_cast<Label*>(child.get())) {
                texts.push_back(label->text());
            }
            for (const auto& t : labelsOf(*child)) {
                texts.push_back(t);
            }
        }
        return texts;
    }
    // The whole string must match, so padding spaces and line breaks count. A search for "1" is
    // therefore not satisfied by the label that contains "8/1".
    bool hasText(const Node& node, const std::string& text) const {
        for (const auto& t : labelsOf(node)) {
            if (t == text) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace

TEST_F(InterludeTest, SkipRunsOnlyWhenReleasedOnItsButton) {
    auto scene = Scene::create();
    auto screen = Layer::create();
    scene->addChild(screen);
    showScene(scene);
    auto skip = Skip::create();
    ASSERT_TRUE(skip);
    int presses = 0;
    skip->setCallBack([&] { ++presses; });
    // 141 is one more than the localZ of 140 that the Debut2 test expects of the story player.
    screen->addChild(skip, 141, 141);
    MenuItem* button = skip->button();
    ASSERT_NE(button, nullptr);
    // With its anchor at the upper right corner, the button reaches left and down from its
    // position, so the touches below aim at skipButtonCentre() and not at position().
    EXPECT_EQ(button->anchor(), (Vec2{1, 1}));
    EXPECT_EQ(button->position(), (Vec2{758, 170}));

    const Vec2 on = skipButtonCentre(*screen);
    // Pressing on the button and letting go elsewhere must not count. The second press checks the
    // callback before and after the release, which shows that the release triggers it.
    runner().touchBegan(0, on);
    runner().touchEnded(0, {100, 600});
    EXPECT_EQ(presses, 0);
    runner().touchBegan(0, on);
    EXPECT_EQ(presses, 0);
    runner().touchEnded(0, on);
    EXPECT_EQ(presses, 1);
}

TEST_F(InterludeTest, OnANarrowScreenTheSkipControlGoesDownIntoTheCorner) {
    // 9:16: the story's lowest lines reach the control's usual place at the right.
    runner().setFrameSize({720, 1280});
    showScene(Scene::create());
    auto skip = Skip::create();
    ASSERT_TRUE(skip && skip->button());
    // The numbers fit a view 1024 high and 9/16 as wide, centred on x = 384: the width is 576, the
    // right edge 384 + 288 = 672, and the button keeps 10 from it. Its height drops from 170 to
    // 90.
    EXPECT_EQ(skip->button()->position(), (Vec2{672 - 10, 90}));
}

TEST_F(InterludeTest, CalendarTurnsItsPagesThenFallsToBlackIntoTheDebut) {
    Calendar& calendar = show<Calendar>();
    EXPECT_EQ(host->textsPassedTo("CCGATrackerSendView"), std::vector<std::string>{"debut"});
    EXPECT_TRUE(hasText(calendar, "日历一页一页翻过。　　　"));
    EXPECT_TRUE(hasText(calendar, "终于到了暑假最后的一天，　\n烟花大会的日子･･･　　　　　　　"));
    auto* tap = calendar.childByTag<Sprite>(Calendar::kTapTag);
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->localZ(), 37);
    EXPECT_EQ(tap->color(), (Color3B{73, 53, 40}));
    EXPECT_EQ(tap->position(), (Vec2{384, 170}));
    // The opening white and the later black share the tag kWindow. The lookup must therefore find
    // nothing in between, at 2.07 s, for the one found at 5.27 s to be known as a new layer.
    auto* white = calendar.childByTag<ColorLayer>(tags::kWindow);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->opacity(), 255);

    // The upper calendar turns its pages 00 to 04, then fades off the 05 beneath.
    std::vector<Sprite*> pages;
    for (const auto& child : calendar.children()) {
        // Both calendar sprites stand at the same point, so position picks them out. Child order
        // then tells them apart: the lower one comes first.
        if (auto* sprite = dynamic_cast<Sprite*>(child.get());
            sprite && sprite->position() == (Vec2{384, 662})) {
            pages.push_back(sprite);
        }
    }
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]->texture()->name(), "debut/calendar_05.png");
    Sprite* upper = pages[1];
    // A running page animation sets a frame, which takes precedence over the sprite's own texture.
    // Before a frame is set, only the texture tells what is shown.
    auto shown = [upper] {
        return upper->frame() ? upper->frame()->texture->name() : upper->texture()->name();
    };
    seconds(1.05);
    EXPECT_EQ(shown(), "debut/calendar_00.png");
    seconds(0.62);
    EXPECT_EQ(shown(), "debut/calendar_04.png");
    EXPECT_EQ(upper->opacity(), 255);
    seconds(0.4);                                            // 2.07 s
    EXPECT_EQ(calendar.childByTag(tags::kWindow), nullptr);  // the opening white has gone
    EXPECT_LT(upper->opacity(), 255);
    seconds(3.2);  // 5.27 s: the fall to black has begun
    auto* black = calendar.childByTag<ColorLayer>(tags::kWindow);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->color(), (Color3B{0, 0, 0}));
    EXPECT_EQ(upper->opacity(), 0);
    seconds(1.0);
    EXPECT_EQ(black->opacity(), 255);
    // At 6.27 s the screen is fully black but nothing is requested yet. The request must fall
    // between 7.2 s and 7.3 s.
    EXPECT_TRUE(SceneDirectory::requests().empty());
    seconds(0.93);  // 7.2 s
    EXPECT_TRUE(SceneDirectory::requests().empty());
    seconds(0.1);
    ASSERT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Debut});
    EXPECT_EQ(SceneDirectory::requests()[0].transition.kind, SceneTransition::Kind::None);
    // One more second proves that the request is made once and not repeated on later frames.
    seconds(1);
    EXPECT_EQ(requestedScenes().size(), 1u);
}

TEST_F(InterludeTest, ATouchOnTheCalendarGoesToTheDebutAtOnce) {
    show<Calendar>();
    runner().tap({384, 512});
    ASSERT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Debut});
    runner().tap({384, 512});
    // Eight seconds run past the 7.3 s by which an untouched calendar asks for the debut. Neither
    // the second tap nor the timed path may add another request.
    seconds(8);
    EXPECT_EQ(requestedScenes().size(), 1u);
}

TEST_F(InterludeTest, DebutShowsTheAreasLookThenCrossFadesIntoDebut2) {
    dm().setCurrentArea(3);
    // Music has to be playing first, or the empty name below would not show that the overlay
    // stopped it.
    AudioManager::getInstance().playBGM("bgm_se/main.mp3");
    Debut& debut = show<Debut>();
    EXPECT_EQ(audio->currentMusic(), "");  // the overlay stops the music
    auto* overlay = dynamic_cast<EvoEffect*>(debut.children().front().get());
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(played("bgm_se/debut_0.mp3"));
    auto* black = debut.childByTag<ColorLayer>(tags::kWindow);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->opacity(), 255);
    // The black clears within 1.05 s, and the request follows before 1.15 s.
    seconds(1.05);
    EXPECT_EQ(black->opacity(), 0);
    EXPECT_TRUE(SceneDirectory::requests().empty());
    seconds(0.1);
    ASSERT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Debut2});
    EXPECT_EQ(SceneDirectory::requests()[0].transition.kind, SceneTransition::Kind::CrossFade);
    EXPECT_DOUBLE_EQ(SceneDirectory::requests()[0].transition.seconds, 0.5);
}

TEST_F(InterludeTest, Debut2PlaysTheAreasTwoDigitScriptThenTwoSecondsOfWhite) {
    for (int area : {0, 3}) {
        SCOPED_TRACE(area);
        // The list is compared as a whole at the end of the pass, so the request from the first
        // area must not remain for the second.
        SceneDirectory::clearRequests();
        dm().setCurrentArea(area);
        // Capturing has to start before show(), because the script's file name is logged while the
        // screen is being set up. Area 3 gives event/_event_03.plist.
        testing_support::LogCapture log;
        Debut2& debut2 = show<Debut2>();
        EXPECT_TRUE(log.contains(format("file event/_event_%02d.plist", area)));
        auto* player = debut2.childByTag<Scenario>(tags::kWindow);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->localZ(), 140);
        // The player has already taken its first step without a tap.
        EXPECT_EQ(player->stepIndex(), 1u);
        EXPECT_EQ(audio->currentMusic(), "bgm_se/talk_bgm_0.mp3");
        readThrough(debut2);
        seconds(0.7);
        EXPECT_EQ(debut2.childByTag<Scenario>(tags::kWindow), nullptr);
        auto* white = debut2.childByTag<ColorLayer>(tags::kWindow);
        ASSERT_NE(white, nullptr);
        EXPECT_EQ(white->color(), (Color3B{255, 255, 255}));
        // 0.7 + 1.2 = 1.9 s after the reading there is still no request; 0.2 s later, at 2.1 s, it
        // must be there.
        seconds(1.2);
        EXPECT_TRUE(SceneDirectory::requests().empty());
        seconds(0.2);
        EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::TimeLeap});
    }
    // Clearing the scene requests does not touch the host's record, so both passes are listed.
    EXPECT_EQ(host->textsPassedTo("CCGATrackerSendView"),
              (std::vector<std::string>{"debut2", "debut2"}));
}

TEST_F(InterludeTest, TimeLeapTextThenCalendarOfTheFirstThenAreaSelection) {
    AudioManager::getInstance().playBGM("bgm_se/talk_bgm_0.mp3");
    TimeLeap& leap = show<TimeLeap>();
    EXPECT_TRUE(hasText(leap,
                        "啊啊啊…\n没想到会是这种结局……。　　　　　\n\n那个地方不行么…　　　　　　\n"
                        "改变的原因　　　　　　\n说不定在别的地方。　　　　　　　　\n\n"
                        "如果能再次…倒回去的话…。"));
    EXPECT_FALSE(hasText(leap, "1"));
    seconds(6.95);
    EXPECT_EQ(audio->currentMusic(), "bgm_se/talk_bgm_0.mp3");
    EXPECT_FALSE(hasText(leap, "1"));
    // Crossing from 6.95 s to 7.05 s swaps music and texts together. The old text must have left
    // the tree, since hasText() does not look at opacity.
    seconds(0.1);
    EXPECT_EQ(audio->currentMusic(), "bgm_se/main.mp3");
    EXPECT_TRUE(hasText(leap, "1"));
    EXPECT_TRUE(hasText(leap, "又是8/1…这、这次一定…！\n暑假还没有结束！　　　　！"));
    EXPECT_TRUE(hasText(
        leap,
        "下次去别的地方吧！　　　　　\n这次一定能在烟花大会\n上见到还是那样的她！　　　　　"));
    EXPECT_FALSE(
        hasText(leap,
                "啊啊啊…\n没想到会是这种结局……。　　　　　\n\n那个地方不行么…　　　　　　\n"
                "改变的原因　　　　　　\n说不定在别的地方。　　　　　　　　\n\n"
                "如果能再次…倒回去的话…。"));
    // Taps do not cut it short.
    runner().tap({384, 512});
    seconds(8.9);  // 15.95 s
    EXPECT_TRUE(SceneDirectory::requests().empty());
    seconds(0.1);
    EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::AreaSelect});
}

TEST_F(InterludeTest, SkipLeadsToAreaSelectionFromEveryInterlude) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Scene>()> scene;
        // Seconds to wait before pressing skip, chosen to land in the phase that the name gives.
        // Calendar has no case here, as a touch on it leads to the debut.
        double at;
    };
    const std::vector<Case> cases{
        {"Debut at once", &Debut::scene, 0},           {"Debut in its fade", &Debut::scene, 0.5},
        {"Debut2 in its script", &Debut2::scene, 0.2}, {"TimeLeap text", &TimeLeap::scene, 1},
        {"TimeLeap white", &TimeLeap::scene, 6.5},     {"TimeLeap calendar", &TimeLeap::scene, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneDirectory::clearRequests();
        AudioManager::getInstance().playBGM("bgm_se/talk_bgm_0.mp3");
        auto scene = c.scene();
        Node* screen = SceneDirectory::screenOf(scene.get());
        showScene(scene);
        seconds(c.at);
        ASSERT_NE(screen, nullptr);
        pressSkip(*screen);
        // Twenty seconds outlast the longest of these screens, TimeLeap with about 16 s. A timed
        // step that survived the skip would show up as a second request.
        seconds(20);
        EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::AreaSelect});
    }
}

TEST_F(InterludeTest, SkipWorksThroughTheCrossFadeFromDebutToTheScript) {
    registerStoryScenes();
    runner().runFirstScene(Debut::scene());
    seconds(1.1);
    frames(2);  // the cross-fade to the script has begun
    ASSERT_TRUE(runner().inTransition());
    // During the cross-fade the incoming screen already counts as the running one, so its skip
    // button is the one pressed.
    auto* debut2 = dynamic_cast<Debut2*>(SceneDirectory::runningScreen());
    ASSERT_NE(debut2, nullptr);
    // Drops the request that led to Debut2, leaving only what the skip asks for.
    SceneDirectory::clearRequests();
    pressSkip(*debut2);
    EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::AreaSelect});
}

TEST_F(InterludeTest, TheWholeChainFromCalendarToAreaSelection) {
    registerStoryScenes();
    dm().setCurrentArea(2);
    AudioManager::getInstance().playBGM("bgm_se/main.mp3");
    runner().runFirstScene(Calendar::scene());
    seconds(7.3);
    ASSERT_NE(dynamic_cast<Debut*>(SceneDirectory::runningScreen()), nullptr);
    seconds(1.2);
    ASSERT_TRUE(runner().inTransition());
    seconds(0.5);
    auto* debut2 = dynamic_cast<Debut2*>(SceneDirectory::runningScreen());
    ASSERT_NE(debut2, nullptr);
    EXPECT_EQ(audio->currentMusic(), "bgm_se/talk_bgm_0.mp3");
    readThrough(*debut2);
    // About 2 s of this go to the white, so TimeLeap is already some 0.6 s old here. The waits of
    // 7.05 s and 9 s then take it past its music change at 7 s and its end at 16 s.
    seconds(2.7);
    auto* leap = dynamic_cast<TimeLeap*>(SceneDirectory::runningScreen());
    ASSERT_NE(leap, nullptr);
    EXPECT_EQ(audio->currentMusic(), "bgm_se/talk_bgm_0.mp3");
    seconds(7.05);
    EXPECT_EQ(audio->currentMusic(), "bgm_se/main.mp3");
    seconds(9);
    EXPECT_EQ(requestedScenes().back(), SceneId::AreaSelect);
    // Nothing was cleared on the way, so the list also proves that no scene was requested twice.
    EXPECT_EQ(requestedScenes(), (std::vector<SceneId>{SceneId::Debut, SceneId::Debut2,
                                                       SceneId::TimeLeap, SceneId::AreaSelect}));
}
