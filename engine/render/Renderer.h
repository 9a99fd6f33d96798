#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/image/Image.h"
#include "engine/image/SpriteFrame.h"
#include "engine/image/Texture.h"
#include "engine/platform/GlFunctions.h"
#include "engine/platform/Window.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/TextureAtlas.h"

namespace engine {

// A textured quad: `rect` in the node's own space (y up), drawn through `transform` into
// design space.
struct SpriteQuad {
    Rect rect;
    // Texture pixels, origin top left, within the texture (on an atlas page other pictures
    // lie beyond its edges); an empty size takes the whole texture.
    Rect source;
    AffineTransform transform;
    Color3B tint;
    float opacity = 1;  // 0 to 1, already multiplied down the tree
    bool flipX = false;
    bool flipY = false;
    // The source holds the picture turned 90 degrees clockwise (a packed atlas frame); it
    // is drawn upright. Flips apply to the upright picture.
    bool rotated = false;
    BlendFunc blend = BlendFunc::alpha();
};

// A picture stretched by its centre: the corners keep their size, the edges stretch along
// one axis, the centre along both.
struct NineSliceQuad {
    Size size;    // drawn size, node space
    Rect source;  // texture pixels, origin top left; an empty size takes the whole texture
    // The stretchable part, in pixels of the (untrimmed, upright) picture from its top left.
    Rect centre;
    // A packed atlas frame's source is stored as SpriteFrame describes: turned, trimmed.
    bool rotated = false;
    Size original;    // the untrimmed picture; zero: `source` is the whole picture
    Vec2 trimOrigin;  // the source's top left in the untrimmed picture
    AffineTransform transform;
    Color3B tint;
    float opacity = 1;
    BlendFunc blend = BlendFunc::alpha();
};

struct ColorQuad {
    Rect rect;
    AffineTransform transform;
    Color4B color;
    float opacity = 1;
    BlendFunc blend = BlendFunc::alpha();
};

struct ClipOptions {
    // A stencil pixel counts where its alpha (0 to 1) is above this; 1 or more counts the
    // whole of every stencil quad.
    float alphaThreshold = 1;
    bool inverted = false;  // draw the content outside the stencil instead of inside
};

// The wave distortion of a grid node: the picture cut into a grid whose points swing on a
// sine wave. Vertical displacement varies along x, horizontal along y; both travel through
// `waves` full periods as the progress goes from 0 to 1.
struct WaveEffect {
    int gridWidth = 25;  // cells across
    int gridHeight = 25;
    int waves = 5;
    float amplitude = 50;  // design points
    bool horizontal = false;
    bool vertical = true;
};

// The batched GL drawing interface. A frame is begun with the view it shows, filled with
// quads (grouped into one draw call per run of equal texture, blend and mode), and ended.
// Small pictures and the white of colour rectangles share atlas pages, so runs of different
// ones still make one draw call; large pictures and offscreen targets keep textures of their
// own. Clips and offscreen targets nest. Drawing thread only; the window must outlive it, and
// a texture is drawn by one renderer at a time.
class Renderer {
  public:
    // Nothing and one log line when the shaders do not build on this context. `atlas` sizes
    // the shared pages (tests make them small, or turn them off).
    static std::unique_ptr<Renderer> create(const Window& window, const AtlasOptions& atlas = {});
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    GlProfile profile() const { return profile_; }

    // On: a picture that can be made again (Texture::remakeable: read from a file, a label's
    // text) lets its CPU copy go once the driver has it, so pictures are not held twice. When
    // this renderer goes, such textures leave the texture cache too, so that a later renderer
    // has them made again. Off by default.
    void setReleasesPixels(bool on) { releasesPixels_ = on; }

    // Off: frames are batched exactly as usual (the counters included) but none of their
    // commands reach the driver; textures, buffers and offscreen targets are still made for
    // real. Lets a benchmark time the CPU side of a frame apart from the driver's work.
    void setSubmitting(bool on);
    bool submitting() const { return commands_ == gl_.get(); }

    void beginFrame(const FrameView& view, Color4B clear = {0, 0, 0, 255});
    void endFrame();

    // Uploads happen on first draw; nullptr textures and textures without pixels draw
    // nothing (one log line for the latter).
    void drawSprite(const std::shared_ptr<Texture>& texture, const SpriteQuad& quad);
    void drawNineSlice(const std::shared_ptr<Texture>& texture, const NineSliceQuad& quad);
    void drawRect(const ColorQuad& quad);
    // A quad with four design-space corners (bottom left, bottom right, top left, top right)
    // and their texture coordinates (0 to 1 across the texture; beyond that clamping to its
    // edge is not guaranteed), for particles and meshes built elsewhere.
    void drawTexturedQuad(const std::shared_ptr<Texture>& texture, const Vec2 (&corners)[4],
                          const Vec2 (&uv)[4], Color4B color, BlendFunc blend);

    // Clipping: after pushClip() the draws paint the stencil, after endClipStencil() they are
    // clipped by it, and popClip() removes it. Clips nest.
    void pushClip(const ClipOptions& options);
    void endClipStencil();
    void popClip();
    int clipDepth() const;

    // An offscreen picture of the given size in pixels; nothing and one log line if the
    // driver refuses it.
    std::unique_ptr<RenderTarget> createTarget(PixelSize size);
    // Draws go into the target, which is cleared to transparent, showing `visible`.
    void beginTarget(RenderTarget& target, const Rect& visible);
    void endTarget();
    // A target's picture on the current frame over `dest` (design points).
    void drawTarget(const RenderTarget& target, const Rect& dest, float opacity);
    // The same, cut into a grid that the wave effect distorts; progress from 0 to 1.
    void drawTargetWaves(const RenderTarget& target, const Rect& dest, const WaveEffect& effect,
                         float progress, float opacity = 1);
    // The same, cut into columns x rows cells whose corners move by `offset` of their
    // undistorted design point (for effects defined elsewhere). A `separable` offset moves x
    // by what depends on y alone and y by what depends on x alone (a wave along either axis of
    // an upright picture): it is then asked once per column and once per row, not per corner.
    void drawTargetGrid(const RenderTarget& target, const Rect& dest, int columns, int rows,
                        const std::function<Vec2(Vec2)>& offset, float opacity = 1,
                        bool separable = false);

    // Distorts what is drawn until endWarp() as drawTargetGrid distorts a target's picture:
    // `dest` (design points) is cut into columns x rows cells whose corners move by `offset`
    // of their undistorted point. Each sprite, nine-slice piece and rectangle drawn meanwhile
    // is cut along the cell lines and its pieces follow their cells; parts outside `dest` are
    // not drawn. The quads must be upright (no rotation or skew), as a scene's backgrounds are;
    // others are distorted by their corners alone. Warps do not nest.
    void beginWarp(const Rect& dest, int columns, int rows, const std::function<Vec2(Vec2)>& offset,
                   bool separable = false);
    void endWarp();
    bool warping() const { return warp_.on; }

    // What has been drawn into the current framebuffer so far, rows from the top. The screen
    // reads back opaque; a target reads back premultiplied.
    Image readPixels();

    // Counters of the frame being built, and of the last finished one.
    const RenderStats& frameStats() const { return stats_; }
    const RenderStats& lastFrameStats() const { return lastStats_; }

  private:
    enum class Mode { Draw, Stencil, StencilAlphaTest };
    struct Vertex {
        float x, y, u, v;
        uint8_t r, g, b, a;
    };
    struct Program {
        uint32_t id = 0;
        int view = -1;
        int texture = -1;
        int threshold = -1;
        int overlay = -1;
        uint64_t viewVersion = 0;
    };
    struct Level {  // a framebuffer being drawn: the screen or a target
        uint32_t fbo = 0;
        FrameView view;
        int clipDepth = 0;
        bool stencilling = false;  // between pushClip and endClipStencil
        bool stencilZero = false;  // the stencil buffer is known to be all zero
        // The clear is held back until the first draw: an opaque quad over the whole view
        // makes it needless.
        bool clearPending = false;
        Color4B clear{0, 0, 0, 255};
    };
    // A texture the driver has, on a page of the atlas or alone. Its pixel (x, y) from the
    // top left has texture coordinates ((originX + x) / scaleX, (originY + y) / scaleY).
    struct Uploaded {
        std::weak_ptr<Texture> texture;
        bool used = false;        // false while the slot is free
        uint32_t generation = 0;  // counts the slot's uses; a handle of another use misses
        uint32_t name = 0;        // the GL texture drawn from
        TextureAtlas::Placement placement;  // page -1: a texture of its own
        float originX = 0, originY = 0;
        float scaleX = 1, scaleY = 1;
        // A texture of its own holds only this part of the picture (pixels from the top
        // left) when everything around it is transparent black; empty: the whole picture.
        Rect kept;
    };

    Renderer() = default;
    bool init(const Window& window, const AtlasOptions& atlas);
    bool buildProgram(Program& program, const char* fragmentBody);
    // The texture's upload (made on first use; Texture::gpuHandle names its slot), or
    // nullptr when there is nothing to draw. Valid until the next upload.
    const Uploaded* uploaded(const std::shared_ptr<Texture>& texture);
    // Uploads the picture to a texture of its own; `kept` is the part it holds.
    uint32_t uploadAlone(Texture& texture, Rect& kept);
    // `opaque`: the quad hides whatever is under it.
    void pushQuad(uint32_t texture, BlendFunc blend, const Vertex (&v)[4], bool opaque = false);
    // Clears the framebuffer now if its clear is still held back.
    void resolveClear();
    bool coversView(const Vertex (&v)[4]) const;
    // Texture coordinates of a picture's upright corners (bottom left, bottom right, top
    // left, top right) from the texture pixels `src` that store it.
    static void cornerUVs(const Uploaded& t, const Rect& src, bool rotated, bool flipX, bool flipY,
                          Vec2 (&uv)[4]);
    static BlendFunc effectiveBlend(const Texture& texture, const Uploaded& upload, BlendFunc blend,
                                    float opacity);
    // Lays a colour over the whole view by folding it into the batch under way, when that batch
    // alone decides every pixel (opaque quads, blending off, one of them over the whole view):
    // the picture and the colour are then drawn in one pass. False when it cannot.
    bool foldOverlay(const uint8_t (&color)[4], const Vertex (&v)[4]);
    // The batch under way cannot take a quad of this texture and blend: it is flushed.
    void endBatchUnlessJoins(uint32_t texture, BlendFunc blend);
    // pushQuad, through the warp while one is on.
    void emitQuad(uint32_t texture, BlendFunc blend, const Vertex (&v)[4], bool opaque = false);
    void pushWarped(uint32_t texture, BlendFunc blend, const Vertex (&v)[4]);
    // Whether an upright quad, distorted by the warp, still covers every pixel of the view:
    // its part inside the warp's area reaches past the view by more than any grid point moved.
    bool warpedCoversView(const Vertex (&v)[4]) const;
    // gridPoints_ for a grid of columns x rows cells over dest.
    void buildGrid(const Rect& dest, int columns, int rows, const std::function<Vec2(Vec2)>& offset,
                   bool separable);
    int64_t coveredPixels(const Vertex (&v)[4]);
    void flush();
    void applyView(const FrameView& view);
    void applyClipState();
    void fullScreenStencilQuad();
    void sweepTextures();
    void freeSlot(uint32_t slot);
    // Lets go the kept pictures on atlas page `page` (those nobody but the texture cache holds)
    // that are in the way of the place there that costs least, and puts `pixels` on the page
    // (or, for a later page, on any open page); where it went, or nothing when every place on
    // the page holds a picture that is drawn.
    std::optional<TextureAtlas::Placement> makeRoomOnPage(int page, const Image& pixels);
    Level& level() { return levels_.back(); }

    std::shared_ptr<const GlFunctions> gl_;  // the driver: resources and, normally, commands
    const GlFunctions* commands_ = nullptr;  // where a frame's commands go
    GlProfile profile_ = GlProfile::Gles2;
    Program draw_;
    Program alphaTest_;
    Program overlay_;
    uint32_t vao_ = 0;
    uint32_t vertexBuffer_ = 0;
    uint32_t indexBuffer_ = 0;
    std::unique_ptr<TextureAtlas> atlas_;
    uint32_t white_ = 0;  // one white texel, read without filtering
    uint64_t viewVersion_ = 1;
    float viewUniform_[4] = {1, 1, 0, 0};
    float threshold_ = 0;

    std::vector<Level> levels_;
    std::vector<Vertex> vertices_;
    uint32_t batchTexture_ = 0;
    BlendFunc batchBlend_;
    // The batch's quads replace what is under them and one covers the view: what it draws is
    // every pixel of the frame.
    bool batchCovers_ = false;
    // A colour lies over the batch (foldOverlay): nothing more joins it.
    bool batchFolded_ = false;
    float batchOverlay_[4] = {0, 0, 0, 0};  // the colour's premultiplied share
    uint64_t batches_ = 0;                  // counts flushed batches
    Mode batchMode_ = Mode::Draw;
    Mode mode_ = Mode::Draw;
    uint32_t boundProgram_ = 0;
    bool blending_ = true;  // GL_BLEND as last set

    std::vector<Vec2> gridPoints_;      // drawTargetGrid's and the warp's corners, reused
    std::vector<Vec2> gridRowOffsets_;  // a separable grid's offsets down its first column
    struct Warp {
        bool on = false;
        Rect dest;
        int columns = 1;
        int rows = 1;
        // How far any grid point moved, along each axis (design points).
        float reachX = 0;
        float reachY = 0;
        // Every point of a grid line across moved as the others of its line (a wave that
        // varies along x alone): a column of cells is then one piece, each column line moving
        // by columnOffsets[i].
        bool rigidColumns = false;
        std::vector<Vec2> columnOffsets;  // kept from frame to frame
    };
    Warp warp_;

    std::vector<Uploaded> uploaded_;
    std::vector<uint32_t> freeSlots_;
    bool releasesPixels_ = false;
    std::set<std::string> warned_;  // textures already reported as empty
    RenderStats stats_;
    RenderStats lastStats_;
};

}  // namespace engine
