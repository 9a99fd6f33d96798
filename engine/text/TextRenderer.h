#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/base/Geometry.h"
#include "engine/image/Image.h"

namespace engine {

enum class TextAlign { Left, Center, Right };
enum class TextVAlign { Top, Center, Bottom };

struct TextStyle {
    std::string fontFile;  // asset name of a TTF/TTC file; empty selects the system font
    float fontSize = 26;   // in points
    // Fixed box: width 0 means no wrapping (one line per line break); height 0 means as tall
    // as the text.
    Size dimensions;
    TextAlign align = TextAlign::Left;
    TextVAlign verticalAlign = TextVAlign::Top;
};

struct RenderedText {
    Image image;       // white glyphs in the alpha channel; tinted when drawn
    Size contentSize;  // in points; the dimensions when fixed
};

// Lays out and rasterises text. Wrapping breaks between any two CJK characters and at spaces
// in Latin text, treats U+3000 as a full-width character that wraps like any other, and
// honours line breaks in the text.
class TextRenderer {
public:
    // Nothing and one log line when the font cannot be opened.
    static std::optional<RenderedText> render(std::string_view utf8, const TextStyle& style);
};

}  // namespace engine
