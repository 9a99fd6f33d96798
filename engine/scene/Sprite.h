#pragma once

#include <memory>
#include <string>

#include "engine/image/SpriteFrameCache.h"
#include "engine/image/Texture.h"
#include "engine/scene/Node.h"

namespace engine {

// A picture: a whole texture, an atlas frame, or an untextured rectangle of one colour. Its
// content size is the picture's size; anchored at its centre.
class Sprite : public Node {
  public:
    Sprite();
    // From a picture file; nullptr when it is missing or unreadable (one log line).
    static std::shared_ptr<Sprite> create(const std::string& file);
    // From a named frame of the sprite-frame cache; nullptr when there is no such frame.
    static std::shared_ptr<Sprite> createWithFrameName(const std::string& name);
    static std::shared_ptr<Sprite> createWithFrame(std::shared_ptr<SpriteFrame> frame);
    static std::shared_ptr<Sprite> createWithTexture(std::shared_ptr<Texture> texture);
    // An untextured rectangle of that size and colour.
    static std::shared_ptr<Sprite> createBlank(Size size, Color3B color = {});

    NodeKind kind() const override { return NodeKind::Sprite; }

    // Shows a frame; the content size becomes the frame's size.
    void setFrame(std::shared_ptr<SpriteFrame> frame);
    void setTexture(std::shared_ptr<Texture> texture);
    // nullptr for an untextured sprite.
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    // The part of the texture shown, in texture pixels from its top left.
    Rect textureRect() const { return textureRect_; }
    // The frame shown, if it came from one.
    const std::shared_ptr<SpriteFrame>& frame() const { return frame_; }

  private:
    std::shared_ptr<Texture> texture_;
    std::shared_ptr<SpriteFrame> frame_;
    Rect textureRect_;
};

}  // namespace engine
