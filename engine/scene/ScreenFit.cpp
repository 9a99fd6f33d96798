#include "engine/scene/ScreenFit.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Below this many design points a difference is rounding, not a bar.
constexpr float kBarEpsilon = 0.01f;

bool usable(Size s) {
    return s.width > 0 && s.height > 0;
}

}  // namespace

Rect ScreenFit::layoutRect(Size design, Size frame) {
    if (!usable(design) || !usable(frame)) {
        return {0, 0, design.width, design.height};
    }
    // Taller than the design: the heights meet and the sides are cropped, down to the
    // narrowest width; a frame taller still shows that width with bars above and below.
    if (frame.width * design.height < frame.height * design.width) {
        const float narrowest = std::min(design.width, design.height * kNarrowestShape);
        const float width = std::max(narrowest, design.height * frame.width / frame.height);
        return {(design.width - width) * 0.5f, 0, width, design.height};
    }
    return {0, 0, design.width, design.height};
}

ScreenFit ScreenFit::present(Rect visible, Size frame) {
    ScreenFit fit;
    fit.visible = visible;
    if (!usable(visible.size) || !usable(frame)) {
        fit.view = visible;
        fit.frame = usable(visible.size) ? visible.size : Size{1, 1};
        return fit;
    }
    fit.frame = frame;
    fit.scale = std::min(frame.width / visible.size.width, frame.height / visible.size.height);
    const Size shown{frame.width / fit.scale, frame.height / fit.scale};
    fit.view = {visible.midX() - shown.width * 0.5f, visible.midY() - shown.height * 0.5f,
                shown.width, shown.height};
    return fit;
}

Vec2 ScreenFit::frameToDesign(Vec2 pixel) const {
    // Frame y grows down and design y grows up, so pixel.y equal to frame.height lands on
    // view.origin.y.
    return {view.origin.x + pixel.x / scale, view.origin.y + (frame.height - pixel.y) / scale};
}

bool ScreenFit::hasBars() const {
    return view.size.width - visible.size.width > kBarEpsilon ||
           view.size.height - visible.size.height > kBarEpsilon;
}

}  // namespace engine
