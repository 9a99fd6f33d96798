#include "engine/render/RectPacker.h"

#include <algorithm>

namespace engine {

RectPacker::RectPacker(int side) : side_(std::max(0, side)) {
    reset();
}

void RectPacker::reset() {
    skyline_.assign(1, {0, 0, side_});
    holes_.clear();
}

namespace {

// The one rectangle two free rectangles make when they share a whole edge.
std::optional<PixelRect> joined(const PixelRect& a, const PixelRect& b) {
    if (a.x == b.x && a.width == b.width && (a.y + a.height == b.y || b.y + b.height == a.y)) {
        return PixelRect{a.x, std::min(a.y, b.y), a.width, a.height + b.height};
    }
    if (a.y == b.y && a.height == b.height && (a.x + a.width == b.x || b.x + b.width == a.x)) {
        return PixelRect{std::min(a.x, b.x), a.y, a.width + b.width, a.height};
    }
    return std::nullopt;
}

}  // namespace

void RectPacker::release(const PixelRect& rect) {
    if (rect.width <= 0 || rect.height <= 0) {
        return;
    }
    // Grows the freed rectangle by every hole it joins, then hands it to the skyline when it
    // is the top of its columns; a lowered skyline may reach further holes in turn.
    PixelRect freed = rect;
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = holes_.begin(); it != holes_.end(); ++it) {
            if (auto both = joined(freed, *it)) {
                freed = *both;
                holes_.erase(it);
                grew = true;
                break;
            }
        }
    }
    if (!lowerSkyline(freed)) {
        holes_.push_back(freed);
        return;
    }
    // The skyline came down: holes just under it go back too.
    for (bool lowered = true; lowered;) {
        lowered = false;
        for (auto it = holes_.begin(); it != holes_.end(); ++it) {
            if (lowerSkyline(*it)) {
                holes_.erase(it);
                lowered = true;
                break;
            }
        }
    }
}

bool RectPacker::lowerSkyline(const PixelRect& rect) {
    // The skyline over the rectangle's columns must stand exactly at its bottom edge, in
    // segments that begin and end within those columns (split at its edges first).
    const int left = rect.x;
    const int right = rect.x + rect.width;
    const int bottom = rect.y + rect.height;
    for (const Segment& segment : skyline_) {
        if (segment.x < right && segment.x + segment.width > left && segment.y != bottom) {
            return false;
        }
    }
    auto split = [&](int at) {
        for (size_t i = 0; i < skyline_.size(); ++i) {
            Segment& segment = skyline_[i];
            if (segment.x < at && at < segment.x + segment.width) {
                const Segment tail{at, segment.y, segment.x + segment.width - at};
                segment.width = at - segment.x;
                skyline_.insert(skyline_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
                return;
            }
        }
    };
    split(left);
    split(right);
    for (Segment& segment : skyline_) {
        if (segment.x >= left && segment.x + segment.width <= right) {
            segment.y = rect.y;
        }
    }
    mergeSkyline();
    return true;
}

void RectPacker::mergeSkyline() {
    // Neighbours at the same height become one segment.
    for (size_t i = 0; i + 1 < skyline_.size();) {
        if (skyline_[i].y == skyline_[i + 1].y) {
            skyline_[i].width += skyline_[i + 1].width;
            skyline_.erase(skyline_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            ++i;
        }
    }
}

std::optional<PixelRect> RectPacker::insert(int width, int height) {
    if (width <= 0 || height <= 0 || width > side_ || height > side_) {
        return std::nullopt;
    }
    if (auto hole = insertIntoHole(width, height)) {
        return hole;
    }
    // The lowest place along the skyline, leftmost among equals.
    size_t best = skyline_.size();
    int bestY = side_;
    for (size_t i = 0; i < skyline_.size(); ++i) {
        const int x = skyline_[i].x;
        if (x + width > side_) {
            break;
        }
        int y = 0;
        for (size_t j = i; j < skyline_.size() && skyline_[j].x < x + width; ++j) {
            y = std::max(y, skyline_[j].y);
        }
        if (y + height <= side_ && y < bestY) {
            best = i;
            bestY = y;
        }
    }
    if (best == skyline_.size()) {
        return std::nullopt;
    }
    const PixelRect placed{skyline_[best].x, bestY, width, height};
    const int right = placed.x + width;
    // The new segment replaces the ones it covers, and cuts the last of them short.
    size_t next = best;
    while (next < skyline_.size() && skyline_[next].x + skyline_[next].width <= right) {
        ++next;
    }
    if (next < skyline_.size() && skyline_[next].x < right) {
        skyline_[next].width -= right - skyline_[next].x;
        skyline_[next].x = right;
    }
    skyline_.erase(skyline_.begin() + static_cast<std::ptrdiff_t>(best),
                   skyline_.begin() + static_cast<std::ptrdiff_t>(next));
    skyline_.insert(skyline_.begin() + static_cast<std::ptrdiff_t>(best),
                    {placed.x, bestY + height, width});
    mergeSkyline();
    return placed;
}

std::optional<PixelRect> RectPacker::insertIntoHole(int width, int height) {
    // The smallest hole that fits; what it has to spare stays as two smaller holes.
    auto best = holes_.end();
    for (auto it = holes_.begin(); it != holes_.end(); ++it) {
        if (it->width >= width && it->height >= height &&
            (best == holes_.end() || static_cast<long>(it->width) * it->height <
                                         static_cast<long>(best->width) * best->height)) {
            best = it;
        }
    }
    if (best == holes_.end()) {
        return std::nullopt;
    }
    const PixelRect hole = *best;
    holes_.erase(best);
    const PixelRect right{hole.x + width, hole.y, hole.width - width, height};
    const PixelRect below{hole.x, hole.y + height, hole.width, hole.height - height};
    release(right);
    release(below);
    return PixelRect{hole.x, hole.y, width, height};
}

}  // namespace engine
