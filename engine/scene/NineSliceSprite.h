#pragma once

#include <memory>
#include <string>

#include "engine/image/SpriteFrameCache.h"
#include "engine/scene/Node.h"

namespace engine {

// A picture cut into nine parts so that it stretches to any content size: the corners keep
// their size, the edges stretch along their length and the centre both ways.
class NineSliceSprite : public Node {
  public:
    NineSliceSprite();
    // `centre` is the stretchable middle of the picture, in picture pixels from its top left;
    // an empty one means the middle third. nullptr when the picture or frame is missing.
    static std::shared_ptr<NineSliceSprite> create(const std::string& file, Rect centre);
    static std::shared_ptr<NineSliceSprite> createWithFrameName(const std::string& name,
                                                                Rect centre);
    static std::shared_ptr<NineSliceSprite> createWithFrame(std::shared_ptr<SpriteFrame> frame,
                                                            Rect centre);

    NodeKind kind() const override { return NodeKind::NineSliceSprite; }

    const std::shared_ptr<Texture>& texture() const { return frame_->texture; }
    // The picture's stored pixels inside the texture (texture pixels from its top left).
    Rect textureRect() const { return frame_->rect; }
    // The picture (trimmed, turned) as the texture stores it.
    const SpriteFrame& frame() const { return *frame_; }
    // The stretchable middle, relative to the (untrimmed) picture.
    Rect centre() const { return centre_; }
    // Widths of the fixed borders in picture pixels (= points).
    float leftInset() const { return centre_.minX(); }
    float topInset() const { return centre_.minY(); }
    float rightInset() const { return frame_->contentSize().width - centre_.maxX(); }
    float bottomInset() const { return frame_->contentSize().height - centre_.maxY(); }

  private:
    std::shared_ptr<SpriteFrame> frame_;
    Rect centre_;
};

}  // namespace engine
