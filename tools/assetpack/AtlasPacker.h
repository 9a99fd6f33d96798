#pragma once

#include <string>
#include <vector>

#include "engine/base/Value.h"
#include "engine/image/Image.h"

namespace assetpack {

struct PackedFrame {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
};

// Packs named pictures into one texture: shelves of frames sorted by height, then name, with
// a transparent gutter between frames so that filtering never bleeds a neighbour in.
class AtlasPacker {
  public:
    static constexpr int kGutter = 2;

    explicit AtlasPacker(int textureWidth) : width_(textureWidth) {}
    void add(std::string name, engine::Image picture);
    // Places every frame and draws the texture. False when a frame is wider than the texture.
    bool pack();

    const engine::Image& texture() const { return texture_; }
    const std::vector<PackedFrame>& frames() const { return frames_; }
    // The frame list: {"texture": textureName, "frames": {name: {x, y, w, h}}}.
    engine::Value frameList(const std::string& textureName) const;

  private:
    int width_;
    std::vector<std::pair<std::string, engine::Image>> pictures_;
    std::vector<PackedFrame> frames_;
    engine::Image texture_;
};

}  // namespace assetpack
