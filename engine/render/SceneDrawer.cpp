#include "engine/render/SceneDrawer.h"

#include <cmath>
#include <functional>

#include "engine/scene/CharMapLabel.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/GridNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/NineSliceSprite.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"

namespace engine {

namespace {

AffineTransform identity() {
    return {};
}

// The linear part only, for moving offsets rather than points.
Vec2 applyLinear(const AffineTransform& t, Vec2 v) {
    return {t.a * v.x + t.c * v.y, t.b * v.x + t.d * v.y};
}

// Whether a grid node's drawing can go straight through the renderer's warp: only upright
// sprites and colour layers (and plain nodes holding them), and, unless the grid is drawn at
// full opacity, one picture at most, since overlapping pictures faded one by one would show
// each other where the picture faded as one does not.
bool warpable(const Node& node, const AffineTransform& world, float opacity, int& pictures) {
    for (const auto& child : node.children()) {
        if (!child->visible() || child->opacity() == 0) {
            continue;
        }
        const AffineTransform childWorld = world.after(child->localTransform());
        if (childWorld.b != 0 || childWorld.c != 0) {
            return false;
        }
        switch (child->kind()) {
            case NodeKind::Sprite:
            case NodeKind::ColorLayer:
                ++pictures;
                break;
            case NodeKind::Plain:
            case NodeKind::Layer:
                break;
            default:
                return false;
        }
        if (!warpable(*child, childWorld, opacity, pictures)) {
            return false;
        }
    }
    return opacity >= 1 || pictures <= 1;
}

}  // namespace

RenderTarget* SceneDrawer::target(Renderer& renderer, size_t depth) {
    return target(renderer, targets_, depth, viewport_);
}

RenderTarget* SceneDrawer::target(Renderer& renderer,
                                  std::vector<std::unique_ptr<RenderTarget>>& pool, size_t depth,
                                  PixelSize size) {
    if (pool.size() <= depth) {
        pool.resize(depth + 1);
    }
    auto& t = pool[depth];
    if (!t || !(t->size() == size)) {
        t = renderer.createTarget(size);
    }
    return t.get();
}

void SceneDrawer::drawFrame(Renderer& renderer, const SceneRunner& runner, PixelSize viewport) {
    // The whole frame shows the fit's view: the scene's visible rectangle and any bars.
    const ScreenFit& fit = runner.fit();
    visible_ = fit.view;
    viewport_ = viewport;
    depth_ = 0;
    renderer.beginFrame({visible_, viewport_});
    SceneComposition frame = runner.composition();
    if (frame.below != nullptr) {
        drawScene(renderer, *frame.below);
    }
    if (frame.above != nullptr) {
        // A whole scene fading over another must fade as one picture, not node by node.
        if (RenderTarget* t = target(renderer, depth_)) {
            renderer.beginTarget(*t, visible_);
            ++depth_;
            drawScene(renderer, *frame.above);
            --depth_;
            renderer.endTarget();
            renderer.drawTarget(*t, visible_, frame.aboveOpacity / 255.0f);
        }
    }
    if (frame.blackOpacity > 0) {
        ColorQuad veil;
        veil.rect = visible_;
        veil.color = {0, 0, 0, 255};
        veil.opacity = frame.blackOpacity / 255.0f;
        renderer.drawRect(veil);
    }
    if (fit.hasBars()) {
        drawBars(renderer, fit);
    }
    for (const auto& overlay : runner.overlays()) {
        drawNode(renderer, *overlay, identity(), 1);
    }
    renderer.endFrame();
}

// Scenes draw past their visible rectangle (backgrounds are larger than the screen); where
// the frame shows more than that rectangle, black bars cover it.
void SceneDrawer::drawBars(Renderer& renderer, const ScreenFit& fit) {
    const Rect& v = fit.view;
    const Rect& r = fit.visible;
    const Rect bars[] = {
        {v.minX(), v.minY(), r.minX() - v.minX(), v.size.height},  // left
        {r.maxX(), v.minY(), v.maxX() - r.maxX(), v.size.height},  // right
        {r.minX(), v.minY(), r.size.width, r.minY() - v.minY()},   // bottom
        {r.minX(), r.maxY(), r.size.width, v.maxY() - r.maxY()},   // top
    };
    for (const Rect& bar : bars) {
        if (bar.size.width > 0 && bar.size.height > 0) {
            ColorQuad q;
            q.rect = bar;
            q.color = {0, 0, 0, 255};
            renderer.drawRect(q);
        }
    }
}

void SceneDrawer::drawScene(Renderer& renderer, const Node& scene) {
    picture_ = 0;
    cover_ = -1;
    findCover(scene, identity(), 1, true);
    picture_ = 0;
    drawNode(renderer, scene, identity(), 1);
    cover_ = -1;
}

bool SceneDrawer::hidesView(const Node& node, const AffineTransform& world, float opacity) const {
    if (opacity < 1 || world.b != 0 || world.c != 0) {
        return false;
    }
    if (node.kind() == NodeKind::Sprite) {
        const auto& texture = static_cast<const Sprite&>(node).texture();
        if (!texture || !texture->opaque()) {
            return false;
        }
    } else if (node.kind() != NodeKind::ColorLayer) {
        return false;
    }
    const Size size = node.contentSize();
    const Vec2 a = world.apply({0, 0});
    const Vec2 b = world.apply({size.width, size.height});
    return std::min(a.x, b.x) <= visible_.minX() && std::max(a.x, b.x) >= visible_.maxX() &&
           std::min(a.y, b.y) <= visible_.minY() && std::max(a.y, b.y) >= visible_.maxY();
}

void SceneDrawer::findCover(const Node& node, const AffineTransform& parentToWorld,
                            float parentOpacity, bool plain) {
    // The same walk as drawNode, counting pictures the same way. Inside clips and waves a
    // picture is cut or moved, so it hides nothing for certain.
    if (!node.visible()) {
        return;
    }
    const float opacity = parentOpacity * (node.opacity() / 255.0f);
    if (opacity <= 0) {
        return;
    }
    const AffineTransform world = parentToWorld.after(node.localTransform());
    const bool inside =
        plain && node.kind() != NodeKind::Clipping &&
        !(node.kind() == NodeKind::Grid && static_cast<const GridNode&>(node).effectActive());
    for (const auto& child : node.children()) {
        if (child->localZ() < 0) {
            findCover(*child, world, opacity, inside);
        }
    }
    if (node.kind() != NodeKind::Clipping && node.kind() != NodeKind::Grid) {
        if (inside && hidesView(node, world, opacity)) {
            cover_ = picture_;
        }
        ++picture_;
    }
    for (const auto& child : node.children()) {
        if (child->localZ() >= 0) {
            findCover(*child, world, opacity, inside);
        }
    }
}

void SceneDrawer::drawNode(Renderer& renderer, const Node& node,
                           const AffineTransform& parentToWorld, float parentOpacity) {
    if (!node.visible()) {
        return;
    }
    const float opacity = parentOpacity * (node.opacity() / 255.0f);
    // Opacity multiplies down the tree: nothing below shows, and a full-screen veil waiting
    // at zero would still cost a pass over every pixel. Stencil pictures count by their
    // texels' alpha alone, so they are drawn whatever their opacity.
    if (opacity <= 0 && stencilDepth_ == 0) {
        return;
    }
    const AffineTransform world = parentToWorld.after(node.localTransform());

    if (node.kind() == NodeKind::Clipping) {
        const auto& clip = static_cast<const ClippingNode&>(node);
        Node* stencil = clip.stencil();
        if (stencil == nullptr) {
            // Without a stencil picture (a missing file) the content shows unclipped.
            drawChildren(renderer, node, world, opacity, true);
            drawChildren(renderer, node, world, opacity, false);
            return;
        }
        renderer.pushClip({clip.alphaThreshold(), clip.inverted()});
        ++stencilDepth_;
        drawNode(renderer, *stencil, world, 1);
        --stencilDepth_;
        renderer.endClipStencil();
        drawChildren(renderer, node, world, opacity, true);
        drawChildren(renderer, node, world, opacity, false);
        renderer.popClip();
        return;
    }
    if (node.kind() == NodeKind::Grid) {
        const auto& grid = static_cast<const GridNode&>(node);
        // The wave moves the picture up to its amplitude: what lies that far past the view is
        // drawn too, so that no gap opens along the edges while it swings.
        const WaveSettings& wave = grid.wave();
        const float reach = wave.vertical || wave.horizontal
                                ? std::abs(wave.amplitude) * std::max(std::hypot(world.a, world.b),
                                                                      std::hypot(world.c, world.d))
                                : 0;
        const Rect area{visible_.origin.x - reach, visible_.origin.y - reach,
                        visible_.size.width + 2 * reach, visible_.size.height + 2 * reach};
        const float pixelsPerPoint =
            visible_.size.width > 0 ? viewport_.width / visible_.size.width : 1;
        const PixelSize areaPixels{
            viewport_.width + 2 * static_cast<int>(std::ceil(reach * pixelsPerPoint)),
            viewport_.height + 2 * static_cast<int>(std::ceil(reach * pixelsPerPoint))};
        // The effect is defined in the grid node's own space.
        const AffineTransform toNode = world.inverted();
        auto offset = [&](Vec2 p) { return applyLinear(world, grid.waveOffset(toNode.apply(p))); };
        // Upright, the wave's swing along y follows the node's x alone (and along x its y):
        // the renderer asks once per grid line instead of once per corner.
        const bool separable = world.b == 0 && world.c == 0;
        int pictures = 0;
        if (grid.effectActive() && stencilDepth_ == 0 && !renderer.warping() &&
            warpable(node, world, opacity, pictures)) {
            // Drawn straight through the distorted grid: no offscreen picture to fill and
            // then copy. By reference: a std::function holding the lambda would allocate.
            renderer.beginWarp(area, wave.gridColumns, wave.gridRows, std::cref(offset), separable);
            drawChildren(renderer, node, world, opacity, true);
            drawChildren(renderer, node, world, opacity, false);
            renderer.endWarp();
            return;
        }
        RenderTarget* t =
            grid.effectActive() ? target(renderer, gridTargets_, depth_, areaPixels) : nullptr;
        if (t == nullptr) {
            drawChildren(renderer, node, world, opacity, true);
            drawChildren(renderer, node, world, opacity, false);
            return;
        }
        renderer.beginTarget(*t, area);
        ++depth_;
        drawChildren(renderer, node, world, 1, true);
        drawChildren(renderer, node, world, 1, false);
        --depth_;
        renderer.endTarget();
        // By reference: a std::function holding the lambda itself would allocate every frame.
        renderer.drawTargetGrid(*t, area, wave.gridColumns, wave.gridRows, std::cref(offset),
                                opacity, separable);
        return;
    }
    drawChildren(renderer, node, world, opacity, true);
    if (stencilDepth_ > 0) {
        drawOwnPicture(renderer, node, world, opacity);
    } else if (picture_++ >= cover_) {
        drawOwnPicture(renderer, node, world, opacity);  // not hidden by a later picture
    }
    drawChildren(renderer, node, world, opacity, false);
}

void SceneDrawer::drawChildren(Renderer& renderer, const Node& node, const AffineTransform& world,
                               float opacity, bool negativeZ) {
    // Children with a negative z sit behind their parent's own picture.
    for (const auto& child : node.children()) {
        if ((child->localZ() < 0) == negativeZ) {
            drawNode(renderer, *child, world, opacity);
        }
    }
}

void SceneDrawer::drawOwnPicture(Renderer& renderer, const Node& node, const AffineTransform& world,
                                 float opacity) {
    const Size size = node.contentSize();
    switch (node.kind()) {
        case NodeKind::ColorLayer: {
            ColorQuad q;
            q.rect = {0, 0, size.width, size.height};
            q.transform = world;
            q.color = {node.color().r, node.color().g, node.color().b, 255};
            q.opacity = opacity;
            renderer.drawRect(q);
            break;
        }
        case NodeKind::Sprite: {
            const auto& sprite = static_cast<const Sprite&>(node);
            if (!sprite.texture()) {
                ColorQuad q;
                q.rect = {0, 0, size.width, size.height};
                q.transform = world;
                q.color = {node.color().r, node.color().g, node.color().b, 255};
                q.opacity = opacity;
                renderer.drawRect(q);
                break;
            }
            SpriteQuad q;
            q.rect = {0, 0, size.width, size.height};
            q.source = sprite.textureRect();
            q.transform = world;
            q.tint = node.color();
            q.opacity = opacity;
            q.flipX = node.flipX();
            q.flipY = node.flipY();
            if (const SpriteFrame* frame = sprite.frame().get()) {
                // A packed frame: its stored pixels in their place in the untrimmed picture
                // (mirrored with it), the picture stretched to the node's size.
                const Size whole = frame->contentSize();
                const Rect box = frame->trimBox();
                const float kx = whole.width > 0 ? size.width / whole.width : 1;
                const float ky = whole.height > 0 ? size.height / whole.height : 1;
                const float x = q.flipX ? whole.width - box.maxX() : box.minX();
                const float y = q.flipY ? whole.height - box.maxY() : box.minY();
                q.rect = {x * kx, y * ky, box.size.width * kx, box.size.height * ky};
                q.rotated = frame->rotated;
            }
            renderer.drawSprite(sprite.texture(), q);
            break;
        }
        case NodeKind::NineSliceSprite: {
            const auto& nine = static_cast<const NineSliceSprite&>(node);
            const SpriteFrame& frame = nine.frame();
            NineSliceQuad q;
            q.size = size;
            q.source = frame.rect;
            q.rotated = frame.rotated;
            q.original = frame.originalSize;
            q.trimOrigin = frame.trimOrigin;
            q.centre = nine.centre();
            q.transform = world;
            q.tint = node.color();
            q.opacity = opacity;
            renderer.drawNineSlice(nine.texture(), q);
            break;
        }
        case NodeKind::Label: {
            const auto& label = static_cast<const Label&>(node);
            const auto& texture = label.texture();
            if (!texture) {
                break;
            }
            SpriteQuad q;
            q.rect = {0, 0, size.width, size.height};
            // The picture is the part of the text with ink: drawn where it lies in the box.
            const Size whole = texture->textPixels;
            if (whole.width > 0 && whole.height > 0) {
                const Rect& part = texture->textPart;
                const float sx = size.width / whole.width;
                const float sy = size.height / whole.height;
                q.rect = {part.minX() * sx, (whole.height - part.maxY()) * sy, part.size.width * sx,
                          part.size.height * sy};
            }
            q.transform = world;
            q.tint = node.color();
            q.opacity = opacity;
            renderer.drawSprite(texture, q);
            break;
        }
        case NodeKind::CharMapLabel: {
            const auto& label = static_cast<const CharMapLabel&>(node);
            if (!label.texture()) {
                break;
            }
            const Size cell = label.cellSize();
            float x = 0;
            for (char c : label.text()) {
                Rect glyph = label.glyphRect(c);
                if (glyph.size.width > 0) {
                    SpriteQuad q;
                    q.rect = {x, 0, cell.width, cell.height};
                    q.source = glyph;
                    q.transform = world;
                    q.tint = node.color();
                    q.opacity = opacity;
                    renderer.drawSprite(label.texture(), q);
                }
                x += cell.width;
            }
            break;
        }
        case NodeKind::ProgressBar: {
            const auto& bar = static_cast<const ProgressBar&>(node);
            const Sprite* sprite = bar.sprite();
            if (sprite == nullptr || !sprite->texture() || bar.percentage() <= 0) {
                break;
            }
            // Bar type: the shown part of the picture, unstretched. The radial sweep is drawn
            // the same way (the game only uses bars).
            SpriteFrame plain;
            const SpriteFrame* frame = sprite->frame().get();
            if (frame == nullptr) {
                plain.rect = sprite->textureRect();
                frame = &plain;
            }
            const std::optional<FramePiece> piece = frame->piece(bar.shownRect());
            if (!piece) {
                break;
            }
            SpriteQuad q;
            q.rect = piece->shown;
            q.source = piece->source;
            q.rotated = frame->rotated;
            q.transform = world;
            q.tint = sprite->color();
            q.opacity = opacity * (sprite->opacity() / 255.0f);
            renderer.drawSprite(sprite->texture(), q);
            break;
        }
        case NodeKind::Particles: {
            const ParticleSource* source = static_cast<const ParticleSystem&>(node).source();
            if (!source) {
                break;
            }
            const ParticleSource::Blend factors = source->blend();
            const BlendFunc blend{factors.source, factors.destination};
            for (size_t i = 0, n = source->quadCount(); i < n; ++i) {
                const ParticleSource::Quad p = source->quad(i);
                const float half = p.size * 0.5f;
                const float radians = -p.rotation * 3.14159265f / 180.0f;
                const float c = std::cos(radians), s = std::sin(radians);
                // Corners of the turned square around the particle, then into design space.
                const Vec2 offsets[4] = {
                    {-half, -half}, {half, -half}, {-half, half}, {half, half}};
                Vec2 corners[4];
                for (int k = 0; k < 4; ++k) {
                    Vec2 o = offsets[k];
                    corners[k] = world.apply(
                        {p.position.x + o.x * c - o.y * s, p.position.y + o.x * s + o.y * c});
                }
                static const Vec2 uv[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
                Color4B color = p.color;
                color.a = static_cast<uint8_t>(color.a * opacity);
                renderer.drawTexturedQuad(source->texture(), corners, uv, color, blend);
            }
            break;
        }
        default:
            // Scenes, layers and plain nodes draw only their children.
            break;
    }
}

}  // namespace engine
