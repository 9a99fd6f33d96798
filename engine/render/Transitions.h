#pragma once

#include "engine/base/Geometry.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer.h"

namespace engine {

// Scene changes drawn from two offscreen pictures of the whole view; progress runs from 0
// (only the old scene) to 1 (only the new one).

// The new scene shows through the old one in proportion to progress.
void drawCrossFade(Renderer& renderer, const RenderTarget& from, const RenderTarget& to,
                   const Rect& dest, float progress);
// The old scene fades into the colour over the first half, the new one out of it over the
// second.
void drawFadeThrough(Renderer& renderer, const RenderTarget& from, const RenderTarget& to,
                     Color3B color, const Rect& dest, float progress);

}  // namespace engine
