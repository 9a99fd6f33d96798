/*
 * Draws shapes, pictures and text in software into 8-bit RGBA images with straight alpha. The
 * shape methods and blit work out which pixels are covered and send each through blendPixel, which
 * clips and composites; clearing and the gradient replace pixels through setPixel instead. Shape
 * edges are hard, as a pixel is either covered or not. TextPainter uses SDL_ttf to turn a string
 * into an image, which draw() then blits onto a canvas, so text follows the same blending rules.
 */
#include "tools/assetpack/Canvas.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"

namespace assetpack {

// Splits the hue circle into six sectors of 60 degrees; in each, one channel has the full chroma
// c, one the partial x and one nothing, and m lifts all three to the wanted value. Hue 90 at full
// saturation and value gives c = 1, x = 0.5, m = 0 and sector 1, so the colour is (128, 255, 0).
Rgba fromHsv(float hue, float saturation, float value, uint8_t alpha) {
    // Brings negative and large hues into 0 to 360: -30 becomes 330. The outer fmod removes the
    // added 360 again when the hue was already positive.
    hue = std::fmod(std::fmod(hue, 360.0f) + 360.0f, 360.0f);
    float c = value * saturation;
    float x = c * (1 - std::fabs(std::fmod(hue / 60.0f, 2.0f) - 1));
    float m = value - c;
    float r = 0, g = 0, b = 0;
    int sector = static_cast<int>(hue / 60.0f);
    switch (sector) {
        case 0:
            r = c, g = x;
            break;
        case 1:
            r = x, g = c;
            break;
        case 2:
            g = c, b = x;
            break;
        case 3:
            g = x, b = c;
            break;
        case 4:
            r = x, b = c;
            break;
        default:
            r = c, b = x;
            break;
    }
    auto channel = [m](float v) {
        return static_cast<uint8_t>(std::clamp(std::lround((v + m) * 255.0f), 0L, 255L));
    };
    return {channel(r), channel(g), channel(b), alpha};
}

// t is clamped, so values outside 0 to 1 give one of the end colours. Alpha is mixed like the
// other channels: from 0 to 255 at t = 0.25 gives 64.
Rgba mix(Rgba a, Rgba b, float t) {
    auto lerp = [t](uint8_t p, uint8_t q) {
        return static_cast<uint8_t>(std::lround(p + (q - p) * std::clamp(t, 0.0f, 1.0f)));
    };
    return {lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)};
}

Canvas::Canvas(int width, int height, Rgba fill) {
    image_.width = width;
    image_.height = height;
    image_.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < image_.rgba.size(); i += 4) {
        image_.rgba[i] = fill.r;
        image_.rgba[i + 1] = fill.g;
        image_.rgba[i + 2] = fill.b;
        image_.rgba[i + 3] = fill.a;
    }
}

// Outside the canvas the answer is transparent black, so callers can probe past the edges.
Rgba Canvas::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) {
        return {0, 0, 0, 0};
    }
    const uint8_t* p = &image_.rgba[(static_cast<size_t>(y) * width() + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Replaces the pixel including its alpha, and ignores positions outside the canvas.
void Canvas::setPixel(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= width() || y >= height()) {
        return;
    }
    uint8_t* p = &image_.rgba[(static_cast<size_t>(y) * width() + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
}

// Composites c over what is there. The bounds test here is what lets blit pass positions outside
// the canvas.
void Canvas::blendPixel(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= width() || y >= height() || c.a == 0) {
        return;
    }
    uint8_t* p = &image_.rgba[(static_cast<size_t>(y) * width() + x) * 4];
    if (c.a == 255) {
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
        return;
    }
    // Straight-alpha "over": integer arithmetic keeps the output identical on every machine.
    int sa = c.a, da = p[3];
    // Half-opaque white (alpha 128) over opaque black gives outA = 128 + 127 = 255 and channels of
    // 255 * 128 / 255 = 128. Over a fully transparent pixel the source colour comes through
    // unchanged.
    int outA = sa + da * (255 - sa) / 255;
    if (outA == 0) {
        return;
    }
    auto channel = [&](int s, int d) { return (s * sa + d * da * (255 - sa) / 255) / outA; };
    p[0] = static_cast<uint8_t>(channel(c.r, p[0]));
    p[1] = static_cast<uint8_t>(channel(c.g, p[1]));
    p[2] = static_cast<uint8_t>(channel(c.b, p[2]));
    p[3] = static_cast<uint8_t>(outA);
}

void Canvas::fillRect(int x, int y, int w, int h, Rgba c) {
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(width(), x + w), y1 = std::min(height(), y + h);
    for (int yy = y0; yy < y1; ++yy) {
        for (int xx = x0; xx < x1; ++xx) {
            blendPixel(xx, yy, c);
        }
    }
}

// Uses setPixel because blending a transparent colour would change nothing.
void Canvas::clearRect(int x, int y, int w, int h) {
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(width(), x + w), y1 = std::min(height(), y + h);
    for (int yy = y0; yy < y1; ++yy) {
        for (int xx = x0; xx < x1; ++xx) {
            setPixel(xx, yy, {0, 0, 0, 0});
        }
    }
}

namespace {

// Whether a pixel centre lies inside a rounded rectangle.
bool insideRoundRect(int px, int py, int x, int y, int w, int h, int r) {
    // Tests the pixel's centre, hence the half.
    float fx = px + 0.5f, fy = py + 0.5f;
    if (fx < x || fy < y || fx > x + w || fy > y + h) {
        return false;
    }
    // Limiting the radius to half of each side keeps the lower bound of the clamps below from
    // passing the upper one, which std::clamp requires.
    r = std::min({r, w / 2, h / 2});
    // (cx, cy) is the nearest point of the rectangle shrunk by r, so only pixels in the corners
    // are measured against the circle. In a 10 x 10 box with r = 4, pixel (0, 0) lies 3.5 from it
    // on both axes: 24.5 > 16, outside. Pixel (1, 1) gives 12.5, inside.
    float cx = std::clamp(fx, static_cast<float>(x + r), static_cast<float>(x + w - r));
    float cy = std::clamp(fy, static_cast<float>(y + r), static_cast<float>(y + h - r));
    float dx = fx - cx, dy = fy - cy;
    return dx * dx + dy * dy <= static_cast<float>(r) * r;
}

}  // namespace

void Canvas::fillRoundRect(int x, int y, int w, int h, int radius, Rgba c) {
    for (int yy = std::max(0, y); yy < std::min(height(), y + h); ++yy) {
        for (int xx = std::max(0, x); xx < std::min(width(), x + w); ++xx) {
            if (insideRoundRect(xx, yy, x, y, w, h, radius)) {
                blendPixel(xx, yy, c);
            }
        }
    }
}

void Canvas::strokeRoundRect(int x, int y, int w, int h, int radius, int t, Rgba c) {
    for (int yy = std::max(0, y); yy < std::min(height(), y + h); ++yy) {
        for (int xx = std::max(0, x); xx < std::min(width(), x + w); ++xx) {
            // The border is the outer shape minus one inset by t. The inner radius shrinks by t as
            // well, so 6 with t = 2 becomes 4 and the band keeps its width round the corners. Once
            // 2 * t reaches the width or height, the inner shape holds no pixel and the whole
            // shape is filled.
            if (insideRoundRect(xx, yy, x, y, w, h, radius) &&
                !insideRoundRect(xx, yy, x + t, y + t, w - 2 * t, h - 2 * t,
                                 std::max(0, radius - t))) {
                blendPixel(xx, yy, c);
            }
        }
    }
}

void Canvas::fillEllipse(float cx, float cy, float rx, float ry, Rgba c) {
    // Also keeps the divisions below away from zero.
    if (rx <= 0 || ry <= 0) {
        return;
    }
    int y0 = std::max(0, static_cast<int>(std::floor(cy - ry)));
    int y1 = std::min(height(), static_cast<int>(std::ceil(cy + ry)));
    int x0 = std::max(0, static_cast<int>(std::floor(cx - rx)));
    int x1 = std::min(width(), static_cast<int>(std::ceil(cx + rx)));
    for (int yy = y0; yy < y1; ++yy) {
        for (int xx = x0; xx < x1; ++xx) {
            // Scales the offset from the centre so that the ellipse becomes the unit circle. With
            // centre (2, 2) and radii 2, pixel (0, 0) gives 0.5625 + 0.5625 = 1.125 and is left
            // out, while (0, 1) gives 0.625 and is drawn.
            float dx = (xx + 0.5f - cx) / rx, dy = (yy + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1.0f) {
                blendPixel(xx, yy, c);
            }
        }
    }
}

void Canvas::strokeEllipse(float cx, float cy, float rx, float ry, float t, Rgba c) {
    int y0 = std::max(0, static_cast<int>(std::floor(cy - ry)));
    int y1 = std::min(height(), static_cast<int>(std::ceil(cy + ry)));
    int x0 = std::max(0, static_cast<int>(std::floor(cx - rx)));
    int x1 = std::min(width(), static_cast<int>(std::ceil(cx + rx)));
    float irx = rx - t, iry = ry - t;
    for (int yy = y0; yy < y1; ++yy) {
        for (int xx = x0; xx < x1; ++xx) {
            float px = xx + 0.5f - cx, py = yy + 0.5f - cy;
            float outer = (px / rx) * (px / rx) + (py / ry) * (py / ry);
            // When t uses up a radius there is no hole; the value 2 passes the inner > 1 test, so
            // the ellipse is filled solid.
            float inner =
                irx > 0 && iry > 0 ? (px / irx) * (px / irx) + (py / iry) * (py / iry) : 2.0f;
            if (outer <= 1.0f && inner > 1.0f) {
                blendPixel(xx, yy, c);
            }
        }
    }
}

// Fills by the even-odd rule, one row at a time: it finds where the edges cross the row's centre
// line, sorts the crossings and fills between each pair. Where the outline overlaps itself, an
// area enclosed twice stays empty.
void Canvas::fillPolygon(const std::vector<PointF>& points, Rgba c) {
    if (points.size() < 3) {
        return;
    }
    float minY = points[0].y, maxY = points[0].y;
    for (const auto& p : points) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    int y0 = std::max(0, static_cast<int>(std::floor(minY)));
    int y1 = std::min(height(), static_cast<int>(std::ceil(maxY)));
    std::vector<float> crossings;
    for (int yy = y0; yy < y1; ++yy) {
        float sy = yy + 0.5f;
        crossings.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            // The modulo joins the last point to the first, so callers need not repeat it.
            PointF a = points[i], b = points[(i + 1) % points.size()];
            // Each edge includes its upper end and excludes its lower one, so a vertex where two
            // edges continue downwards counts once and crossings stay paired. Horizontal edges
            // fail both tests, which also keeps b.y - a.y from being zero below.
            if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy)) {
                crossings.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
            }
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Takes pixels whose centres lie from the left crossing up to, but not including, the
            // right one: crossings 2.3 and 5.5 fill pixels 2 to 4. Polygons sharing an edge thus
            // do not both blend the same pixel.
            int xa = std::max(0, static_cast<int>(std::ceil(crossings[i] - 0.5f)));
            int xb = std::min(width(), static_cast<int>(std::ceil(crossings[i + 1] - 0.5f)));
            for (int xx = xa; xx < xb; ++xx) {
                blendPixel(xx, yy, c);
            }
        }
    }
}

void Canvas::drawLine(float x0, float y0, float x1, float y1, float t, Rgba c) {
    float dx = x1 - x0, dy = y1 - y0;
    float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0) {
        return;
    }
    // (nx, ny) is perpendicular to the line and half its thickness long. From (0, 5) to (10, 5)
    // with t = 2 it is (0, 1), so the quad covers rows 4 and 5. The ends are cut square at the
    // given points.
    float nx = -dy / length * t / 2, ny = dx / length * t / 2;
    fillPolygon({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}},
                c);
}

void Canvas::verticalGradient(Rgba top, Rgba bottom) {
    for (int yy = 0; yy < height(); ++yy) {
        // Dividing by height - 1 makes the last row exactly `bottom`; a canvas one row high gets
        // `top` and avoids dividing by zero.
        Rgba c = mix(top, bottom, height() > 1 ? static_cast<float>(yy) / (height() - 1) : 0);
        for (int xx = 0; xx < width(); ++xx) {
            setPixel(xx, yy, c);
        }
    }
}

void Canvas::blit(const engine::Image& source, int x, int y) {
    for (int yy = 0; yy < source.height; ++yy) {
        for (int xx = 0; xx < source.width; ++xx) {
            const uint8_t* p = &source.rgba[(static_cast<size_t>(yy) * source.width + xx) * 4];
            blendPixel(x + xx, y + yy, {p[0], p[1], p[2], p[3]});
        }
    }
}

engine::Image Canvas::scaledToFit(const engine::Image& source, int maxW, int maxH) {
    // The 1 means a picture is never enlarged. One of 100 x 50 fitted into 40 x 40 gets scale 0.4
    // and becomes 40 x 20, keeping its proportions.
    float scale = std::min(
        {1.0f, static_cast<float>(maxW) / source.width, static_cast<float>(maxH) / source.height});
    int w = std::max(1, static_cast<int>(source.width * scale));
    int h = std::max(1, static_cast<int>(source.height * scale));
    engine::Image out;
    out.width = w;
    out.height = h;
    out.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        // Each output row averages a band of source rows: from 50 rows to 20, row 0 takes 0 and 1,
        // row 1 takes 2 to 4. The bands join without gaps, and the max keeps each at least one row
        // high, so `count` cannot be zero.
        int sy0 = y * source.height / h, sy1 = std::max(sy0 + 1, (y + 1) * source.height / h);
        for (int x = 0; x < w; ++x) {
            int sx0 = x * source.width / w, sx1 = std::max(sx0 + 1, (x + 1) * source.width / w);
            // Alpha-weighted average, so transparent pixels do not darken the edges.
            uint64_t sum[4] = {0, 0, 0, 0};
            uint64_t count = 0;
            for (int sy = sy0; sy < sy1; ++sy) {
                for (int sx = sx0; sx < sx1; ++sx) {
                    const uint8_t* p =
                        &source.rgba[(static_cast<size_t>(sy) * source.width + sx) * 4];
                    sum[0] += p[0] * p[3];
                    sum[1] += p[1] * p[3];
                    sum[2] += p[2] * p[3];
                    sum[3] += p[3];
                    ++count;
                }
            }
            uint8_t* q = &out.rgba[(static_cast<size_t>(y) * w + x) * 4];
            for (int i = 0; i < 3; ++i) {
                // Dividing by the summed alpha undoes the weighting: opaque red beside a
                // transparent pixel stays red 255, while its alpha averages to 127.
                q[i] = static_cast<uint8_t>(sum[3] ? sum[i] / sum[3] : 0);
            }
            q[3] = static_cast<uint8_t>(sum[3] / count);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------

void TextPainter::CloseFace::operator()(_TTF_Font* font) const {
    TTF_CloseFont(font);
}

TextPainter::TextPainter(std::string fontPath) : fontPath_(std::move(fontPath)) {
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        engine::logError("text: SDL_ttf does not start: %s", TTF_GetError());
        return;
    }
    // Opening one size up front shows whether the font file is usable; that face stays cached.
    initialised_ = face(16) != nullptr;
}

TextPainter::~TextPainter() {
    faces_.clear();
}

// Returns the face for a size, opening it on first use. The cache owns it, so callers must not
// close the pointer, which lasts as long as the painter's cache. Failures are not cached, so a
// later call tries again.
_TTF_Font* TextPainter::face(int pixelSize) {
    for (auto& [size, font] : faces_) {
        if (size == pixelSize) {
            return font.get();
        }
    }
    _TTF_Font* font = TTF_OpenFont(fontPath_.c_str(), pixelSize);
    if (!font) {
        engine::logError("text: font %s does not open: %s", fontPath_.c_str(), TTF_GetError());
        return nullptr;
    }
    faces_.emplace_back(pixelSize, std::unique_ptr<_TTF_Font, CloseFace>(font));
    return font;
}

bool TextPainter::measure(std::string_view utf8, int pixelSize, int& w, int& h) {
    _TTF_Font* font = face(pixelSize);
    // The copy supplies the terminating zero that SDL_ttf needs and a string_view does not
    // promise.
    std::string text(utf8);
    return font && TTF_SizeUTF8(font, text.c_str(), &w, &h) == 0;
}

engine::Image TextPainter::render(std::string_view utf8, int pixelSize, Rgba colour) {
    engine::Image out;
    _TTF_Font* font = face(pixelSize);
    std::string text(utf8);
    // Every failure in this method, like empty text, returns an image of width 0, which draw()
    // skips.
    if (!font || text.empty()) {
        return out;
    }
    // Rendered in white because only the glyphs' alpha is used; the requested colour is written in
    // below.
    SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, text.c_str(), {255, 255, 255, 255});
    if (!glyphs) {
        return out;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(glyphs);
    if (!rgba) {
        return out;
    }
    out.width = rgba->w;
    out.height = rgba->h;
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < out.height; ++y) {
        // Rows are stepped by pitch, which can be larger than width * 4.
        const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
        for (int x = 0; x < out.width; ++x) {
            uint8_t* q = &out.rgba[(static_cast<size_t>(y) * out.width + x) * 4];
            q[0] = colour.r;
            q[1] = colour.g;
            q[2] = colour.b;
            // Glyph coverage scales the colour's own alpha: 128 of each gives 128 * 128 / 255 =
            // 64.
            q[3] = static_cast<uint8_t>(row[x * 4 + 3] * colour.a / 255);
        }
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return out;
}

void TextPainter::draw(Canvas& canvas, std::string_view utf8, int pixelSize, int x, int y,
                       Rgba colour) {
    // (x, y) is the top left of the rendered text image, not its baseline.
    engine::Image glyphs = render(utf8, pixelSize, colour);
    if (glyphs.width > 0) {
        canvas.blit(glyphs, x, y);
    }
}

}  // namespace assetpack
