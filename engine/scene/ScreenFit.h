#pragma once

#include "engine/base/Geometry.h"

namespace engine {

// How the design area meets a frame of pixels.
//
// A scene lays itself out against a visible rectangle of the design plane, chosen when it
// enters: a frame taller than the design is covered and the design's sides are cropped (as on
// a phone); a frame as wide or wider shows the whole design, with bars at the sides. That
// rectangle is then always shown whole and centred in the frame, so a frame that changes shape
// under a running scene shows its old layout fitted inside, with bars where the shapes differ.
struct ScreenFit {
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
