#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/image/Image.h"
#include "engine/platform/GlFunctions.h"
#include "engine/render/RectPacker.h"

namespace engine {

struct AtlasOptions {
    int pageSide = 2048;  // pixels; shrunk to what the driver allows
    int maxPages = 4;     // 0 turns the atlas off
};

// The renderer's shared pages: small pictures are copied into a few large GL textures so
// that quads of different pictures still go out in one draw call. Every picture is framed by
// copies of its own edge pixels, so linear filtering at its border reads what clamping to the
// edge of a texture of its own would; every page keeps a white texel at its top left for
// colour rectangles. A page whose pictures have all gone is reset and refilled. Made and used
// on the drawing thread, with the renderer's context current.
class TextureAtlas {
  public:
    // Edge pixels copied around each picture: bilinear filtering reaches half a texel past
    // the edge, the rest is margin for rounding.
    static constexpr int kPadding = 2;

    // Where a picture went.
    struct Placement {
        int page = -1;
        uint32_t texture = 0;  // the page's GL texture
        PixelRect rect;        // the picture's own pixels in the page, padding excluded
    };

    // Off (never accepts anything) when options.maxPages is 0 or the driver cannot update
    // part of a texture (one log line).
    TextureAtlas(std::shared_ptr<const GlFunctions> gl, const AtlasOptions& options);
    ~TextureAtlas();
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    bool enabled() const { return !pages_.empty(); }
    int pageSide() const { return side_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    uint32_t pageTexture(int page) const { return pages_[static_cast<size_t>(page)].texture; }
    // The page drawn from `texture`, or -1 for any other texture.
    int pageOf(uint32_t texture) const;
    // Pictures up to a sixteenth of a page in area and half a page on a side share pages;
    // larger ones are better off in textures of their own.
    bool accepts(int width, int height) const;

    // The pages add() may use: the first only, those already open, or a new one too.
    enum class Pages { first, open, any };
    // Copies the picture into the first page with room for it, opening a new page while
    // there are fewer than the maximum (with Pages::any); nothing when it is not accepted or
    // no page it may use has room.
    std::optional<Placement> add(const Image& image, Pages pages = Pages::any);
    // Frees a placement that add() returned; the picture must no longer be drawn.
    void remove(const Placement& placement);

    // A picture on a page, and what letting it go would cost (kMustStay: it is drawn).
    struct Occupant {
        PixelRect rect;  // as in its Placement
        double cost = 0;
    };
    static constexpr double kMustStay = -1;
    // Where on a page holding `occupants` a width x height picture could go once the
    // occupants in the way were let go: the place (its frame included) whose occupants in the
    // way cost least in all, or nothing when every place has one that must stay. The
    // occupants in the way are those for which inTheWay() is true.
    std::optional<PixelRect> cheapestRoom(int width, int height,
                                          const std::vector<Occupant>& occupants) const;
    static bool inTheWay(const PixelRect& room, const Occupant& occupant);

    // Centre of every page's white texel, in page pixels from the top left.
    static constexpr float kWhiteTexel = kPadding + 0.5f;

  private:
    struct Page {
        uint32_t texture = 0;
        RectPacker packer;
        int pictures = 0;
    };

    bool openPage();
    void reserveWhite(Page& page);
    void upload(const Page& page, int x, int y, int width, int height, const uint8_t* rgba);

    std::shared_ptr<const GlFunctions> gl_;
    int side_ = 0;
    int maxPages_ = 0;
    std::vector<Page> pages_;
    std::vector<uint8_t> framed_;  // a picture with its padding, reused between uploads
};

}  // namespace engine
