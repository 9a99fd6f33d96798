#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/SdlAudioBackend.h"

namespace engine {

// The process's one way to the speakers. Until a backend is opened or installed, everything
// it is asked is silently ignored, so sounds requested during start-up cannot crash.
// Drawing thread only.
class AudioPlayer {
  public:
    static AudioPlayer& shared();

    // Opens the SDL_mixer device on the first driver that works (SDL's choice, then the dummy
    // driver), else stays silent; a fallback is logged once. Returns what it ended up with.
    AudioBackend& openDevice(
        const std::vector<std::string>& drivers = SdlAudioBackend::kDefaultDrivers);
    // Installs a backend (tests install a RecordingAudioBackend); nullptr restores silence.
    void setBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend& backend() { return *backend_; }

    bool preloadEffect(const std::string& name) { return backend_->preloadEffect(name); }
    // No loop, pitch 1, pan 0, gain 1.
    void playEffect(const std::string& name) { backend_->playEffect(name); }
    // Replaces the music playing now.
    void playMusic(const std::string& name, bool loop = true) { backend_->playMusic(name, loop); }
    void stopMusic() { backend_->stopMusic(); }
    bool isMusicPlaying() const { return backend_->isMusicPlaying(); }

    AudioPlayer();

  private:
    std::unique_ptr<AudioBackend> backend_;
};

}  // namespace engine
