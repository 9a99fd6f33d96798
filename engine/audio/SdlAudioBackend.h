#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine {

// Sound through SDL_mixer: effects decoded whole into memory, music streamed from its file.
// SDL_mixer is one per process, so at most one of these exists at a time.
class SdlAudioBackend final : public AudioBackend {
  public:
    // SDL audio drivers tried in order; "" is SDL's own choice (which honours
    // SDL_AUDIODRIVER). Machines without a sound card fail the first and get the second.
    static inline const std::vector<std::string> kDefaultDrivers = {"", "dummy"};

    // Opens the first driver that works; nothing and one log line when none does (or
    // another SdlAudioBackend is alive). A fallback to a later driver is logged once too.
    static std::unique_ptr<SdlAudioBackend> open(
        const std::vector<std::string>& drivers = kDefaultDrivers);
    ~SdlAudioBackend() override;
    SdlAudioBackend(const SdlAudioBackend&) = delete;
    SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

    bool preloadEffect(const std::string& name) override;
    void playEffect(const std::string& name) override;
    void playMusic(const std::string& name, bool loop) override;
    void stopMusic() override;
    bool isMusicPlaying() const override;
    std::string description() const override;

    // The SDL driver in use ("pulseaudio", "dummy", ...).
    const std::string& driver() const { return driver_; }
    // Effect channels sounding now.
    int playingEffects() const;

  private:
    struct ChunkDeleter {
        void operator()(Mix_Chunk* chunk) const;
    };
    struct MusicDeleter {
        void operator()(Mix_Music* music) const;
    };

    explicit SdlAudioBackend(std::string driver) : driver_(std::move(driver)) {}
    Mix_Chunk* effect(const std::string& name);
    // The full path of an asset; empty, and one log line per name, when it is missing.
    std::string pathOf(const std::string& name);

    std::string driver_;
    std::map<std::string, std::unique_ptr<Mix_Chunk, ChunkDeleter>> effects_;
    std::unique_ptr<Mix_Music, MusicDeleter> music_;
    // Names that failed once: they are not tried (or logged) again.
    std::set<std::string> failed_;
};

}  // namespace engine
