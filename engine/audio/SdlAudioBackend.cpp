/*
 * Plays short effects and one piece of music at a time through SDL_mixer, falling back along a
 * list of drivers until one opens. Effects are decoded on first request and kept by name, while
 * music is loaded again for each request. Names that fail lookup or decoding go into one set
 * shared by both paths, so later requests for them end early. A process-wide flag ties open() to
 * the destructor, which releases things in the reverse order.
 */
#include "engine/audio/SdlAudioBackend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

#ifdef SORVEL_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

// Claimed by open() before it touches SDL, and given back when no driver works or when the backend
// is destroyed.
std::atomic<bool> g_open{false};

constexpr int kFrequency = 44100;
constexpr int kChannels = 2;
constexpr int kChunkFrames = 1024;  // about 23 ms of latency
constexpr int kEffectChannels = 16;

#ifdef SORVEL_HAVE_ALSA
// The sound library prints its own errors to stderr, several lines for a machine without a
// card (then the game says so in one line of its own); they go to the debug log instead.
void alsaError(const char* file, int line, const char* function, int error, const char* format,
               ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    logDebug("audio: ALSA %s:%d (%s): %s%s%s", file, line, function, text, error ? ": " : "",
             error ? snd_strerror(error) : "");
}
#endif

// Runs before the first driver is tried, so errors from probing are redirected too; without ALSA
// in the build it does nothing.
void quietSoundLibrary() {
#ifdef SORVEL_HAVE_ALSA
    snd_lib_error_set_handler(alsaError);
#endif
}

// Opens SDL audio and the mixer on one driver; the reason on failure.
std::string tryDriver(const std::string& driver) {
    if (driver.empty()) {
        // Drops a name forced by an earlier attempt, which would otherwise still decide the
        // driver.
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    } else {
        // SDL refuses a hint of lower priority while SDL_AUDIODRIVER is set in the environment.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return SDL_GetError();
    }
    if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, kChannels, kChunkFrames) != 0) {
        // Copied before the subsystem is shut down, because later SDL calls may overwrite the
        // error text. The shutdown lets the next attempt initialise afresh with its own driver.
        std::string reason = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return reason.empty() ? "unknown error" : reason;
    }
    return "";
}

}  // namespace

void SdlAudioBackend::ChunkDeleter::operator()(Mix_Chunk* chunk) const {
    Mix_FreeChunk(chunk);
}

void SdlAudioBackend::MusicDeleter::operator()(Mix_Music* music) const {
    Mix_FreeMusic(music);
}

std::unique_ptr<SdlAudioBackend> SdlAudioBackend::open(const std::vector<std::string>& drivers) {
    if (g_open.exchange(true)) {
        logWarning("audio: SDL_mixer is already open; a second device is not opened");
        return nullptr;
    }
    quietSoundLibrary();
    std::string failures;
    for (const auto& driver : drivers) {
        std::string reason = tryDriver(driver);
        std::string label = driver.empty() ? "default" : driver;
        if (!reason.empty()) {
            // With drivers {"", "dummy"} and a failing first one, this holds "default: " and the
            // reason, which the fallback warning below then quotes.
            failures += (failures.empty() ? "" : "; ") + label + ": " + reason;
            continue;
        }
        const char* current = SDL_GetCurrentAudioDriver();
        std::unique_ptr<SdlAudioBackend> backend(new SdlAudioBackend(current ? current : label));
        if (!failures.empty()) {
            logWarning("audio: no device on earlier drivers (%s); playing through %s",
                       failures.c_str(), backend->driver_.c_str());
        }
        // MP3 support is loaded on demand; without it MP3 files fail one by one (logged then).
        if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) {
            logWarning("audio: MP3 decoder unavailable: %s", Mix_GetError());
        }
        // Must follow Mix_OpenAudio, which starts the mixer with 8 channels.
        Mix_AllocateChannels(kEffectChannels);
        return backend;
    }
    // Lets a later open() try again.
    g_open = false;
    logWarning("audio: no audio device could be opened (%s)", failures.c_str());
    return nullptr;
}

SdlAudioBackend::~SdlAudioBackend() {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    // Chunks and music must go before the device closes.
    music_.reset();
    effects_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_open = false;
}

std::string SdlAudioBackend::pathOf(const std::string& name) {
    std::string path = FileUtils::fullPathForFilename(name);
    if (path.empty()) {
        // Both callers check this set first, which keeps the log to one line per name; a file that
        // appears later stays ignored for this backend's lifetime.
        failed_.insert(name);
        logWarning("audio: %s not found", name.c_str());
    }
    return path;
}

// The map owns the chunk and drops none before destruction, so the returned pointer stays valid
// while channels play it.
Mix_Chunk* SdlAudioBackend::effect(const std::string& name) {
    auto it = effects_.find(name);
    if (it != effects_.end()) {
        return it->second.get();
    }
    if (failed_.count(name)) {
        return nullptr;
    }
    std::string path = pathOf(name);
    if (path.empty()) {
        return nullptr;
    }
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk) {
        failed_.insert(name);
        logWarning("audio: effect %s cannot be decoded (%s)", name.c_str(), Mix_GetError());
        return nullptr;
    }
    effects_[name].reset(chunk);
    return chunk;
}

bool SdlAudioBackend::preloadEffect(const std::string& name) {
    return effect(name) != nullptr;
}

void SdlAudioBackend::playEffect(const std::string& name) {
    Mix_Chunk* chunk = effect(name);
    if (!chunk) {
        return;
    }
    // Here -1 asks for a free channel and 0 means no repeats.
    int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel < 0) {
        // Every channel busy: dropping one click is better than cutting another off.
        logDebug("audio: no free channel for %s", name.c_str());
        return;
    }
    Mix_Volume(channel, MIX_MAX_VOLUME);
    Mix_SetPanning(channel, 255, 255);  // centre; also clears panning left by an earlier play
}

void SdlAudioBackend::playMusic(const std::string& name, bool loop) {
    // The old track stops even if the new one then fails to load, leaving silence; asking for the
    // current track restarts it.
    Mix_HaltMusic();
    music_.reset();
    if (failed_.count(name)) {
        return;
    }
    std::string path = pathOf(name);
    if (path.empty()) {
        return;
    }
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    if (!music) {
        failed_.insert(name);
        logWarning("audio: music %s cannot be decoded (%s)", name.c_str(), Mix_GetError());
        return;
    }
    music_.reset(music);
    Mix_VolumeMusic(MIX_MAX_VOLUME);
    // Music counts plays rather than repeats: 1 is once, -1 is endless. A failure here is not
    // remembered, so the next request tries again.
    if (Mix_PlayMusic(music, loop ? -1 : 1) != 0) {
        logWarning("audio: music %s cannot be played (%s)", name.c_str(), Mix_GetError());
        music_.reset();
    }
}

void SdlAudioBackend::stopMusic() {
    Mix_HaltMusic();
    music_.reset();
}

bool SdlAudioBackend::isMusicPlaying() const {
    // A track that has played out stays loaded, so the mixer must be asked as well.
    return music_ && Mix_PlayingMusic() != 0;
}

int SdlAudioBackend::playingEffects() const {
    return Mix_Playing(-1);
}

std::string SdlAudioBackend::description() const {
    return "sdl-mixer (" + driver_ + ")";
}

}  // namespace engine
