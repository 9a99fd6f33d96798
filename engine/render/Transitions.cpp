/*
 * Draws both scene changes back to front over one rectangle, clamping progress to 0 to 1.
 */
#include "engine/render/Transitions.h"

#include <algorithm>

namespace engine {

void drawCrossFade(Renderer& renderer, const RenderTarget& from, const RenderTarget& to,
                   const Rect& dest, float progress) {
    float t = std::clamp(progress, 0.0f, 1.0f);
    renderer.drawTarget(from, dest, 1);
    renderer.drawTarget(to, dest, t);
}

void drawFadeThrough(Renderer& renderer, const RenderTarget& from, const RenderTarget& to,
                     Color3B color, const Rect& dest, float progress) {
    float t = std::clamp(progress, 0.0f, 1.0f);
    bool firstHalf = t < 0.5f;
    renderer.drawTarget(firstHalf ? from : to, dest, 1);
    ColorQuad veil;
    veil.rect = dest;
    veil.color = {color.r, color.g, color.b, 255};
    // The colour is opaque just as the pictures swap: t = 0.25 gives 0.5, 0.5 gives 1 and 0.75
    // gives 0.5.
    veil.opacity = firstHalf ? t * 2 : (1 - t) * 2;
    renderer.drawRect(veil);
}

}  // namespace engine
