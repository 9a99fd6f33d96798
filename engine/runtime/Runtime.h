#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/Clock.h"
#include "engine/base/Log.h"

namespace engine {

class KeyValueStore;
class AsyncFileWriter;
class TextureCache;
class SpriteFrameCache;
class FontCache;
class AudioPlayer;
class HttpClient;
class SceneRunner;
class RandomSource;

// Where the files of one runtime are (see FileUtils).
struct FilePaths {
    std::string writable;
    std::vector<std::string> search;
};

// Where the log lines of one runtime go (see setLogSink).
struct LogState {
    std::mutex mutex;
    LogSink sink;
};

// Owns every service of one run of the game. They are made in this order and end in the
// reverse one:
//
//   clock, random source, log, files, key-value store, file writer, texture / sprite-frame / font
//   caches, audio, HTTP, scene runner, then the owned services of the game (in the order first
//   used).
//
// On the way out the running scenes end first (their exit hooks still see every service),
// then the game's services go (newest first), then the engine's; saves still queued are on
// disk before the file writer goes. The key-value store opens on first use, once the host has
// set the writable folder, and the HTTP client starts on first use.
//
// The newest runtime alive is the current one: X::shared() and the game's getInstance()
// reach its services. A runtime made while another is alive starts from nothing and hands
// back to the older one when it ends.
class Runtime {
  public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The current runtime; a program that has none is a programming error (it stops).
    static Runtime& current() {
        Runtime* runtime = current_.load(std::memory_order_acquire);
        if (!runtime) [[unlikely]] {
            noRuntime();
        }
        return *runtime;
    }
    static Runtime* currentOrNull() { return current_.load(std::memory_order_acquire); }

    // --- engine services ------------------------------------------------------------------
    std::shared_ptr<WallClock>& clock() { return clock_; }
    std::shared_ptr<RandomSource>& random() { return random_; }
    LogState& log() { return log_; }
    FilePaths& files() { return files_; }
    // Empty until first asked for through KeyValueStore::shared().
    std::unique_ptr<KeyValueStore>& keyValueStore() { return keyValueStore_; }
    AsyncFileWriter& fileWriter() { return *fileWriter_; }
    TextureCache& textures() { return *textures_; }
    SpriteFrameCache& spriteFrames() { return *spriteFrames_; }
    FontCache& fonts() { return *fonts_; }
    AudioPlayer& audio() { return *audio_; }
    // Empty until first asked for through HttpClient::shared() (its worker thread starts then).
    std::unique_ptr<HttpClient>& http() { return http_; }
    SceneRunner& sceneRunner() { return *sceneRunner_; }

    // --- services of the game, which the engine does not know ----------------------------
    // The runtime's one T, made by make() (returning a new T*) on first use and destroyed
    // with the runtime, the later-made first.
    template <class T, class Make>
    T& owned(Make&& make) {
        const size_t slot = slotOf<T>();
        if (slot < slots_.size() && slots_[slot]) [[likely]] {
            return *static_cast<T*>(slots_[slot]);
        }
        T* made = make();
        adopt(slot, made, [](void* object) { delete static_cast<T*>(object); });
        return *made;
    }
    // The runtime's T if one was made, else nullptr.
    template <class T>
    T* findOwned() const {
        const size_t slot = slotOf<T>();
        return slot < slots_.size() ? static_cast<T*>(slots_[slot]) : nullptr;
    }

  private:
    struct Owned {
        size_t slot;
        void* object;
        void (*destroy)(void*);
    };

    template <class T>
    static size_t slotOf() {
        static const size_t slot = nextSlot_.fetch_add(1);
        return slot;
    }
    void adopt(size_t slot, void* object, void (*destroy)(void*));
    void endOwned();
    [[noreturn]] static void noRuntime() {
        std::fputs("error: no engine::Runtime is alive; the program must make one first\n", stderr);
        std::abort();
    }

    inline static std::atomic<Runtime*> current_{nullptr};
    inline static std::atomic<size_t> nextSlot_{0};

    Runtime* previous_ = nullptr;
    // In order of construction; members end in the reverse order.
    std::shared_ptr<WallClock> clock_;
    std::shared_ptr<RandomSource> random_;
    LogState log_;
    FilePaths files_;
    std::unique_ptr<KeyValueStore> keyValueStore_;
    std::unique_ptr<AsyncFileWriter> fileWriter_;
    std::unique_ptr<TextureCache> textures_;
    std::unique_ptr<SpriteFrameCache> spriteFrames_;
    std::unique_ptr<FontCache> fonts_;
    std::unique_ptr<AudioPlayer> audio_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<SceneRunner> sceneRunner_;
    std::vector<void*> slots_;  // by slot: the owned object of that type, or nullptr
    std::vector<Owned> owned_;  // in the order made
};

}  // namespace engine
