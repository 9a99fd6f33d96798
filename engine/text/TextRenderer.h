#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    Size contentSize;  // in points; the dimensions when fixed; at most the image's size (a
                       // text beyond the largest picture is cut at its right and bottom)
};

// One laid-out line. `origin` is the top-left corner of the line inside the box, in pixels,
// y growing downwards (image rows).
struct TextLine {
    std::string text;
    float width = 0;
    Vec2 origin;
};

struct TextLayout {
    std::vector<TextLine> lines;
    float lineHeight = 0;  // distance between the tops of two lines
    Size contentSize;      // the box: the dimensions where fixed, else what the lines need
};

// Lays out and rasterises text. Wrapping breaks between any two CJK characters and at spaces
// in Latin text, lets a run of U+3000 push the text after it onto a new line (breakLines), and
// honours line breaks in the text.
class TextRenderer {
  public:
    // Nothing and one log line when the font cannot be opened.
    static std::optional<RenderedText> render(std::string_view utf8, const TextStyle& style);
    // The layout render() draws, without drawing it.
    static std::optional<TextLayout> layout(std::string_view utf8, const TextStyle& style);

    // The font that an empty fontFile selects: an absolute path and the face inside a
    // collection. Defaults to WenQuanYi Micro Hei from Debian's fonts-wqy-microhei.
    static void setSystemFont(std::string path, int faceIndex);
};

}  // namespace engine
