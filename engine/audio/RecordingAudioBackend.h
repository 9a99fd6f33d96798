#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace engine {

// Remembers what was asked of it, for tests: nothing is decoded or heard.
class RecordingAudioBackend final : public AudioBackend {
  public:
    struct Event {
        enum class Kind { PreloadEffect, PlayEffect, PlayMusic, StopMusic };
        Kind kind;
        std::string name;   // empty for StopMusic
        bool loop = false;  // PlayMusic only
        bool operator==(const Event&) const = default;
    };

    bool preloadEffect(const std::string& name) override;
    void playEffect(const std::string& name) override;
    void playMusic(const std::string& name, bool loop) override;
    void stopMusic() override;
    bool isMusicPlaying() const override { return !music_.empty(); }
    std::string description() const override { return "recording"; }

    const std::vector<Event>& events() const { return events_; }
    // Names of PlayEffect events, in order.
    std::vector<std::string> playedEffects() const;
    // The music playing now, or empty.
    const std::string& currentMusic() const { return music_; }
    bool isPreloaded(const std::string& name) const { return preloaded_.count(name) > 0; }
    void clear();

  private:
    std::vector<Event> events_;
    std::set<std::string> preloaded_;
    std::string music_;
};

}  // namespace engine
