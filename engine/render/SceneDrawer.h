#pragma once

#include <memory>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/platform/Window.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer.h"

namespace engine {

class Node;
class SceneRunner;
struct ScreenFit;

// Draws the scene tree through the renderer: the runner's composition of scenes (with its
// transition), black bars where the frame shows more than the scene's visible rectangle, then
// the runner's overlays; each node's own picture in child order, clipping nodes through the stencil
// and grid nodes through an offscreen picture. A subtree whose displayed opacity is zero is left
// out (except in stencil pictures). Keeps its offscreen targets between frames, so it
// must be destroyed before the renderer and the window.
class SceneDrawer {
  public:
    // One whole frame: begins it on `viewport` pixels showing the runner's view (its visible
    // area and any bars), draws and ends it. The caller swaps buffers (and may read the frame back
    // first).
    void drawFrame(Renderer& renderer, const SceneRunner& runner, PixelSize viewport);
    // One node and its subtree, inside a frame already begun. `parentToWorld` maps the parent's
    // space to design points; `parentOpacity` is the parent's displayed opacity, 0 to 1.
    void drawNode(Renderer& renderer, const Node& node, const AffineTransform& parentToWorld,
                  float parentOpacity);

  private:
    void drawBars(Renderer& renderer, const ScreenFit& fit);
    void drawOwnPicture(Renderer& renderer, const Node& node, const AffineTransform& world,
                        float opacity);
    void drawChildren(Renderer& renderer, const Node& node, const AffineTransform& world,
                      float opacity, bool negativeZ);
    RenderTarget* target(Renderer& renderer, size_t depth);
    static RenderTarget* target(Renderer& renderer,
                                std::vector<std::unique_ptr<RenderTarget>>& pool, size_t depth,
                                PixelSize size);
    // Draws a scene, leaving out the pictures that a later opaque picture over the whole view
    // hides.
    void drawScene(Renderer& renderer, const Node& scene);
    // Walks the tree in drawing order, numbering the pictures as drawNode does, and notes the
    // number of the last one that hides the whole view.
    void findCover(const Node& node, const AffineTransform& parentToWorld, float parentOpacity,
                   bool plain);
    bool hidesView(const Node& node, const AffineTransform& world, float opacity) const;

    Rect visible_;
    PixelSize viewport_;
    // One per nesting level of offscreen drawing (a grid inside a fading scene needs two).
    std::vector<std::unique_ptr<RenderTarget>> targets_;
    // Grid nodes draw a margin past the view (their wave's reach): targets of their own size.
    std::vector<std::unique_ptr<RenderTarget>> gridTargets_;
    size_t depth_ = 0;
    int stencilDepth_ = 0;  // inside a clipping node's stencil picture
    // Pictures drawn so far in the scene, and the one that hides everything before it (-1:
    // none, everything is drawn).
    int picture_ = 0;
    int cover_ = -1;
};

}  // namespace engine
