#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/base/Geometry.h"
#include "engine/image/AtlasContainer.h"
#include "engine/image/Texture.h"

namespace engine {

// A named rectangle of a texture (an atlas frame).
struct SpriteFrame {
    std::shared_ptr<Texture> texture;
    Rect rect;  // in texture pixels, origin at the texture's top left
    Size contentSize() const { return rect.size; }
};

// Named frames from atlas frame lists. Drawing thread only.
//
// A frame list is an XML property list whose root dictionary holds
//   "texture": text, the texture asset the frames belong to (used when addFramesFromAtlas is
//              given no texture name; otherwise informational)
//   "frames":  dictionary from frame name (for example "window_x.png") to a dictionary of
//              integers "x", "y", "w", "h": the frame's rectangle in texture pixels, origin at
//              the texture's top left, w and h at least 1, wholly inside the texture.
// Frames that break these rules are skipped (one log line for all of them); the others load.
// The texture is an atlas container (engine/image/AtlasContainer.h), registered with the
// TextureCache under its asset name.
class SpriteFrameCache {
  public:
    static SpriteFrameCache& shared();

    // The key the enciphered atlas textures are deciphered with; set before the first load.
    void setAtlasKey(const AtlasKey& key);
    bool hasAtlasKey() const { return keySet_; }
    // Loads a frame list (a plist asset) and its enciphered texture asset and registers every
    // frame. False and one log line when either is missing or damaged, or no key was set;
    // nothing is registered then. An empty texture name takes the list's "texture" entry.
    bool addFramesFromAtlas(const std::string& frameList, const std::string& texture);
    // Registers (or replaces) one frame.
    void addFrame(const std::string& name, std::shared_ptr<SpriteFrame> frame);
    // The frame of that name, or nullptr.
    std::shared_ptr<SpriteFrame> find(const std::string& name) const;
    size_t frameCount() const { return frames_.size(); }
    // Forgets every frame (the key stays).
    void clear();

  private:
    AtlasKey key_;
    bool keySet_ = false;
    std::map<std::string, std::shared_ptr<SpriteFrame>> frames_;
};

}  // namespace engine
