#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/base/Geometry.h"
#include "engine/image/AtlasContainer.h"
#include "engine/image/SpriteFrame.h"
#include "engine/image/Texture.h"

namespace engine {

struct FrameList;

// Named frames from atlas frame lists. Drawing thread only.
//
// A frame list is an XML property list in one of the texture-packer forms (formats 0 to 3,
// see engine/image/FrameList.h) or our own older form of x/y/w/h numbers. Its texture is a
// PNG (or JPEG) picture or our enciphered atlas container (engine/image/AtlasContainer.h),
// told apart by their first bytes, and is registered with the TextureCache under its asset
// name. A texture named by the list is looked for next to the list first.
// Frames whose rectangle is unusable or reaches outside the texture are skipped, and trims
// that do not fit their picture are mended (one log line for all of them); the others load.
class SpriteFrameCache {
  public:
    static SpriteFrameCache& shared();

    // The key the enciphered atlas textures are deciphered with; set before the first load.
    void setAtlasKey(const AtlasKey& key);
    bool hasAtlasKey() const { return keySet_; }
    // Loads a frame list (a plist asset) and its texture asset and registers every frame
    // under its name and its aliases. False and one log line when either is missing or
    // damaged, or the texture is enciphered and no key was set; nothing is registered then.
    // An empty texture name takes the one the list names.
    bool addFramesFromAtlas(const std::string& frameList, const std::string& texture);
    // Registers (or replaces) one frame.
    void addFrame(const std::string& name, std::shared_ptr<SpriteFrame> frame);
    // The frame of that name, or nullptr.
    std::shared_ptr<SpriteFrame> find(const std::string& name) const;
    size_t frameCount() const { return frames_.size(); }
    // The untrimmed size a frame list gave a frame whose texture could not be loaded (so that
    // a stand-in can take its place); zero for a name no such list gave.
    Size unloadedFrameSize(const std::string& name) const;
    // Forgets every frame (the key stays).
    void clear();

  private:
    // Remembers the sizes of the list's frames; false.
    bool unloaded(const FrameList& list);

    AtlasKey key_;
    bool keySet_ = false;
    std::map<std::string, std::shared_ptr<SpriteFrame>> frames_;
    std::map<std::string, Size> unloadedSizes_;
};

}  // namespace engine
