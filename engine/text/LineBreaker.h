#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Width in pixels of a piece of UTF-8 text as it would be drawn on one line.
using TextMeasure = std::function<float(std::string_view)>;

// One line of laid-out text: its UTF-8 bytes and its drawn width in pixels.
struct BrokenLine {
    std::string text;
    float width = 0;
};

// True for characters that a line may break before or after without a space: CJK ideographs,
// kana, hangul, CJK punctuation, full-width forms and the ideographic space U+3000.
bool isBreakAnywhere(char32_t codepoint);

// Closing punctuation a wrapped line never starts with: 」。，！… and the like, ASCII )]},.!?:;
bool isNoLineStart(char32_t codepoint);
// Opening punctuation a wrapped line never ends with: 「『（《 and the like, ASCII ([{
bool isNoLineEnd(char32_t codepoint);

// Splits text into lines: at every '\n', and, when maxWidth > 0, wherever the next piece
// would overflow it. Breaks fall between any two CJK characters and at spaces in Latin
// text; a Latin word wider than a whole line is cut between letters. ASCII spaces at a wrap
// vanish. A run of U+3000 followed by visible text pushes that text onto a new line: when a
// wrap falls in the run or at either end of it, the line ends where the run begins and the
// next line starts at the visible character. A run that ends the paragraph is kept and wraps
// like any full-width character, so it still leaves room at the end. A wrap never puts
// closing punctuation at the start of a line or opening punctuation at its end: the characters
// before it move down with it. Only where no such break exists is the line cut where it is full.
std::vector<BrokenLine> breakLines(std::string_view utf8, float maxWidth,
                                   const TextMeasure& measure);

}  // namespace engine
