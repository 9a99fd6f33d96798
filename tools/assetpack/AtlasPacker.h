#pragma once

#include <string>
#include <vector>

#include "engine/base/Value.h"
#include "engine/image/Image.h"

namespace assetpack {

struct PackedFrame {
    std::string name;
    int x = 0, y = 0;              // the stored pixels' top left in the texture
    int w = 0, h = 0;              // the trimmed picture, upright
    bool rotated = false;          // stored turned 90 degrees clockwise
    int sourceW = 0, sourceH = 0;  // the untrimmed picture
    int trimX = 0, trimY = 0;      // the trimmed picture's top left in the untrimmed one
    int storedW() const { return rotated ? h : w; }
    int storedH() const { return rotated ? w : h; }
    bool trimmed() const { return w != sourceW || h != sourceH; }
};

// Packs named pictures into one texture as texture packers do: each picture is trimmed of
// its fully transparent border and, when the rest is taller than wide, stored turned 90
// degrees clockwise so that it lies flat on its shelf; shelves of frames sorted by stored
// height, then name, with a transparent gutter between frames so that filtering never bleeds
// a neighbour in.
class AtlasPacker {
  public:
    static constexpr int kGutter = 2;

    explicit AtlasPacker(int textureWidth) : width_(textureWidth) {}
    void add(std::string name, engine::Image picture);
    // Places every frame and draws the texture. False when a frame is wider than the texture.
    bool pack();

    const engine::Image& texture() const { return texture_; }
    const std::vector<PackedFrame>& frames() const { return frames_; }
    // The frame list in the texture-packer plist form, format 3: {"frames": {name: {
    // "textureRect", "textureRotated", "spriteSize", "spriteSourceSize", "spriteOffset",
    // "sourceColorRect", "spriteTrimmed", "aliases"}}, "metadata": {"format": 3,
    // "textureFileName", "realTextureFileName", "size", "pixelFormat", "premultiplyAlpha"}}.
    engine::Value frameList(const std::string& textureName) const;

  private:
    int width_;
    std::vector<std::pair<std::string, engine::Image>> pictures_;
    std::vector<PackedFrame> frames_;
    engine::Image texture_;
};

}  // namespace assetpack
