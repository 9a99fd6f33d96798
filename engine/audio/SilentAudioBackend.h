#pragma once

#include "engine/audio/AudioBackend.h"

namespace engine {

// Plays nothing: what is left when no audio device opens.
class SilentAudioBackend final : public AudioBackend {
  public:
    bool preloadEffect(const std::string&) override { return false; }
    void playEffect(const std::string&) override {}
    void playMusic(const std::string&, bool) override {}
    void stopMusic() override {}
    bool isMusicPlaying() const override { return false; }
    std::string description() const override { return "silent"; }
};

}  // namespace engine
