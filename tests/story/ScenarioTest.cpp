/*
 * Plays small scripts, written to the fixture folder or taken from the pack, through a Scenario
 * inside a running scene, and checks what is on its stage after each touch. Each test gets its
 * script on screen through play(), which starts the player and hooks up a counter for its end
 * callback; tap() then moves the script on, and the stage is read back by element tag. Touches act
 * at once, while the callback, the title animation and the player's removal need frames to be
 * stepped. The weak pointer to the player lets a test see when the scene has let go of it.
 */
#include "story/Scenario.h"

#include "engine/base/StringFormat.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "play/kit/Tags.h"
#include "story/Skip.h"
#include "tests/story/StoryFixture.h"

using namespace engine;
using story_test::StoryTest;

namespace {

class ScenarioTest : public StoryTest {
  protected:
    // A screen holding a player of the script, its first step shown.
    Scenario& play(const std::string& asset) {
        // The scene already runs when the player is added, so the player joins a live tree. After
        // this function returns the tree alone keeps it alive, and the returned reference holds
        // only until the player leaves the screen.
        auto scene = Scene::create();
        screen = Layer::create();
        scene->addChild(screen);
        showScene(scene);
        auto made = Scenario::create();
        EXPECT_TRUE(made);
        player = made;
        made->loadFile(asset);
        screen->addChild(made, tags::kWindow, tags::kWindow);
        made->start();
        // Set after start() on purpose or not, this order works even for a script that ends inside
        // start(), because the callback comes on a later frame.
        made->setCallBack([this] { ++callbacks; });
        return *made;
    }
    // Finds direct children of the stage only; the particle burst hangs on the player itself and
    // has to be looked up there. The player must still be alive when this is called.
    Node* element(int tag) const { return player.lock()->stage()->childByTag(tag); }
    std::string text() const {
        auto* label = dynamic_cast<Label*>(element(Scenario::kTagText));
        return label ? label->text() : std::string("<none>");
    }
    void tap() { runner().tap({100, 600}); }

    std::shared_ptr<Layer> screen;
    // Weak, so that holding it here does not keep the player alive and expired() can show that it
    // was removed.
    std::weak_ptr<Scenario> player;
    int callbacks = 0;
};

const Vec2 kCentre{384, 512};

}  // namespace

TEST_F(ScenarioTest, StepsKeepWhatTheyDoNotNameAndClearWhatTheyNameEmpty) {
    // For each key a step has three choices: leave it out to keep what is shown, give it empty to
    // clear it, or name something to replace it. The seven steps go through these in turn, each
    // building on what the one before left on the stage.
    const auto asset = writeScript(
        "keep.plist",
        script({ValueMap{{"l_chara", "chara_girl.png"},
                         {"l_look", "look_smile.png"},
                         {"l_emotion", "emotion_heart.png"},
                         {"text", "one"}},
                ValueMap{{"text", "two"}}, ValueMap{{"r_chara", ""}, {"name", "我"}},
                ValueMap{{"text", ""}},
                ValueMap{{"r_chara", "chara_friend.png"}, {"name", "ignored"}, {"text", "five"}},
                ValueMap{{"r_chara", ""}, {"l_look", ""}, {"l_emotion", ""}}, ValueMap{}}));
    Scenario& p = play(asset);
    EXPECT_EQ(p.shade()->opacity(), 200);
    EXPECT_EQ(p.opacity(), 255);  // the stage is not dimmed by the veil

    // Step 1: the left character with look and emotion, placed as laid down.
    ASSERT_NE(element(Scenario::kTagBg), nullptr);
    EXPECT_EQ(element(Scenario::kTagBg)->position(), kCentre);
    ASSERT_NE(element(Scenario::kTagTalkWindow), nullptr);
    EXPECT_EQ(element(Scenario::kTagTalkWindow)->anchor(), (Vec2{0.5f, 0}));
    EXPECT_EQ(element(Scenario::kTagTalkWindow)->position(), (Vec2{384, 0}));
    ASSERT_NE(element(Scenario::kTagLeftChara), nullptr);
    // Look and character share one position, 30 to the right of the centre (384 + 30 = 414), so
    // the face lies exactly over the body. The emotion sits 230 left of the centre and 140 above
    // it.
    EXPECT_EQ(element(Scenario::kTagLeftChara)->position(), (Vec2{414, 512}));
    EXPECT_EQ(element(Scenario::kTagLeftLook)->position(), (Vec2{414, 512}));
    EXPECT_EQ(element(Scenario::kTagLeftEmotion)->position(), (Vec2{154, 652}));
    EXPECT_EQ(element(Scenario::kTagLeftChara)->localZ(), Scenario::kTagLeftChara);
    EXPECT_EQ(text(), "one");
    // With its anchor at the top centre the text hangs down from y 312, so longer texts grow
    // downwards and the first line stays in place.
    EXPECT_EQ(element(Scenario::kTagText)->anchor(), (Vec2{0.5f, 1}));
    EXPECT_EQ(element(Scenario::kTagText)->position(), (Vec2{384, 312}));
    // The index counts steps already shown, so it is 1 after start() and not 0.
    EXPECT_EQ(p.stepIndex(), 1u);

    tap();  // step 2: only the text changes
    EXPECT_EQ(text(), "two");
    EXPECT_NE(element(Scenario::kTagLeftChara), nullptr);
    EXPECT_NE(element(Scenario::kTagLeftLook), nullptr);
    EXPECT_NE(element(Scenario::kTagLeftEmotion), nullptr);

    tap();  // step 3: empty r_chara with a name shows the plate only
    ASSERT_NE(element(Scenario::kTagNamePlate), nullptr);
    EXPECT_EQ(element(Scenario::kTagNamePlate)->anchor(), (Vec2{0, 0.5f}));
    EXPECT_EQ(element(Scenario::kTagNamePlate)->position(), (Vec2{0, 342}));
    auto* name = dynamic_cast<Label*>(element(Scenario::kTagNamePlate)->children().front().get());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "我");
    EXPECT_EQ(name->position(), (Vec2{5, 5}));
    EXPECT_EQ(element(Scenario::kTagRightChara), nullptr);
    EXPECT_EQ(element(Scenario::kTagDimmer), nullptr);
    EXPECT_EQ(text(), "two");

    tap();  // step 4: an empty text clears it, the plate stays
    EXPECT_EQ(element(Scenario::kTagText), nullptr);
    EXPECT_NE(element(Scenario::kTagNamePlate), nullptr);

    tap();  // step 5: a right character removes the plate and brings the dimming sheet
    EXPECT_EQ(element(Scenario::kTagNamePlate), nullptr);
    ASSERT_NE(element(Scenario::kTagRightChara), nullptr);
    // The anchor on the right edge at x 768 keeps the picture flush with the screen's right side
    // whatever its width.
    EXPECT_EQ(element(Scenario::kTagRightChara)->anchor(), (Vec2{1, 0.5f}));
    EXPECT_EQ(element(Scenario::kTagRightChara)->position(), (Vec2{768, 482}));
    ASSERT_NE(element(Scenario::kTagDimmer), nullptr);
    EXPECT_EQ(element(Scenario::kTagDimmer)->opacity(), 150);
    EXPECT_EQ(element(Scenario::kTagDimmer)->contentSize(), (Size{768, 1024}));
    // The name given in this step had no effect, since a name counts only beside an empty r_chara.
    EXPECT_EQ(text(), "five");

    tap();  // step 6: empty values clear the right side, the look and the emotion
    EXPECT_EQ(element(Scenario::kTagRightChara), nullptr);
    EXPECT_EQ(element(Scenario::kTagDimmer), nullptr);
    EXPECT_EQ(element(Scenario::kTagNamePlate), nullptr);  // no name: no plate
    EXPECT_EQ(element(Scenario::kTagLeftLook), nullptr);
    EXPECT_EQ(element(Scenario::kTagLeftEmotion), nullptr);
    EXPECT_NE(element(Scenario::kTagLeftChara), nullptr);

    tap();  // step 7: an empty step only moves on
    EXPECT_NE(element(Scenario::kTagLeftChara), nullptr);
    EXPECT_EQ(text(), "five");
    EXPECT_EQ(p.stepIndex(), 7u);
}

TEST_F(ScenarioTest, VoiceTextAndColourOfAStep) {
    // The doubled backslash puts a backslash and an n into the script as two characters; the
    // player turns each pair into a real line break, including the one at the end. The red value
    // of 266 is too big for a colour byte and wraps to 266 - 256 = 10.
    const auto asset =
        writeScript("voice.plist",
                    script({ValueMap{{"voice", "ev00_0.mp3"}, {"text", "上\\n下\\n"}}},
                           {{"fontcolor_r", 256 + 10}, {"fontcolor_g", 20}, {"fontcolor_b", 30}}));
    testing_support::LogCapture log;
    play(asset);
    EXPECT_EQ(text(), "上\n下\n");
    auto* label = dynamic_cast<Label*>(element(Scenario::kTagText));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->color(), (Color3B{10, 20, 30}));
    EXPECT_EQ(label->style().fontSize, 32);
    EXPECT_EQ(label->style().dimensions.width, 540);
    EXPECT_EQ(label->style().fontFile, "fonts/boku2bold.ttf");
    auto* tapIndicator = element(Scenario::kTagTapIndicator);
    ASSERT_NE(tapIndicator, nullptr);
    // The tap indicator takes the script's font colour, so it matches the text.
    EXPECT_EQ(tapIndicator->color(), (Color3B{10, 20, 30}));
    EXPECT_EQ(tapIndicator->position(), (Vec2{384, 170}));
    EXPECT_TRUE(played("voice/ev00_0.mp3"));
}

TEST_F(ScenarioTest, TalkMusicFollowsTheBackground) {
    struct Case {
        const char* bg;
        const char* music;
    };
    for (const Case& c : {Case{"ed_bg.jpg", "bgm_se/talk_bgm_1.mp3"},
                          Case{"story_bg_03.jpg", "bgm_se/talk_bgm_0.mp3"}}) {
        SCOPED_TRACE(c.bg);
        relaunch();  // no music remembered
        // The bg given here replaces the default background that script() fills in.
        const auto asset = writeScript("music.plist", script({ValueMap{}}, {{"bg", c.bg}}));
        play(asset);
        EXPECT_EQ(audio->currentMusic(), c.music);
    }
}

TEST_F(ScenarioTest, TitleCardSlidesInWithSparkleAndBurst) {
    const auto asset =
        writeScript("title.plist", script({ValueMap{{"text", "a"}}}, {{"title", "第一话"}}));
    Scenario& p = play(asset);
    Node* card = element(Scenario::kTagTitleCard);
    ASSERT_NE(card, nullptr);
    const Size cardSize = card->contentSize();
    // The card comes to rest with its top edge 40 above the screen's top, as its anchor is at the
    // top centre.
    const Vec2 target{384, 1024 + 40};
    EXPECT_EQ(card->anchor(), (Vec2{0.5f, 1}));
    // The slide starts one card width to the left and lower by the card's height less 96. A card
    // of 600 by 200 would start at (384 - 600, 1064 - 200 + 96) = (-216, 960) and move up and
    // right to (384, 1064).
    EXPECT_EQ(card->position(), (Vec2{target.x - cardSize.width, target.y - cardSize.height + 96}));
    auto* title = dynamic_cast<Label*>(card->children().front().get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "第一话");
    EXPECT_FLOAT_EQ(title->rotation(), -15);
    Node* sparkle = element(Scenario::kTagTitleSparkle);
    ASSERT_NE(sparkle, nullptr);
    EXPECT_EQ(sparkle->opacity(), 0);
    EXPECT_EQ(sparkle->position(), (Vec2{384, 1024}));

    // A touch during the slide already shows the next step.
    frames(30);
    // Half way through the one-second slide neither sound nor burst may have come; both belong to
    // the landing.
    EXPECT_EQ(p.childByTag(Scenario::kTagParticle), nullptr);
    EXPECT_FALSE(played("bgm_se/debut_1.mp3"));
    frames(30);
    EXPECT_EQ(card->position(), target);
    EXPECT_EQ(sparkle->opacity(), 255);
    // One more frame is allowed after the landing, because the steps that follow the slide may run
    // only on the next frame.
    frames(1);
    EXPECT_TRUE(played("bgm_se/debut_1.mp3"));
    auto* burst = p.childByTag<ParticleSystem>(Scenario::kTagParticle);
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->localZ(), Scenario::kTagParticle);
    EXPECT_EQ(burst->position(), (Vec2{384, 912}));
    // The burst removes itself once it has played out, so nothing here takes it away.
    seconds(4.1);
    EXPECT_EQ(p.childByTag(Scenario::kTagParticle), nullptr);
}

TEST_F(ScenarioTest, NoTitleMeansNoCardSparkleOrBurst) {
    const auto asset = writeScript("plain.plist", script({ValueMap{}}, {{"title", ""}}));
    Scenario& p = play(asset);
    // Longer than the one-second slide, so a burst wrongly started without a title would be on the
    // stage by now.
    seconds(1.5);
    EXPECT_EQ(element(Scenario::kTagTitleCard), nullptr);
    EXPECT_EQ(element(Scenario::kTagTitleSparkle), nullptr);
    EXPECT_EQ(p.childByTag(Scenario::kTagParticle), nullptr);
}

TEST_F(ScenarioTest, EndsOnTheNthTouchAndCallsBackOnceOnALaterFrame) {
    const auto asset = writeScript(
        "three.plist", script({ValueMap{{"text", "1"}}, ValueMap{{"text", "2"}}, ValueMap{}}));
    // start() shows the first step, so two touches reach the third and the next one runs past the
    // end: n steps take n touches. The index then stands at 4, one beyond the last step.
    Scenario& p = play(asset);
    tap();
    tap();
    EXPECT_EQ(p.stepIndex(), 3u);
    EXPECT_EQ(callbacks, 0);
    testing_support::LogCapture log;
    tap();  // the third touch after the first start ends the script
    EXPECT_EQ(p.stepIndex(), 4u);
    EXPECT_EQ(callbacks, 0);  // not inside the touch
    EXPECT_TRUE(log.contains("nashi"));
    frames(1);
    EXPECT_EQ(callbacks, 1);
    // These 30 frames and the one before make 31, about 0.52 s at 60 frames a second, so the
    // player is still there. Each touch in this time is logged once but must not bring a second
    // callback.
    for (int i = 0; i < 5; ++i) {
        tap();
        frames(6);
    }
    EXPECT_EQ(log.count("bbbb"), 5);
    EXPECT_EQ(callbacks, 1);
    EXPECT_FALSE(player.expired());
    // Now 37 frames have passed since the end, about 0.62 s, just beyond the 0.6 s after which the
    // player goes.
    frames(6);  // 0.6 s after the end
    EXPECT_TRUE(player.expired());
    EXPECT_EQ(screen->childByTag(tags::kWindow), nullptr);
    EXPECT_EQ(callbacks, 1);
}

TEST_F(ScenarioTest, WithoutACallbackItStillLeaves) {
    const auto asset = writeScript("one.plist", script({ValueMap{{"text", "1"}}}));
    // Replaces the counter set by play() with an empty function, which the player has to cope with
    // when it ends.
    play(asset).setCallBack({});
    tap();
    seconds(0.7);
    EXPECT_TRUE(player.expired());
}

TEST_F(ScenarioTest, BrokenScriptsEndAtOnceWithOneLogLine) {
    struct Case {
        const char* what;
        std::string asset;
    };
    // script() fills in every usual key, so each case takes out or spoils just one thing and the
    // reason for the failure stays clear.
    ValueMap noBg = script({ValueMap{}});
    noBg.erase("bg");
    ValueMap noColour = script({ValueMap{}});
    noColour.erase("fontcolor_g");
    ValueMap noSteps = script({});
    noSteps.erase("scenario");
    std::vector<Case> cases{
        {"empty scenario", writeScript("empty.plist", script({}))},
        {"no bg", writeScript("nobg.plist", noBg)},
        {"no colour", writeScript("nocolour.plist", noColour)},
        {"no scenario", writeScript("nosteps.plist", noSteps)},
        {"steps not an array", writeScript("notarray.plist", script({}, {{"scenario", 3}}))},
        {"missing background",
         writeScript("nobgpic.plist", script({ValueMap{}}, {{"bg", "x.jpg"}}))},
        {"missing file", "fixture/absent.plist"},
    };
    // Written directly, as writeScript() can only produce a well-formed dictionary. The folder is
    // there already because writeScript() created it for the cases above.
    testing_support::writeWholeFile(fixtures.file("fixture/garbage.plist"), "<plist><dict>");
    cases.push_back({"not a plist", "fixture/garbage.plist"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture lives through the whole loop, so the count is reset for each script; the log
        // is new in each round for the same reason.
        callbacks = 0;
        testing_support::LogCapture log;
        Scenario& p = play(c.asset);
        EXPECT_FALSE(p.scriptUsable());
        EXPECT_EQ(log.count("story script"), 1);
        EXPECT_EQ(p.stage()->childByTag(Scenario::kTagText), nullptr);
        // Comes before the frame that delivers the callback, so it also shows that a touch in
        // between does not end the script twice.
        tap();  // a touch after the end changes nothing
        frames(1);
        EXPECT_EQ(callbacks, 1);
        seconds(0.6);
        EXPECT_TRUE(player.expired());
        EXPECT_EQ(log.count("story script"), 1);
    }
}

TEST_F(ScenarioTest, MissingStepPicturesAreLeftOutAndTheScriptPlaysOn) {
    // A missing background ends a script, but a missing step picture only leaves a gap. The same
    // name returns in the last step to show that it is logged once and not once per use.
    const auto asset = writeScript(
        "holes.plist",
        script({ValueMap{{"l_chara", "chara_girl.png"}, {"text", "one"}},
                ValueMap{{"l_chara", "nobody.png"}, {"l_look", "look_smile.png"}, {"text", "two"}},
                ValueMap{{"r_chara", "ghost.png"}, {"l_emotion", "gone.png"}, {"text", "three"}},
                Value(3),  // not a step at all: it only moves on
                ValueMap{{"l_chara", "nobody.png"},
                         {"l_emotion", "emotion_heart.png"},
                         {"text", "five"}}}));
    testing_support::LogCapture log;
    Scenario& p = play(asset);
    EXPECT_TRUE(p.scriptUsable());
    EXPECT_EQ(audio->currentMusic(), "bgm_se/talk_bgm_0.mp3");
    EXPECT_NE(element(Scenario::kTagBg), nullptr);
    EXPECT_NE(element(Scenario::kTagLeftChara), nullptr);
    EXPECT_EQ(text(), "one");

    tap();  // the missing character replaces the old one with nothing; the rest is shown
    EXPECT_EQ(element(Scenario::kTagLeftChara), nullptr);
    EXPECT_NE(element(Scenario::kTagLeftLook), nullptr);
    EXPECT_EQ(text(), "two");

    tap();
    EXPECT_EQ(element(Scenario::kTagRightChara), nullptr);
    // The dimming sheet depends on r_chara being named and not on its picture being found.
    EXPECT_NE(element(Scenario::kTagDimmer), nullptr);
    EXPECT_EQ(element(Scenario::kTagLeftEmotion), nullptr);
    EXPECT_EQ(text(), "three");

    tap();  // the step that is not a dictionary
    EXPECT_EQ(text(), "three");
    EXPECT_EQ(p.stepIndex(), 4u);

    tap();
    EXPECT_EQ(element(Scenario::kTagLeftChara), nullptr);
    EXPECT_NE(element(Scenario::kTagLeftEmotion), nullptr);
    EXPECT_EQ(text(), "five");

    // One line for each missing picture, however often the script names it.
    EXPECT_EQ(log.count("nobody.png"), 1);
    EXPECT_EQ(log.count("ghost.png"), 1);
    EXPECT_EQ(log.count("gone.png"), 1);
    // The log counts steps from 1, so the fourth entry is reported as step 4.
    EXPECT_EQ(log.count("not dictionaries: 1 (first: step 4)"), 1);
    EXPECT_EQ(log.count("ending it"), 0);

    tap();
    frames(1);
    EXPECT_EQ(callbacks, 1);
}

TEST_F(ScenarioTest, SkipDrawnAboveTakesItsTouchBeforeThePlayer) {
    const auto asset = writeScript("skip.plist", script({ValueMap{{"text", "1"}}, ValueMap{}}));
    Scenario& p = play(asset);
    int skips = 0;
    auto skip = Skip::create();
    ASSERT_TRUE(skip);
    skip->setCallBack([&] { ++skips; });
    // The tag must equal Skip::kTag, because pressSkip() finds the control by it; the z order puts
    // the control above the player so that it is offered the touch first.
    screen->addChild(skip, 141, 141);
    pressSkip(*screen);
    EXPECT_EQ(skips, 1);
    EXPECT_EQ(p.stepIndex(), 1u);  // the player did not see the touch
}

TEST_F(ScenarioTest, PacksScriptsAllPlayThrough) {
    // Every script the story scenes name loads and plays to its end.
    std::vector<std::string> names{"event/_event_99.plist", "event/_event_10.plist"};
    for (int i = 0; i <= 8; ++i) {
        names.push_back(format("event/_event_%02d.plist", i));
    }
    for (int i = 0; i <= 4; ++i) {
        names.push_back(format("event/_ed_00_%d.plist", i));
    }
    for (int i = 0; i <= 3; ++i) {
        names.push_back(format("event/_event_09_%d.plist", i));
    }
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        callbacks = 0;
        testing_support::LogCapture log;
        Scenario& p = play(name);
        EXPECT_TRUE(p.scriptUsable());
        // The limit of 100 touches makes a script that never ends fail the check below instead of
        // hanging the test. The frame after each touch is needed because the callback never comes
        // inside the touch itself.
        for (int i = 0; i < 100 && callbacks == 0; ++i) {
            tap();
            frames(1);
        }
        EXPECT_EQ(callbacks, 1);
        EXPECT_FALSE(log.contains("story script"));
    }
}
