// The settings screen: three switches kept in the key-value store and the way back.

#include "app/setting/Setting.h"
#include "engine/input/KeyListener.h"
#include "tests/menus/MenusFixture.h"

using namespace menus_test;
using engine::RecordingAudioBackend;

namespace {

// Tests set the stored values first, then call open(), which builds the screen and collects its
// switches. The same index means the same switch in toggles and tapSwitch(): 0 reminders, 1 music,
// 2 effects.
class SettingTest : public MenusTest {
  protected:
    // The toggles are raw pointers into the running scene, so they serve only while that scene is
    // alive; another open() replaces them.
    void open() {
        show(Setting::scene());
        auto& scene = *runner().runningScene();
        toggles =
            findAll<engine::ToggleItem>(scene, [](const engine::ToggleItem&) { return true; });
        ASSERT_EQ(toggles.size(), 3u);
    }
    float cx() const { return runner().visibleOrigin().x + runner().visibleSize().width / 2; }
    float cy() const { return runner().visibleOrigin().y + runner().visibleSize().height / 2; }
    float top() const { return runner().visibleOrigin().y + runner().visibleSize().height; }
    // Rows of the reminders, music and effects switches.
    void tapSwitch(int row) { tapAt({cx(), cy() + 250 - 70 * row}); }

    std::vector<engine::ToggleItem*> toggles;
};

TEST_F(SettingTest, FirstRunShowsEverySwitchOnInItsRow) {
    open();
    // The rows follow 250 - 70 * row, the formula tapSwitch() aims with: 250, 180 and 110 above
    // the centre. Moving the switches means changing both.
    const float rows[] = {250, 180, 110};
    for (int i = 0; i < 3; ++i) {
        // Index 1 is on and index 0 is off. Nothing is stored yet, so this also fixes the default
        // as on.
        EXPECT_EQ(toggles[i]->selectedIndex(), 1u) << "switch " << i;
        EXPECT_EQ(toggles[i]->position(), engine::Vec2(cx(), cy() + rows[i]));
    }
    auto& scene = *runner().runningScene();
    EXPECT_EQ(spritesOf(scene, "setting/setting_bgm.png").size(), 1u);
    EXPECT_EQ(itemsOf(scene, "window_x.png").at(0)->position(),
              engine::Vec2(cx() + 210, top() - 160));
    EXPECT_TRUE(viewed("setting"));
    EXPECT_EQ(hostCalls("showHeaderBanner"), 1);
}

TEST_F(SettingTest, StoredSettingsSetTheSwitches) {
    // The music key is left unset, so the middle switch has to fall back to on by itself while its
    // neighbours read their stored 0.
    store().setInteger("key_push", 0);
    store().setInteger("key_se", 0);
    open();
    EXPECT_EQ(toggles[0]->selectedIndex(), 0u);
    EXPECT_EQ(toggles[1]->selectedIndex(), 1u);
    EXPECT_EQ(toggles[2]->selectedIndex(), 0u);
}

TEST_F(SettingTest, MusicOffStopsAtOnceAndOnRestartsTheCurrentPiece) {
    // A piece must already be playing, or turning the switch back on would have nothing to
    // restart. The clear() below drops the events so far, so the counts start at zero.
    AudioManager::getInstance().playBGM("bgm_se/main.mp3");
    open();
    audio->clear();

    tapSwitch(1);
    // The fallback passed here is the opposite of the expected value, so a key that was never
    // written fails the check. The other switch tests do the same.
    EXPECT_EQ(store().getInteger("key_sound", 1), 0);
    EXPECT_EQ(toggles[1]->selectedIndex(), 0u);
    EXPECT_EQ(audio->currentMusic(), "");
    ASSERT_EQ(audio->events().size(), 1u);
    EXPECT_EQ(audio->events()[0].kind, RecordingAudioBackend::Event::Kind::StopMusic);

    tapSwitch(1);
    EXPECT_EQ(store().getInteger("key_sound", 0), 1);
    EXPECT_EQ(toggles[1]->selectedIndex(), 1u);
    // The list has grown since clear(): the stop is event 0 and the new play request event 1.
    ASSERT_EQ(audio->events().size(), 2u);
    // A new play request starts the piece from its beginning.
    EXPECT_EQ(audio->events()[1],
              (RecordingAudioBackend::Event{RecordingAudioBackend::Event::Kind::PlayMusic,
                                            "bgm_se/main.mp3", true}));
    // The switches play no sound themselves.
    EXPECT_TRUE(audio->playedEffects().empty());
}

TEST_F(SettingTest, RemindersAreCancelledWhicheverWayTheSwitchGoes) {
    open();
    tapSwitch(0);
    EXPECT_EQ(store().getInteger("key_push", 1), 0);
    // Each tap makes three cancel calls, whether it turns the switch off or on; the host's count
    // is cumulative, hence 3 and then 6.
    EXPECT_EQ(hostCalls("cancelLocalNotification"), 3);
    tapSwitch(0);
    EXPECT_EQ(store().getInteger("key_push", 0), 1);
    EXPECT_EQ(hostCalls("cancelLocalNotification"), 6);
}

TEST_F(SettingTest, EffectsOffSilencesVoicesTooAndSurvivesARestart) {
    open();
    tapSwitch(2);
    EXPECT_EQ(store().getInteger("key_se", 1), 0);
    // The effects switch gates both playSE() and playVOICE(), so neither may reach the audio
    // backend.
    AudioManager::getInstance().playSE("bgm_se/btn.mp3");
    AudioManager::getInstance().playVOICE("voice/v_00.mp3");
    EXPECT_TRUE(audio->playedEffects().empty());

    // The write has to reach the disk before relaunch(), otherwise the new start could read the
    // file without it. With a fallback of 1, the 0 below can only come from the stored value.
    store().waitForDisk();
    relaunch();
    EXPECT_EQ(store().getInteger("key_se", 1), 0);
}

TEST_F(SettingTest, CloseButtonAsksForAnInterstitialAndTheMainScene) {
    open();
    // This is the close item's position as checked in the first test.
    tapAt({cx() + 210, top() - 160});
    EXPECT_TRUE(played("bgm_se/btn.mp3"));
    EXPECT_EQ(hostCalls("showAdmobInterstitial"), 1);
    EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Game});
    EXPECT_EQ(SceneDirectory::requests()[0].transition.kind, engine::SceneTransition::Kind::None);
}

TEST_F(SettingTest, BackKeyLeavesAtOnceWithoutSoundOrAdvert) {
    open();
    // Another key's release must do nothing; only kBack leaves the screen.
    runner().keyReleased(3);
    EXPECT_TRUE(requestedScenes().empty());
    runner().keyReleased(engine::KeyCode::kBack);
    EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Game});
    EXPECT_EQ(hostCalls("showAdmobInterstitial"), 0);
    EXPECT_TRUE(audio->playedEffects().empty());
}

TEST_F(SettingTest, LeavingHidesTheHeaderBanner) {
    open();
    EXPECT_EQ(hostCalls("hideHeaderBanner"), 0);
    // Ending the scenes takes the screen off the runner, and leaving is what hides the banner,
    // whichever way the player goes.
    runner().endScenes();
    EXPECT_EQ(hostCalls("hideHeaderBanner"), 1);
}

}  // namespace
