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

// Places rectangles in a square of `side` pixels without overlap. It keeps every largest free
// rectangle of the square (they may overlap one another) and puts a new one in the free
// rectangle it fits most tightly, at that rectangle's top left. When nothing fits after some
// were freed, the free rectangles are worked out afresh from those still placed, so space
// freed in any order joins up again and a page whose small pictures come and go keeps room
// for a large one.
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
    std::optional<PixelRect> place(int width, int height);
    void rebuild();
    // Takes `used` out of every free rectangle it overlaps, keeping the largest pieces.
    void carve(const PixelRect& used);

    int side_;
    std::vector<PixelRect> placed_;
    std::vector<PixelRect> free_;
    std::vector<PixelRect> pieces_;  // reused by carve()
    bool stale_ = false;             // freed space not yet joined up with its neighbours
};

}  // namespace engine
