/*
 * Plays the ending screen frame by frame, from its opening to the request for the title scene, and
 * checks what is on screen, in the log and in the game state on the way. A test prepares the
 * state, opens the ending, waits for a story player and taps it to its end; this happens twice,
 * with a calendar between, before the credits. A tap at the closing prompt, or the skip control at
 * the tested moments, leads to the title and settles the round count. The times waited are set
 * close around the expected changes, so altering a duration in the ending means altering them
 * here.
 */
#include "engine/base/StringFormat.h"
#include "engine/image/TextureCache.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "play/kit/EvoEffect.h"
#include "play/kit/Tags.h"
#include "story/Ending.h"
#include "story/Scenario.h"
#include "tests/story/StoryFixture.h"

using namespace engine;
using story_test::StoryTest;

namespace {

class EndingTest : public StoryTest {
  protected:
    // Steps the tutorial until its end flag is set, without relying on the number of steps. A
    // relaunch brings a new state, so tests that relaunch repeat this loop.
    void SetUp() override {
        StoryTest::SetUp();
        while (!dm().getTutorialEndFlg()) {
            dm().incTutorialState();
        }
    }
    // The scene pointer is local, so the returned reference is good only while the scene stays
    // shown; don't use it once the scene has been replaced.
    Ending& open() {
        auto scene = Ending::scene();
        auto* ending = dynamic_cast<Ending*>(SceneDirectory::screenOf(scene.get()));
        EXPECT_NE(ending, nullptr);
        showScene(scene);
        return *ending;
    }
    // Gives the first direct child of type T in child order, or null; deeper descendants are not
    // searched.
    template <class T>
    static T* find(const Node& node) {
        for (const auto& child : node.children()) {
            if (auto* t = dynamic_cast<T*>(child.get())) {
                return t;
            }
        }
        return nullptr;
    }
    // Steps until a story player is on the ending (at most `limit` seconds).
    Scenario* waitForScript(const Ending& ending, double limit) {
        for (int i = 0; i < limit * 60; ++i) {
            // A player counts as ready once it has passed step 0 and runs no action, so the first
            // tap isn't spent on its entrance. The test comes before the frame step, so a ready
            // player is returned with no time lost. At 60 frames a second, a limit of 2.0 allows
            // 120 checks.
            if (auto* p = find<Scenario>(ending);
                p && p->stepIndex() > 0 && p->runningActionCount() == 0) {
                return p;
            }
            frames(1);
        }
        return nullptr;
    }
    // The script has ended when a tap leaves the step index where it was. The limit of 100 taps
    // keeps a player that never settles from hanging the test.
    void readThrough(Scenario& player) {
        for (int i = 0; i < 100; ++i) {
            const std::size_t before = player.stepIndex();
            runner().tap({384, 600});
            if (player.stepIndex() == before) {
                return;
            }
        }
    }
    bool hasText(const Node& node, const std::string& text) const {
        for (const auto& child : node.children()) {
            if (auto* label = dynamic_cast<Label*>(child.get()); label && label->text() == text) {
                return true;
            }
        }
        return false;
    }
    bool savedFileExists() {
        // Pending saves must be finished first, or the answer would depend on how far the writing
        // has got.
        dm().waitForSaves();
        return FileUtils::isFileExist(saves.file("data.plist"));
    }
};

}  // namespace

TEST_F(EndingTest, EachEndingPlaysItsChainToTheTitle) {
    struct Case {
        int ending;
        bool replay;
    };
    // Endings 0 to 3 are first plays, 4 and the second 1 are replays, so ending 1 is covered both
    // ways.
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{3, false},
                          Case{4, true}, Case{1, true}}) {
        SCOPED_TRACE(testing::Message() << "ending " << c.ending << (c.replay ? " replay" : ""));
        relaunch();
        while (!dm().getTutorialEndFlg()) {
            dm().incTutorialState();
        }
        // Requests and host calls pile up over the cases; without clearing them, a later case
        // would see those of an earlier one.
        SceneDirectory::clearRequests();
        host->calls.clear();
        if (c.replay) {
            dm().setShowEndingNo(c.ending);
        } else {
            // A first play isn't told its number: it follows from the endings already viewed. For
            // ending 2, endings 0 and 1 are marked here.
            for (int e = 0; e < c.ending; ++e) {
                dm().setViewEnding(e);
            }
        }
        const int roundBefore = dm().getRound();
        // The capture has to exist before the screen opens, so that the loading of the first
        // script is in it. The music is started for a like reason: silence afterwards proves
        // something only if there was sound.
        testing_support::LogCapture log;
        AudioManager::getInstance().playBGM("bgm_se/main.mp3");
        Ending& ending = open();
        EXPECT_EQ(ending.endingNo(), c.ending);
        EXPECT_EQ(host->textsPassedTo("CCGATrackerSendView"),
                  c.replay ? std::vector<std::string>{}
                           : std::vector<std::string>{format("ending_%d", c.ending)});
        EXPECT_EQ(audio->currentMusic(), "");  // the overlay silences the music
        ASSERT_NE(ending.childByTag<EvoEffect>(tags::kWindow), nullptr);
        EXPECT_NE(ending.childByTag(tags::kSkip), nullptr);

        Scenario* first = waitForScript(ending, 2.0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(find<EvoEffect>(ending), nullptr);
        // Ending 4 has a first script of its own; the second script follows one name pattern for
        // all five.
        EXPECT_TRUE(log.contains(c.ending == 4
                                     ? std::string("file event/_event_10.plist")
                                     : format("file event/_event_09_%d.plist", c.ending)));
        readThrough(*first);
        seconds(1.6);  // white fade: the calendar is built under it
        EXPECT_TRUE(hasText(ending, "终于轮回的8月结束了…　　　　　　　　"));
        EXPECT_TRUE(hasText(ending, "― 新学期开始了　　　"));
        seconds(4.0);
        // The second script must not be loaded 5.6 seconds after the first was read, but has to be
        // ready within the next second.
        EXPECT_FALSE(log.contains(format("file event/_ed_00_%d.plist", c.ending)));
        Scenario* second = waitForScript(ending, 1.0);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(log.contains(format("file event/_ed_00_%d.plist", c.ending)));
        readThrough(*second);
        frames(2);
        EXPECT_EQ(audio->currentMusic(), "bgm_se/end.mp3");

        // The credits roll; taps do nothing until the closing prompt.
        seconds(20);
        runner().tap({384, 512});
        seconds(2);
        EXPECT_FALSE(ending.tapAllowed());
        EXPECT_TRUE(SceneDirectory::requests().empty());
        // With the waits above this comes to 43.1 seconds of credits, just past the point where
        // taps are accepted. The early tap at 20 seconds must not have shortened that.
        seconds(21.1);
        EXPECT_TRUE(ending.tapAllowed());
        runner().tap({384, 512});
        // The close takes between 1.45 and 1.55 seconds, and the round must not move before the
        // title is requested.
        seconds(1.45);
        EXPECT_TRUE(SceneDirectory::requests().empty());
        EXPECT_EQ(dm().getRound(), roundBefore);
        seconds(0.1);
        EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Title});
        EXPECT_EQ(dm().getRound(), c.replay ? roundBefore : roundBefore + 1);
        if (c.ending != 4 && !c.replay) {
            EXPECT_TRUE(dm().getViewEnding(c.ending));
        }
        EXPECT_TRUE(savedFileExists());

        // Once it has gone, its stills are not kept.
        const std::string still = format("ed/ed_%d.jpg", c.ending);
        // The still has to be in the cache at this point, or its absence after the scene change
        // would prove nothing.
        ASSERT_NE(TextureCache::shared().find(still), nullptr);
        runner().replaceScene(Scene::create());
        frames(2);
        EXPECT_EQ(TextureCache::shared().find(still), nullptr);
    }
}

TEST_F(EndingTest, CreditsStripStartsBelowTheScreenAndRisesOverFortySeconds) {
    dm().setShowEndingNo(2);
    Ending& ending = open();
    // Jumps straight to the credits, with no scripts to read first.
    ending.scenario4();
    Sprite* strip = nullptr;
    for (const auto& child : ending.children()) {
        auto* sprite = dynamic_cast<Sprite*>(child.get());
        // The strip has no tag to find it by, so it is recognised by its starting place, before
        // any frame has moved it.
        if (sprite && sprite->position() == (Vec2{384, -712})) {
            strip = sprite;
        }
    }
    ASSERT_NE(strip, nullptr);
    const float height = strip->contentSize().height;
    seconds(42.05);
    // The rise is the 1024 of the screen plus the strip's height plus 200. A strip 2000 high would
    // stop at -712 + 1024 + 2000 + 200 = 2512.
    EXPECT_NEAR(strip->position().y, -712 + 1024 + height + 200, 0.01);
    EXPECT_FALSE(ending.tapAllowed());
    seconds(1.0);
    EXPECT_TRUE(ending.tapAllowed());
}

TEST_F(EndingTest, SkipAtAnyStageClosesOnceAndFollowsToTheTitle) {
    for (double at : {0.0, 1.0, 2.5, 30.0}) {
        SCOPED_TRACE(at);
        relaunch();
        while (!dm().getTutorialEndFlg()) {
            dm().incTutorialState();
        }
        SceneDirectory::clearRequests();
        const int roundBefore = dm().getRound();
        Ending& ending = open();
        seconds(at);  // 2.5 s: the first script is playing
        pressSkip(ending);
        // The second press comes with no wait in between, and must add neither another title
        // request nor another round.
        pressSkip(ending);
        seconds(1.55);
        EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Title});
        EXPECT_EQ(dm().getRound(), roundBefore + 1);
        EXPECT_TRUE(savedFileExists());
    }
}

TEST_F(EndingTest, SkipDuringTheCalendarTheSecondScriptAndTheCredits) {
    struct Case {
        const char* what;
        int scriptsRead;  // scripts read through before waiting
        double wait;
    };
    // The waits count from the end of the last script read: 3 seconds falls in the calendar, 6 in
    // the second script, 20 in the credits, and 44 after the prompt has opened at about 43.
    for (const Case& c : {Case{"calendar", 1, 3.0}, Case{"second script", 1, 6.0},
                          Case{"credits", 2, 20.0}, Case{"closing prompt", 2, 44.0}}) {
        SCOPED_TRACE(c.what);
        relaunch();
        while (!dm().getTutorialEndFlg()) {
            dm().incTutorialState();
        }
        SceneDirectory::clearRequests();
        Ending& ending = open();
        for (int i = 0; i < c.scriptsRead; ++i) {
            Scenario* player = waitForScript(ending, 8.0);
            ASSERT_NE(player, nullptr);
            readThrough(*player);
        }
        seconds(c.wait);
        if (std::string(c.what) == "second script") {
            ASSERT_NE(find<Scenario>(ending), nullptr);
        }
        EXPECT_EQ(ending.tapAllowed(), std::string(c.what) == "closing prompt");
        pressSkip(ending);
        seconds(1.55);
        EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Title});
        EXPECT_EQ(dm().getRound(), 1);
    }
}
