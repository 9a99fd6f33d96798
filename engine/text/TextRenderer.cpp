/*
 * Turns styled UTF-8 text into positioned lines and, for render, into a white picture whose alpha
 * holds the glyphs. Both entry points open the font through FontCache and share layoutWith, so
 * measured and drawn positions agree. layoutWith breaks the text using measureLine, sizes the box
 * and aligns each line; render then allocates the image and has blitLine merge every line into it.
 * The system font setting is shared by all calls.
 */
#include "engine/text/TextRenderer.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/text/FontCache.h"
#include "engine/text/LineBreaker.h"

namespace engine {
namespace {

// Beyond this a label is a mistake in the data; the picture is cut there rather than
// allocating without bound.
constexpr int kMaxTextSide = 4096;

struct SystemFont {
    std::string path = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    int faceIndex = 0;
};

// A function-local static, built on first use, so the setter and openFont work on the same object.
SystemFont& systemFont() {
    static SystemFont font;
    return font;
}

TTF_Font* openFont(const TextStyle& style) {
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(style.fontSize > 0) || style.fontSize > kMaxTextSide) {
        logError("text: font size %g is out of range", static_cast<double>(style.fontSize));
        return nullptr;
    }
    // A size such as 0.4 rounds to 0, so it is raised to 1 pixel.
    int pixels = std::max(1, static_cast<int>(std::lround(style.fontSize)));
    // The system font path goes straight to the cache, without the asset lookup, and is the only
    // route that can pick a face other than 0.
    if (style.fontFile.empty()) {
        return FontCache::shared().find(systemFont().path, systemFont().faceIndex, pixels);
    }
    std::string path = FileUtils::fullPathForFilename(style.fontFile);
    if (path.empty()) {
        if (FontCache::shared().firstTimeMissing(style.fontFile)) {
            logError("text: font '%s' not found", style.fontFile.c_str());
        }
        return nullptr;
    }
    // Re-arms the missing-file report, so a font that disappears later is logged once more.
    FontCache::shared().markFound(style.fontFile);
    return FontCache::shared().find(path, 0, pixels);
}

float measureLine(TTF_Font* font, std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    // The view is a slice of a longer text and need not end in a zero byte, which TTF_SizeUTF8
    // relies on.
    std::string copy(text);
    int w = 0;
    int h = 0;
    if (TTF_SizeUTF8(font, copy.c_str(), &w, &h) != 0) {
        return 0;
    }
    return static_cast<float>(w);
}

TextLayout layoutWith(TTF_Font* font, std::string_view utf8, const TextStyle& style) {
    TextLayout out;
    out.lineHeight = static_cast<float>(TTF_FontLineSkip(font));
    float wrapWidth = std::max(0.0f, style.dimensions.width);
    std::vector<BrokenLine> broken;
    // breakLines would return one blank line for empty text; skipping it leaves no lines, and a
    // height of 0 unless the style fixes one.
    if (!utf8.empty()) {
        broken = breakLines(utf8, wrapWidth,
                            [font](std::string_view s) { return measureLine(font, s); });
    }

    float widest = 0;
    for (const auto& line : broken) {
        widest = std::max(widest, line.width);
    }
    float textHeight = out.lineHeight * static_cast<float>(broken.size());
    // A wrapping label keeps its full wrap width even when its lines are shorter, so alignment
    // works against the box asked for.
    float boxWidth = wrapWidth > 0 ? wrapWidth : widest;
    float boxHeight = style.dimensions.height > 0 ? style.dimensions.height : textHeight;
    out.contentSize = {boxWidth, boxHeight};

    float top = 0;
    if (style.verticalAlign == TextVAlign::Center) {
        // Rounds down to a whole pixel, and may go negative when the text is taller than the box:
        // three lines of 40 in a box of 100 give top = -10, with lines at -10, 30 and 70. blitLine
        // then drops the rows above the image.
        top = std::floor((boxHeight - textHeight) * 0.5f);
    } else if (style.verticalAlign == TextVAlign::Bottom) {
        top = boxHeight - textHeight;
    }
    for (size_t i = 0; i < broken.size(); ++i) {
        float x = 0;
        if (style.align == TextAlign::Center) {
            x = std::floor((boxWidth - broken[i].width) * 0.5f);
        } else if (style.align == TextAlign::Right) {
            x = boxWidth - broken[i].width;
        }
        out.lines.push_back({std::move(broken[i].text),
                             broken[i].width,
                             {x, top + out.lineHeight * static_cast<float>(i)}});
    }
    return out;
}

// Coverage of one rendered line, taken as the max with what is there so that overlapping
// descenders and ascenders of neighbouring lines both survive.
void blitLine(TTF_Font* font, const TextLine& line, Image& image) {
    if (line.text.empty()) {
        return;
    }
    SDL_Surface* rendered =
        TTF_RenderUTF8_Blended(font, line.text.c_str(), SDL_Color{255, 255, 255, 255});
    if (rendered == nullptr) {
        return;  // a line of nothing but blanks can come back empty; nothing to draw
    }
    // Converting to one known pixel format lets the loop below read 32-bit values with alpha in
    // the top byte. The rendered surface is released straight away, whether or not the conversion
    // worked.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (surface == nullptr) {
        return;
    }
    SDL_LockSurface(surface);
    int ox = static_cast<int>(std::lround(line.origin.x));
    int oy = static_cast<int>(std::lround(line.origin.y));
    for (int y = 0; y < surface->h; ++y) {
        int ty = oy + y;
        // Rows and columns outside the image are skipped, since aligned lines can start at
        // negative offsets and a cut label has lines past its edge.
        if (ty < 0 || ty >= image.height) {
            continue;
        }
        // Rows are pitch bytes apart, which can exceed width * 4, so each row address is computed
        // from the pitch.
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                              static_cast<ptrdiff_t>(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            int tx = ox + x;
            if (tx < 0 || tx >= image.width) {
                continue;
            }
            auto alpha = static_cast<uint8_t>(row[x] >> 24);
            // Addresses the alpha byte of an RGBA pixel: in an image 100 wide, tx = 5 and ty = 2
            // give (200 + 5) * 4 + 3 = 823.
            uint8_t& dst = image.rgba[(static_cast<size_t>(ty) * image.width + tx) * 4 + 3];
            dst = std::max(dst, alpha);
        }
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
}

}  // namespace

// Affects fonts opened from now on; faces already cached stay there under their old path and
// index.
void TextRenderer::setSystemFont(std::string path, int faceIndex) {
    systemFont().path = std::move(path);
    systemFont().faceIndex = faceIndex;
}

std::optional<TextLayout> TextRenderer::layout(std::string_view utf8, const TextStyle& style) {
    TTF_Font* font = openFont(style);
    if (font == nullptr) {
        return std::nullopt;
    }
    return layoutWith(font, utf8, style);
}

std::optional<RenderedText> TextRenderer::render(std::string_view utf8, const TextStyle& style) {
    TTF_Font* font = openFont(style);
    if (font == nullptr) {
        return std::nullopt;
    }
    TextLayout layout = layoutWith(font, utf8, style);
    RenderedText out;
    // Rounds up so that a fractional box, say 50.5 wide, still has a column for its last part;
    // contentSize below keeps the 50.5.
    int w = static_cast<int>(std::ceil(layout.contentSize.width));
    int h = static_cast<int>(std::ceil(layout.contentSize.height));
    if (w > kMaxTextSide || h > kMaxTextSide) {
        logWarning("text: a %d x %d label is cut to %d pixels a side", w, h, kMaxTextSide);
    }
    out.image.width = std::clamp(w, 0, kMaxTextSide);
    out.image.height = std::clamp(h, 0, kMaxTextSide);
    // The size is the part that was kept, so the picture is drawn at its own scale and the
    // cut shows as a cut rather than as the whole text squashed into the limit.
    const auto side = static_cast<float>(kMaxTextSide);
    out.contentSize = {std::min(layout.contentSize.width, side),
                       std::min(layout.contentSize.height, side)};
    // New bytes are zero, so alpha starts fully transparent; the loop below sets only the three
    // colour bytes and blitLine raises alpha where glyphs fall.
    out.image.rgba.resize(static_cast<size_t>(out.image.width) * out.image.height * 4);
    // White everywhere so that linear filtering at glyph edges never pulls in dark fringes.
    for (size_t i = 0; i < out.image.rgba.size(); i += 4) {
        out.image.rgba[i] = out.image.rgba[i + 1] = out.image.rgba[i + 2] = 255;
    }
    for (const auto& line : layout.lines) {
        blitLine(font, line, out.image);
    }
    return out;
}

}  // namespace engine
