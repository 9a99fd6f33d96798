/*
 * Filters play requests through two stored switches before handing them to the engine's
 * AudioPlayer. The music name is recorded even while music is off, so restartBGM() can later start
 * a piece that was never heard. Effects and voices leave no state behind.
 */
#include "app/audio/AudioManager.h"

#include "engine/audio/AudioPlayer.h"
#include "engine/base/KeyValueStore.h"
#include "engine/base/Log.h"
#include "engine/runtime/Runtime.h"

namespace {

// Settings are read on every call: the settings screen may have changed them.
bool settingOn(const char* key) { return engine::KeyValueStore::shared().getInteger(key, 1) == 1; }

}  // namespace

AudioManager& AudioManager::getInstance() {
    return engine::Runtime::current().owned<AudioManager>([] { return new AudioManager(); });
}

void AudioManager::playBGM(const std::string& name) {
    if (name == bgm_) {
        return;
    }
    // Stored before the switch is checked: with "key_sound" at 0, playBGM("a") is silent but
    // leaves "a" here for restartBGM().
    bgm_ = name;
    if (settingOn("key_sound")) {
        engine::logDebug("play bgm %s", name.c_str());
        engine::AudioPlayer::shared().playMusic(name, true);
    }
}

void AudioManager::restartBGM() {
    if (settingOn("key_sound")) {
        engine::AudioPlayer::shared().playMusic(bgm_, true);
    }
}

// Because bgm_ stays, playBGM() with the same name returns early after this.
void AudioManager::stopBGM() { engine::AudioPlayer::shared().stopMusic(); }

void AudioManager::playSE(const std::string& name) {
    if (settingOn("key_se")) {
        engine::logDebug("play se %s", name.c_str());
        engine::AudioPlayer::shared().playEffect(name);
    }
}

void AudioManager::playVOICE(const std::string& name) {
    if (settingOn("key_se")) {
        engine::logDebug("play voice %s", name.c_str());
        engine::AudioPlayer::shared().playEffect(name);
    }
}
