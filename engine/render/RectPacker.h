#pragma once

#include <optional>
#include <vector>

namespace engine {

// A rectangle of whole pixels, origin top left.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// Places rectangles in a square of `side` pixels without overlap: along a skyline (each
// rectangle as low as it goes, then as far left), and into the holes left by released ones
// before that. Released space joins the holes beside it when the two make one rectangle, and
// goes back to the skyline when it is the top of its columns, so a page whose small pictures
// come and go still has room for a large one; reset() frees everything at once.
class RectPacker {
  public:
    explicit RectPacker(int side);

    int side() const { return side_; }
    // Where a width x height rectangle goes, or nothing when no place is left for it.
    std::optional<PixelRect> insert(int width, int height);
    // Gives back a rectangle that insert() returned.
    void release(const PixelRect& rect);
    void reset();

  private:
    struct Segment {  // the skyline over [x, x + width) stands at height y
        int x, y, width;
    };

    std::optional<PixelRect> insertIntoHole(int width, int height);
    // Takes a free rectangle back into the skyline if it lies directly under it (nothing
    // placed above it in any of its columns).
    bool lowerSkyline(const PixelRect& rect);
    void mergeSkyline();

    int side_;
    std::vector<Segment> skyline_;
    std::vector<PixelRect> holes_;
};

}  // namespace engine
