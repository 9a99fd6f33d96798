#include "engine/render/RectPacker.h"

#include <algorithm>
#include <climits>

namespace engine {
namespace {

bool overlaps(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

bool contains(const PixelRect& outer, const PixelRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

}  // namespace

RectPacker::RectPacker(int side) : side_(std::max(0, side)) {
    reset();
}

void RectPacker::reset() {
    stale_ = false;
    placed_.clear();
    free_.clear();
    if (side_ > 0) {
        free_.push_back({0, 0, side_, side_});
    }
}

std::optional<PixelRect> RectPacker::insert(int width, int height) {
    if (width <= 0 || height <= 0 || width > side_ || height > side_) {
        return std::nullopt;
    }
    std::optional<PixelRect> placed = place(width, height);
    if (!placed && stale_) {
        rebuild();
        placed = place(width, height);
    }
    return placed;
}

std::optional<PixelRect> RectPacker::place(int width, int height) {
    // The free rectangle that leaves the least to spare along its shorter leftover side, then
    // along the longer one; the topmost, then leftmost, among equals.
    const PixelRect* best = nullptr;
    int bestShort = INT_MAX;
    int bestLong = INT_MAX;
    for (const PixelRect& f : free_) {
        if (f.width < width || f.height < height) {
            continue;
        }
        const int spareX = f.width - width;
        const int spareY = f.height - height;
        const int shortSide = std::min(spareX, spareY);
        const int longSide = std::max(spareX, spareY);
        if (shortSide < bestShort || (shortSide == bestShort && longSide < bestLong) ||
            (shortSide == bestShort && longSide == bestLong &&
             (f.y < best->y || (f.y == best->y && f.x < best->x)))) {
            best = &f;
            bestShort = shortSide;
            bestLong = longSide;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    const PixelRect placed{best->x, best->y, width, height};
    placed_.push_back(placed);
    carve(placed);
    return placed;
}

void RectPacker::release(const PixelRect& rect) {
    auto it = std::find(placed_.begin(), placed_.end(), rect);
    if (it == placed_.end()) {
        return;
    }
    placed_.erase(it);
    // Free at once, though not yet joined to the free space around it: that waits until a
    // rectangle finds no room (pictures are often freed by the dozen as a scene ends).
    free_.push_back(rect);
    stale_ = true;
}

void RectPacker::rebuild() {
    // The free rectangles afresh: the whole square, less everything still placed.
    free_.clear();
    free_.push_back({0, 0, side_, side_});
    for (const PixelRect& used : placed_) {
        carve(used);
    }
    stale_ = false;
}

void RectPacker::carve(const PixelRect& used) {
    pieces_.clear();
    for (const PixelRect& f : free_) {
        if (!overlaps(f, used)) {
            pieces_.push_back(f);
            continue;
        }
        // What is left of f on each side of used, each as large as it goes.
        if (used.x > f.x) {
            pieces_.push_back({f.x, f.y, used.x - f.x, f.height});
        }
        if (used.x + used.width < f.x + f.width) {
            pieces_.push_back(
                {used.x + used.width, f.y, f.x + f.width - used.x - used.width, f.height});
        }
        if (used.y > f.y) {
            pieces_.push_back({f.x, f.y, f.width, used.y - f.y});
        }
        if (used.y + used.height < f.y + f.height) {
            pieces_.push_back(
                {f.x, used.y + used.height, f.width, f.y + f.height - used.y - used.height});
        }
    }
    // Only the largest free rectangles are kept: one inside another goes (of two equal ones,
    // the later).
    free_.clear();
    for (size_t i = 0; i < pieces_.size(); ++i) {
        bool inside = false;
        for (size_t j = 0; j < pieces_.size() && !inside; ++j) {
            if (i != j && contains(pieces_[j], pieces_[i]) &&
                (!(pieces_[i] == pieces_[j]) || j < i)) {
                inside = true;
            }
        }
        if (!inside) {
            free_.push_back(pieces_[i]);
        }
    }
}

}  // namespace engine
