/*
 * Packs added pictures into one RGBA texture and describes where each one went. Pictures are first
 * collected, then pack() trims and turns them, assigns shelf positions, and copies their pixels
 * into the texture; frameList() afterwards turns the result into plist values. It therefore has to
 * follow a successful pack(), since it reads the frames and texture size stored there. A failed
 * pack() leaves the earlier frames and texture untouched.
 */
#include "tools/assetpack/AtlasPacker.h"

#include <algorithm>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/base/StringFormat.h"

namespace assetpack {
namespace {

// The smallest rectangle holding every pixel that is not fully transparent (one pixel at
// the top left for a picture that is transparent all over).
void opaqueBox(const engine::Image& p, int& x0, int& y0, int& x1, int& y1) {
    // Starts as an inside-out box, so the first visible pixel sets all four sides and x1 stays -1
    // if there is none. The right and bottom sides are inclusive.
    x0 = p.width;
    y0 = p.height;
    x1 = -1;
    y1 = -1;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (p.rgba[(static_cast<size_t>(y) * p.width + x) * 4 + 3] != 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {
        x0 = y0 = x1 = y1 = 0;
    }
}

// The frame's pixels as stored: its trimmed part, turned clockwise when it is rotated.
engine::Image stored(const engine::Image& p, const PackedFrame& f) {
    // For example, a trimmed part 2 wide and 5 tall is stored 5 wide and 2 tall: stored (0, 0)
    // takes its bottom left pixel (0, 4), and stored (4, 0) its top left (0, 0).
    engine::Image out;
    out.width = f.storedW();
    out.height = f.storedH();
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Turned clockwise, stored (x, y) shows the trimmed picture's (y, h - 1 - x).
            const int sx = f.trimX + (f.rotated ? y : x);
            const int sy = f.trimY + (f.rotated ? f.h - 1 - x : y);
            std::memcpy(&out.rgba[(static_cast<size_t>(y) * out.width + x) * 4],
                        &p.rgba[(static_cast<size_t>(sy) * p.width + sx) * 4], 4);
        }
    }
    return out;
}

}  // namespace

void AtlasPacker::add(std::string name, engine::Image picture) {
    pictures_.emplace_back(std::move(name), std::move(picture));
}

bool AtlasPacker::pack() {
    std::vector<PackedFrame> placed;
    std::vector<engine::Image> pixels;
    for (const auto& [name, picture] : pictures_) {
        PackedFrame f;
        f.name = name;
        f.sourceW = picture.width;
        f.sourceH = picture.height;
        int x0, y0, x1, y1;
        opaqueBox(picture, x0, y0, x1, y1);
        f.trimX = x0;
        f.trimY = y0;
        // The box is inclusive, hence the + 1; a fully transparent picture still becomes a 1 x 1
        // frame.
        f.w = x1 - x0 + 1;
        f.h = y1 - y0 + 1;
        f.rotated = f.h > f.w;
        pixels.push_back(stored(picture, f));
        placed.push_back(std::move(f));
    }
    // Sorting indices instead of frames keeps placed[i] and pixels[i] paired for the copy below.
    std::vector<size_t> order(placed.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Tallest first, so the first frame on a shelf sets its height and later ones waste little.
    // The name breaks ties, which keeps the layout independent of the order of adding when names
    // are unique.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (placed[a].storedH() != placed[b].storedH()) {
            return placed[a].storedH() > placed[b].storedH();
        }
        return placed[a].name < placed[b].name;
    });
    int x = kGutter, y = kGutter, shelf = 0;
    for (size_t index : order) {
        PackedFrame& f = placed[index];
        // A frame needs a gutter on both sides: a 1024 wide texture takes stored widths up to
        // 1020. Passing this check also guarantees that the frame fits at the start of a new
        // shelf.
        if (f.storedW() + 2 * kGutter > width_) {
            engine::logError("atlas: frame %s is wider than the texture", f.name.c_str());
            return false;
        }
        // With width 100, a frame 50 wide goes to x = 2 and moves x to 54. One 45 wide would then
        // need 54 + 45 + 2 = 101, so it starts a new shelf.
        if (x + f.storedW() + kGutter > width_) {
            x = kGutter;
            y += shelf + kGutter;
            shelf = 0;
        }
        f.x = x;
        f.y = y;
        x += f.storedW() + kGutter;
        shelf = std::max(shelf, f.storedH());
    }
    int height = y + shelf + kGutter;
    // Rounds up to a multiple of 4, so 46 becomes 48. The height has no upper limit here; only the
    // width is fixed.
    height = (height + 3) / 4 * 4;
    texture_.width = width_;
    texture_.height = height;
    // Zero filling makes the gutters and unused space transparent; the loop below writes only the
    // frames' own pixels.
    texture_.rgba.assign(static_cast<size_t>(width_) * height * 4, 0);
    for (size_t i = 0; i < placed.size(); ++i) {
        const engine::Image& picture = pixels[i];
        const PackedFrame& f = placed[i];
        for (int row = 0; row < picture.height; ++row) {
            std::memcpy(&texture_.rgba[(static_cast<size_t>(f.y + row) * width_ + f.x) * 4],
                        &picture.rgba[static_cast<size_t>(row) * picture.width * 4],
                        static_cast<size_t>(picture.width) * 4);
        }
    }
    // Callers see the frames by name, not in placing order. This must come after the copy, which
    // relies on matching indices.
    std::sort(placed.begin(), placed.end(),
              [](const PackedFrame& a, const PackedFrame& b) { return a.name < b.name; });
    frames_ = std::move(placed);
    return true;
}

engine::Value AtlasPacker::frameList(const std::string& textureName) const {
    using engine::format;
    using engine::Value;
    engine::ValueMap frames;
    for (const auto& f : frames_) {
        // The trimmed picture's centre minus the untrimmed one's, y up.
        const int twiceX = 2 * f.trimX + f.w - f.sourceW;
        // Doubled so that half pixels survive until the division. A 10 x 10 source trimmed to 4 x
        // 6 at (2, 1) gives twiceX = -2 and twiceY = 2, written as {-1,1}: one left and one up.
        const int twiceY = f.sourceH - (2 * f.trimY + f.h);
        // Filled key by key: GCC 12's Release build reports a false "may be used
        // uninitialized" for a long initializer list of variants.
        engine::ValueMap entry;
        entry["aliases"] = Value(engine::ValueArray{});
        entry["spriteOffset"] = Value(format("{%g,%g}", twiceX / 2.0, twiceY / 2.0));
        entry["spriteSize"] = Value(format("{%d,%d}", f.w, f.h));
        entry["spriteSourceSize"] = Value(format("{%d,%d}", f.sourceW, f.sourceH));
        entry["sourceColorRect"] = Value(format("{{%d,%d},{%d,%d}}", f.trimX, f.trimY, f.w, f.h));
        entry["spriteTrimmed"] = Value(f.trimmed());
        // The size is the upright one even for a rotated frame, whose area in the texture is h
        // wide and w tall. A reader must swap the two when textureRotated is set.
        entry["textureRect"] = Value(format("{{%d,%d},{%d,%d}}", f.x, f.y, f.w, f.h));
        entry["textureRotated"] = Value(f.rotated);
        frames[f.name] = Value(std::move(entry));
    }
    return Value(engine::ValueMap{
        {"frames", Value(std::move(frames))},
        {"metadata", Value(engine::ValueMap{
                         {"format", Value(3)},
                         {"pixelFormat", Value("RGBA8888")},
                         {"premultiplyAlpha", Value(false)},
                         {"realTextureFileName", Value(textureName)},
                         {"size", Value(format("{%d,%d}", texture_.width, texture_.height))},
                         {"textureFileName", Value(textureName)},
                     })},
    });
}

}  // namespace assetpack
