#pragma once

#include <memory>
#include <optional>

#include "engine/base/Geometry.h"
#include "engine/image/Texture.h"

namespace engine {

// One part of a frame's picture as drawn: where it shows in the picture and which texture
// pixels it takes.
struct FramePiece {
    Rect shown;   // in the untrimmed picture, points from its bottom left (y up)
    Rect source;  // texture pixels from the texture's top left, as stored
};

// A named picture inside a texture (an atlas frame).
//
// Texture packers trim the transparent border off a picture and may store it turned 90
// degrees clockwise, so that more pictures fit. The frame keeps both facts: the picture is
// still drawn upright at its untrimmed size, with the stored pixels in their place inside it.
struct SpriteFrame {
    std::shared_ptr<Texture> texture;
    // The stored pixels in the texture, texture pixels from its top left. A rotated frame's
    // rectangle is as wide as its trimmed picture is high.
    Rect rect;
    // The pixels are stored turned 90 degrees clockwise.
    bool rotated = false;
    // The untrimmed picture's size; zero when nothing was trimmed.
    Size originalSize;
    // Where the stored pixels' (upright) top left corner lies in the untrimmed picture, in
    // pixels from its top left.
    Vec2 trimOrigin;

    // The trimmed picture, upright.
    Size trimmedSize() const {
        return rotated ? Size{rect.size.height, rect.size.width} : rect.size;
    }
    // The untrimmed picture, upright: the size a sprite of this frame has.
    Size contentSize() const {
        return originalSize.width > 0 && originalSize.height > 0 ? originalSize : trimmedSize();
    }
    // The stored pixels' place in the untrimmed picture, points from its bottom left.
    Rect trimBox() const {
        const Size whole = contentSize();
        const Size trimmed = trimmedSize();
        return {trimOrigin.x, whole.height - trimOrigin.y - trimmed.height, trimmed.width,
                trimmed.height};
    }
    // What of `part` (a rectangle of the untrimmed picture, points from its bottom left) has
    // stored pixels, and which; nothing when it lies wholly in the trimmed-away border. A part
    // of no width or height gives the line of pixels it lies on.
    std::optional<FramePiece> piece(const Rect& part) const;
};

}  // namespace engine
