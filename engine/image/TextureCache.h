#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/image/Texture.h"

namespace engine {

// Textures by asset name, loaded once. Drawing thread only.
//
// Pictures nobody holds any more are kept for a while, up to a budget of bytes (the size
// the driver keeps them at), so that a screen entered again finds its pictures without
// reading and decoding them again (pictures on the renderer's shared pages count only what
// they hold besides; the renderer makes room there itself). Beyond the budget, the pictures of
// the screen just left go last (it is the likeliest to come back next: a setting opened from
// the main screen and closed); of the others, those that came back least often go first (a
// story's stills are shown once; menus and the screens a lap keeps returning to come back
// again and again), the one shown longest ago first among equals.
class TextureCache {
  public:
    static TextureCache& shared();

    // Pictures nobody but the cache holds are kept up to this many bytes (0 keeps none).
    static constexpr size_t kDefaultUnusedBudget = 24u * 1024 * 1024;
    void setUnusedBudget(size_t bytes) { unusedBudget_ = bytes; }
    size_t unusedBudget() const { return unusedBudget_; }
    // What keeping the pictures nobody but the cache holds costs, in bytes (keepingCost()).
    size_t unusedBytes() const;
    // What a texture costs the driver: three bytes a pixel when opaque, four otherwise.
    static size_t bytesOf(const Texture& texture);
    // What keeping a texture costs: the driver's bytes, but for a picture on a shared page of
    // the renderer (the page is there anyway, and the renderer lets the picture go when it
    // needs the room) only its CPU copy, if it still has one.
    static size_t keepingCost(const Texture& texture);

    // The texture of an asset file; nullptr when it is missing or cannot be decoded (a missing
    // file yields no sprite). A missing file is logged once, however often it is asked for,
    // until it has loaded; it is looked for again on every call.
    std::shared_ptr<Texture> load(const std::string& name);
    // Registers a texture made in memory (rendered text, atlas pages, tests).
    std::shared_ptr<Texture> add(const std::string& name, Image image);
    // Already loaded, or nullptr.
    std::shared_ptr<Texture> find(const std::string& name) const;
    void remove(const std::string& name);
    // Drops the textures nobody but the cache holds (a scene change leaves many behind) beyond
    // the budget, in the order above; returns how many went. A dropped picture is read again
    // when it is next asked for. Called after each scene change: what nobody held at the last
    // call and nobody asked for since was kept over it, the rest is the screen just left's.
    size_t removeUnused();
    // The pictures under `folder` (their names start with it) go at the next removeUnused()
    // once nobody holds them, whatever the budget: the stills of a screen seen once (an
    // opening, an ending) would otherwise take the budget from the screens that come back.
    void letGoWhenUnused(const std::string& folder);
    // The pictures nobody but the cache holds, in the order removeUnused() lets them go.
    std::vector<std::string> unusedInLettingGoOrder() const;
    // Times a picture came back (see removeUnused()); 0 for one not in the cache.
    uint32_t returns(const std::string& name) const;
    // Drops `texture` (cached under `name`) if nobody but the cache holds it; it is read again
    // when next asked for. True when it went.
    bool removeIfUnused(const std::string& name, const Texture* texture);
    // Forgets every texture and every missing file already reported.
    void clear();

    // Since the cache was made: pictures read from their files, and pictures asked for while
    // nobody but the cache held them (a read saved).
    uint64_t filesRead() const { return filesRead_; }
    uint64_t takenBack() const { return takenBack_; }

  private:
    struct Entry {
        std::shared_ptr<Texture> texture;
        // Of useClock_: when last asked for, or when the screen that showed it was left.
        uint64_t lastUse = 0;
        // Times asked for again after a scene change left it to the cache, or read again
        // after it was let go.
        uint32_t returns = 0;
        // Nobody held it when the scene last changed, and nobody has asked for it since.
        bool keptOver = false;
        bool shownOnce = false;  // see letGoWhenUnused()
    };
    using Entries = std::map<std::string, Entry>;
    std::vector<Entries::const_iterator> unusedInOrder() const;
    void rememberDropped(const std::string& name, uint32_t returns);
    static constexpr size_t kDroppedRemembered = 4096;

    Entries textures_;
    std::set<std::string> reportedMissing_;
    std::map<std::string, uint32_t> droppedBefore_;  // and their returns when they went
    size_t unusedBudget_ = kDefaultUnusedBudget;
    mutable uint64_t useClock_ = 0;
    uint64_t filesRead_ = 0;
    mutable uint64_t takenBack_ = 0;
};

}  // namespace engine
