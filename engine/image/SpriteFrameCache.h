#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/base/Geometry.h"
#include "engine/image/Texture.h"

namespace engine {

// A named rectangle of a texture (an atlas frame).
struct SpriteFrame {
    std::shared_ptr<Texture> texture;
    Rect rect;  // in texture pixels, origin at the texture's top left
    Size contentSize() const { return rect.size; }
};

// The four 32-bit parts of the atlas key.
struct AtlasKey {
    uint32_t parts[4] = {0, 0, 0, 0};
};

// Named frames from atlas frame lists.
class SpriteFrameCache {
public:
    static SpriteFrameCache& shared();

    // The key the enciphered atlas textures are deciphered with; set before the first load.
    void setAtlasKey(const AtlasKey& key);
    // Loads a frame list (a plist asset) and its enciphered texture asset and registers every
    // frame. False and one log line when either is missing or damaged.
    bool addFramesFromAtlas(const std::string& frameList, const std::string& texture);
    void addFrame(const std::string& name, std::shared_ptr<SpriteFrame> frame);
    // The frame of that name, or nullptr.
    std::shared_ptr<SpriteFrame> find(const std::string& name) const;
    void clear();

private:
    AtlasKey key_;
    bool keySet_ = false;
    std::map<std::string, std::shared_ptr<SpriteFrame>> frames_;
};

}  // namespace engine
