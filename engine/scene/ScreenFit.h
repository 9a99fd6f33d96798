#pragma once

#include "engine/base/Geometry.h"

namespace engine {

// How the design area meets a frame of pixels.
//
// A scene lays itself out against a visible rectangle of the design plane, chosen when it is
// built, and nothing inside that rectangle is ever cut off:
// - a frame taller than the design, down to 9:16 (kNarrowestShape), is covered: the heights
//   meet and the design's sides are cropped (as on a phone);
// - a frame taller still (today's tall phones) shows the 9:16 part, the narrowest the screens
//   are laid out for, at the frame's width, with bars above and below;
// - a frame as wide as the design or wider shows the whole design at the frame's height, with
//   bars at the sides.
// That rectangle is then always shown whole and centred in the frame, so a frame that changes
// shape under a running scene shows its old layout fitted inside, with bars where the shapes
// differ.
struct ScreenFit {
    // Width over height of the narrowest visible rectangle.
    static constexpr float kNarrowestShape = 9.0f / 16.0f;

    Rect visible;     // the scene's visible rectangle, design points
    Rect view;        // the design rectangle the whole frame shows: `visible` plus any bars
    float scale = 1;  // frame pixels per design point
    Size frame;       // the frame, pixels

    // The visible rectangle a scene entering now would lay out against.
    static Rect layoutRect(Size design, Size frame);
    // `visible` shown whole inside `frame`. Sizes of 0 or less give a 1:1 fit of `visible`.
    static ScreenFit present(Rect visible, Size frame);

    // A frame point (pixels, origin top left, y down) in design points.
    Vec2 frameToDesign(Vec2 pixel) const;
    // True when the view shows more than the visible rectangle (there are bars).
    bool hasBars() const;
};

}  // namespace engine
