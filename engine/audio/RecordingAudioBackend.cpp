/*
 * Appends each preload, play and stop request to one ordered list, and keeps the preloaded names
 * and the current music name beside it so that questions about state need no replay of the list.
 */
#include "engine/audio/RecordingAudioBackend.h"

namespace engine {

bool RecordingAudioBackend::preloadEffect(const std::string& name) {
    events_.push_back({Event::Kind::PreloadEffect, name, false});
    preloaded_.insert(name);
    return true;
}

void RecordingAudioBackend::playEffect(const std::string& name) {
    events_.push_back({Event::Kind::PlayEffect, name, false});
}

void RecordingAudioBackend::playMusic(const std::string& name, bool loop) {
    events_.push_back({Event::Kind::PlayMusic, name, loop});
    // The name doubles as the playing flag: even with loop false the track counts as playing until
    // stopMusic() or clear().
    music_ = name;
}

void RecordingAudioBackend::stopMusic() {
    events_.push_back({Event::Kind::StopMusic, "", false});
    music_.clear();
}

std::vector<std::string> RecordingAudioBackend::playedEffects() const {
    std::vector<std::string> names;
    for (const auto& event : events_) {
        if (event.kind == Event::Kind::PlayEffect) {
            names.push_back(event.name);
        }
    }
    return names;
}

void RecordingAudioBackend::clear() {
    events_.clear();
    preloaded_.clear();
    music_.clear();
}

}  // namespace engine
