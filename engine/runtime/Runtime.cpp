#include "engine/runtime/Runtime.h"

#include "engine/audio/AudioPlayer.h"
#include "engine/base/AsyncFileWriter.h"
#include "engine/base/KeyValueStore.h"
#include "engine/base/Random.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/image/TextureCache.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/SceneRunner.h"
#include "engine/text/FontCache.h"

namespace engine {

Runtime::Runtime() : previous_(current_.load()) {
    // Current from the start: the services below may already log or read the clock.
    current_.store(this, std::memory_order_release);
    clock_ = systemWallClock();
    random_ = systemRandomSource();
    fileWriter_ = std::make_unique<AsyncFileWriter>();
    textures_ = std::make_unique<TextureCache>();
    spriteFrames_ = std::make_unique<SpriteFrameCache>();
    fonts_ = std::make_unique<FontCache>();
    audio_ = std::make_unique<AudioPlayer>();
    sceneRunner_ = std::make_unique<SceneRunner>();
}

Runtime::~Runtime() {
    // The scenes first, while every service they may touch on their way out is alive.
    sceneRunner_->endScenes();
    endOwned();
    sceneRunner_.reset();
    endOwned();  // anything a scene made as it ended
    http_.reset();
    audio_.reset();
    fonts_.reset();
    spriteFrames_.reset();
    textures_.reset();
    if (keyValueStore_) {
        keyValueStore_->flush();
    }
    fileWriter_.reset();  // finishes every queued write first
    keyValueStore_.reset();
    files_ = {};
    {
        std::lock_guard lock(log_.mutex);
        log_.sink = nullptr;
    }
    random_.reset();
    clock_.reset();
    current_.store(previous_, std::memory_order_release);
}

void Runtime::adopt(size_t slot, void* object, void (*destroy)(void*)) {
    if (slots_.size() <= slot) {
        slots_.resize(slot + 1, nullptr);
    }
    slots_[slot] = object;
    owned_.push_back({slot, object, destroy});
}

void Runtime::endOwned() {
    // One at a time, newest first: a service may still reach an older one as it ends, and
    // one made while another ends goes too.
    while (!owned_.empty()) {
        const Owned last = owned_.back();
        owned_.pop_back();
        last.destroy(last.object);
        slots_[last.slot] = nullptr;
    }
}

}  // namespace engine
