/*
 * Works out which centred part of a design area stays visible when it is scaled to cover a window.
 */
#include "engine/render/RenderTypes.h"

#include <algorithm>

namespace engine {

Rect coverVisibleRect(Size design, PixelSize window) {
    if (window.width <= 0 || window.height <= 0 || design.width <= 0 || design.height <= 0) {
        return {0, 0, design.width, design.height};
    }
    // The larger ratio leaves no bars: a 100 x 100 design in a 200 x 100 window scales by 2 and
    // shows {0, 25, 100, 50}.
    float scale = std::max(static_cast<float>(window.width) / design.width,
                           static_cast<float>(window.height) / design.height);
    float w = static_cast<float>(window.width) / scale;
    float h = static_cast<float>(window.height) / scale;
    return {(design.width - w) * 0.5f, (design.height - h) * 0.5f, w, h};
}

}  // namespace engine
