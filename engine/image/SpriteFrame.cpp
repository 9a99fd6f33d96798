#include "engine/image/SpriteFrame.h"

#include <algorithm>

namespace engine {

std::optional<FramePiece> SpriteFrame::piece(const Rect& part) const {
    const Rect box = trimBox();
    const float x0 = std::max(part.minX(), box.minX());
    const float y0 = std::max(part.minY(), box.minY());
    const float x1 = std::min(part.maxX(), box.maxX());
    const float y1 = std::min(part.maxY(), box.maxY());
    // A part of no width (or height) still takes its one line of pixels.
    const bool across = x1 > x0 || (part.size.width <= 0 && x1 >= x0);
    const bool up = y1 > y0 || (part.size.height <= 0 && y1 >= y0);
    if (!across || !up) {
        return std::nullopt;
    }
    FramePiece out;
    out.shown = {x0, y0, x1 - x0, y1 - y0};
    // The piece in the trimmed picture, pixels from its top left.
    const float px = x0 - box.minX();
    const float py = box.maxY() - y1;
    const float pw = x1 - x0;
    const float ph = y1 - y0;
    if (!rotated) {
        out.source = {rect.minX() + px, rect.minY() + py, pw, ph};
    } else {
        // Turned clockwise: the picture's left edge lies along the stored top edge and its
        // top edge along the stored right edge.
        out.source = {rect.minX() + box.size.height - py - ph, rect.minY() + px, ph, pw};
    }
    return out;
}

}  // namespace engine
