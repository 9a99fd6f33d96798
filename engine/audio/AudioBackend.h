#pragma once

#include <string>

namespace engine {

// Something that plays sounds. Names are asset names (FileUtils::fullPathForFilename), for
// example "bgm_se/btn.mp3"; MP3, OGG and WAV all play. A missing or undecodable file gets one
// log line per name and is otherwise ignored. Drawing thread only.
class AudioBackend {
  public:
    virtual ~AudioBackend() = default;

    // Decodes an effect now so that its first play does not stall a frame. False when it
    // cannot be played.
    virtual bool preloadEffect(const std::string& name) = 0;
    // Plays an effect once: no loop, pitch 1, pan 0 (centre), gain 1. Effects overlap.
    virtual void playEffect(const std::string& name) = 0;
    // Plays music, replacing whatever music was playing; loops for ever when `loop` is set.
    virtual void playMusic(const std::string& name, bool loop) = 0;
    virtual void stopMusic() = 0;
    virtual bool isMusicPlaying() const = 0;
    // "sdl-mixer (pulseaudio)", "silent", "recording": for logs.
    virtual std::string description() const = 0;
};

}  // namespace engine
