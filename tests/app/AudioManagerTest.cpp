/*
 * Checks which music, effects and voices reach the audio backend and which ones the settings hold
 * back. The fixture puts a recording backend into the shared player before each test; the tests
 * then drive the AudioManager singleton and compare what was recorded. Settings are written
 * straight to the key-value store, so the manager has to pick up a change on its next call without
 * being told.
 */
#include "app/audio/AudioManager.h"

#include <gtest/gtest.h>

#include "engine/audio/AudioPlayer.h"
#include "engine/audio/RecordingAudioBackend.h"
#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "tests/support/TestSupport.h"

namespace {

using Event = engine::RecordingAudioBackend::Event;
using Kind = Event::Kind;

class AudioManagerTest : public ::testing::Test {
protected:
    // The plain pointer is taken before ownership moves to the player. It stays valid as long as
    // the player keeps this backend.
    void SetUp() override {
        engine::FileUtils::setWritablePath(dir.path());
        auto backend = std::make_unique<engine::RecordingAudioBackend>();
        audio = backend.get();
        engine::AudioPlayer::shared().setBackend(std::move(backend));
    }
    void setting(const char* key, int value) { engine::KeyValueStore::shared().setInteger(key, value); }

    testing_support::TempDir dir;
    engine::RecordingAudioBackend* audio = nullptr;
    AudioManager& manager = AudioManager::getInstance();
};

}  // namespace

// The repeated name must be dropped before it is logged as well as before it is played: three
// calls give two events and one log line for main.mp3.
TEST_F(AudioManagerTest, SameMusicTwiceStartsItOnce) {
    testing_support::LogCapture log;
    manager.playBGM("bgm_se/main.mp3");
    manager.playBGM("bgm_se/main.mp3");
    manager.playBGM("bgm_se/title.mp3");
    EXPECT_EQ(audio->events(), (std::vector<Event>{{Kind::PlayMusic, "bgm_se/main.mp3", true},
                                                   {Kind::PlayMusic, "bgm_se/title.mp3", true}}));
    EXPECT_EQ(log.count("play bgm bgm_se/main.mp3"), 1);
}

TEST_F(AudioManagerTest, MusicOffStoresTheNameAndSwitchingOnPlaysIt) {
    setting("key_sound", 0);
    manager.playBGM("bgm_se/main.mp3");
    // With the setting at 0 a restart must stay silent too, yet keep the name. The later restart
    // passes no name, so the stored one is all it has to go on.
    manager.restartBGM();
    EXPECT_TRUE(audio->events().empty());
    EXPECT_EQ(manager.currentBGM(), "bgm_se/main.mp3");
    setting("key_sound", 1);
    manager.restartBGM();
    EXPECT_EQ(audio->currentMusic(), "bgm_se/main.mp3");
}

TEST_F(AudioManagerTest, AfterStopTheSameNamePlaysNothingButRestartDoes) {
    manager.playBGM("bgm_se/main.mp3");
    manager.stopBGM();
    // stopBGM silences the music but does not forget its name, so this call counts as a repeat and
    // starts nothing. restartBGM does not make that comparison.
    manager.playBGM("bgm_se/main.mp3");
    EXPECT_EQ(audio->currentMusic(), "");
    manager.restartBGM();
    EXPECT_EQ(audio->currentMusic(), "bgm_se/main.mp3");
    EXPECT_EQ(audio->events().back(), (Event{Kind::PlayMusic, "bgm_se/main.mp3", true}));
}

TEST_F(AudioManagerTest, EffectsSettingSilencesEffectsAndVoicesOnly) {
    testing_support::LogCapture log;
    manager.playSE("bgm_se/btn.mp3");
    manager.playVOICE("voice/v_00.mp3");
    EXPECT_TRUE(log.contains("play se bgm_se/btn.mp3"));
    EXPECT_TRUE(log.contains("play voice voice/v_00.mp3"));
    // Only exactly 1 counts as on.
    for (int value : {0, 2, -1}) {
        setting("key_se", value);
        manager.playSE("bgm_se/btn.mp3");
        manager.playVOICE("voice/v_00.mp3");
    }
    // key_se is still -1 here, which must not affect music. The three rounds above added no
    // effects, so the list below keeps its first two entries.
    manager.playBGM("bgm_se/main.mp3");
    EXPECT_EQ(audio->playedEffects(),
              (std::vector<std::string>{"bgm_se/btn.mp3", "voice/v_00.mp3"}));
    EXPECT_EQ(audio->currentMusic(), "bgm_se/main.mp3");
}
