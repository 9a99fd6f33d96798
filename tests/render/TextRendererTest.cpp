/*
 * Checks how text is split into lines, sized, aligned and drawn, mostly against exact values that
 * follow from one font at size 26. The layout tests look at line strings, widths and origins,
 * while the render tests sum the alpha of the finished picture to see that ink falls where the
 * layout put it. A shared style helper fixes the font and size so that only the box varies, and
 * the wrapping table reduces a layout to its strings before comparing. The last test checks that
 * the font cache hands back one entry per file and size.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/FontCache.h"
#include "engine/text/TextRenderer.h"
#include "tests/support/TestSupport.h"

namespace {

using engine::TextAlign;
using engine::TextRenderer;
using engine::TextStyle;
using engine::TextVAlign;

// The expected breaks and widths below rest on this font's advances, so another font needs kCjk
// and the expected lines worked out again.
const char* const kFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr float kCjk = 26;  // advance of an ideograph and of U+3000 at size 26

// A width of 0 turns wrapping off and the box takes the widest line's width; the height of 0 lets
// the box grow with the number of lines.
TextStyle styleWithWidth(float width) {
    TextStyle style;
    style.fontFile = kFont;
    style.fontSize = 26;
    style.dimensions = {width, 0};
    return style;
}

std::vector<std::string> linesOf(const std::string& text, float width) {
    auto layout = TextRenderer::layout(text, styleWithWidth(width));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one. A failed layout gives an empty list, which then
    // fails the caller's comparison too.
    EXPECT_TRUE(layout.has_value());
    std::vector<std::string> out;
    if (layout) {
        for (const auto& line : layout->lines) {
            out.push_back(line.text);
        }
    }
    return out;
}

// One text, the width it is wrapped at, and the lines it must give in order, with any ideographic
// spaces that are kept.
struct WrapCase {
    const char* name;
    const char* text;
    float width;
    std::vector<std::string> lines;
};

TEST(TextLayout, WrapsAsTheGameTextsExpect) {
    // Widths are mostly whole ideographs: 5 * kCjk + 20 is 150, and a sixth character would need
    // 156, so five fit. Where a closing mark would overflow, the break moves back: "一二三四。五" at
    // four cells cannot start a line with "。", so "四" goes down with it. A run of ideographic
    // spaces at a wrap is swallowed when text follows on the same source line, but kept before an
    // explicit break or the end of the text.
    const std::vector<WrapCase> cases = {
        {"cjk run breaks at the width",
         "一二三四五六七八九十",
         5 * kCjk,
         {"一二三四五", "六七八九十"}},
        {"a width between two advances rounds down",
         "一二三四五六七",
         5 * kCjk + 20,
         {"一二三四五", "六七"}},
        {"cjk punctuation that fits ends its line",
         "你好，世界。再见",
         3 * kCjk,
         {"你好，", "世界。", "再见"}},
        {"a closing bracket takes the characters it cannot start a line without",
         "「她以前连体育课都会请假的啊……」",
         16 * kCjk,
         {"「她以前连体育课都会请假的", "啊……」"}},
        {"a full stop that overflows pulls the last character down",
         "一二三四。五",
         4 * kCjk,
         {"一二三", "四。五"}},
        {"an opening bracket never ends a line",
         "一二三「四五」",
         4 * kCjk,
         {"一二三", "「四五」"}},
        {"ascii brackets follow the same rules",
         "一二三四)五\n一二三(四",
         4 * kCjk,
         {"一二三", "四)五", "一二三", "(四"}},
        {"a run of brackets with no allowed break is cut where it is full",
         "「「「「「",
         3 * kCjk,
         {"「「「", "「「"}},
        {"an explicit break before closing punctuation stays",
         "一二三\n」四",
         3 * kCjk,
         {"一二三", "」四"}},
        {"latin breaks at spaces only", "Hello world again", 100, {"Hello", "world", "again"}},
        {"latin words stay together while they fit", "ab cd ef", 1000, {"ab cd ef"}},
        {"mixed text breaks on the cjk side", "一二abc", 3 * kCjk, {"一二", "abc"}},
        {"a run of ideographic spaces pushes what follows onto a new line",
         "一二三　　　　四五",
         5 * kCjk,
         {"一二三", "四五"}},
        {"a run longer than a whole line is used up by one line end",
         "一二三　　　　　　　　　　　　四五",
         5 * kCjk,
         {"一二三", "四五"}},
        {"a run that fills the line exactly ends it",
         "一二三　　四五",
         5 * kCjk,
         {"一二三", "四五"}},
        {"a run after a full line does not start the next one",
         "一二三四五　　六",
         5 * kCjk,
         {"一二三四五", "六"}},
        {"a run that fits with what follows stays inside the line",
         "一　　二\n一二三四五六　　七",
         5 * kCjk,
         {"一　　二", "一二三四五", "六　　七"}},
        {"a run never leaves closing punctuation at a line start",
         "一二三四　　。",
         5 * kCjk,
         {"一二三", "四　　。"}},
        {"a run before an explicit break still wraps and is kept",
         "一二三　　　\n四",
         4 * kCjk,
         {"一二三　", "　　", "四"}},
        {"a trailing ideographic space run wraps and is kept",
         "一二三四五　　",
         5 * kCjk,
         {"一二三四五", "　　"}},
        {"leading ideographic spaces are kept", "　　一二", 3 * kCjk, {"　　一", "二"}},
        {"explicit breaks are honoured", "一二\n三", 0, {"一二", "三"}},
        {"an empty line between breaks survives", "a\n\nb", 0, {"a", "", "b"}},
        {"explicit and wrapped breaks combine",
         "一二三\n四五六七",
         3 * kCjk,
         {"一二三", "四五六", "七"}},
        {"no width means no wrapping", "一二三四五六七八九十", 0, {"一二三四五六七八九十"}},
    };
    for (const auto& c : cases) {
        // The comparison does not stop the loop, so one run reports every broken case by its name.
        EXPECT_EQ(linesOf(c.text, c.width), c.lines) << c.name;
    }
}

TEST(TextLayout, LatinWordWiderThanTheLineIsCutAndNothingIsLost) {
    auto layout = TextRenderer::layout("abcdefghijklmnopqrstuvwxyz", styleWithWidth(60));
    ASSERT_TRUE(layout);
    // At least three lines, so the word has to be cut again after its first cut.
    ASSERT_GT(layout->lines.size(), 2u);
    std::string joined;
    for (const auto& line : layout->lines) {
        EXPECT_LE(line.width, 60) << line.text;
        EXPECT_FALSE(line.text.empty());
        joined += line.text;
    }
    // Joining the pieces shows that no letter is dropped or repeated at a cut and that no hyphen
    // is put in.
    EXPECT_EQ(joined, "abcdefghijklmnopqrstuvwxyz");
}

TEST(TextLayout, SizesAtTwentySix) {
    auto free = TextRenderer::layout("一二三", styleWithWidth(0));
    ASSERT_TRUE(free);
    EXPECT_EQ(free->lines.at(0).width, 3 * kCjk);
    EXPECT_EQ(free->contentSize.width, 3 * kCjk);
    EXPECT_EQ(free->contentSize.height, free->lineHeight);
    EXPECT_GE(free->lineHeight, 26);

    auto wrapped = TextRenderer::layout("一二三四五六七", styleWithWidth(5 * kCjk + 20));
    ASSERT_TRUE(wrapped);
    // The box keeps the full 150 asked for, although its longest line, five ideographs, measures
    // only 130.
    EXPECT_EQ(wrapped->contentSize, engine::Size(5 * kCjk + 20, 2 * wrapped->lineHeight));
    EXPECT_EQ(wrapped->lines.at(1).origin.y, wrapped->lineHeight);
}

TEST(TextLayout, AlignmentOffsetsInAFixedBox) {
    struct Case {
        TextAlign align;
        TextVAlign valign;
        engine::Vec2 origin;  // expected top-left of the line "一二" in a 200 x 100 box
    };
    // The line height comes from the font, so it is measured here instead of being written as a
    // number.
    auto probe = TextRenderer::layout("一二", styleWithWidth(0));
    ASSERT_TRUE(probe);
    const float lh = probe->lineHeight;
    // "一二" is 52 wide, which leaves 148 free in the 200 box: an x of 74 when centred and 148 at
    // the right. The vertical centre is rounded down to a whole pixel, so a line height of 31
    // would give 34, not 34.5.
    const std::vector<Case> cases = {
        {TextAlign::Left, TextVAlign::Top, {0, 0}},
        {TextAlign::Center, TextVAlign::Top, {(200 - 52) / 2, 0}},
        {TextAlign::Right, TextVAlign::Top, {200 - 52, 0}},
        {TextAlign::Left, TextVAlign::Center, {0, std::floor((100 - lh) / 2)}},
        {TextAlign::Right, TextVAlign::Bottom, {200 - 52, 100 - lh}},
    };
    for (const auto& c : cases) {
        TextStyle style = styleWithWidth(200);
        style.dimensions.height = 100;
        style.align = c.align;
        style.verticalAlign = c.valign;
        auto layout = TextRenderer::layout("一二", style);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->contentSize, engine::Size(200, 100));
        EXPECT_EQ(layout->lines.at(0).origin, c.origin)
            << static_cast<int>(c.align) << "/" << static_cast<int>(c.valign);
    }
}

TEST(TextLayout, LinesOfAFreeLabelAlignAgainstTheWidestLine) {
    TextStyle style = styleWithWidth(0);
    style.align = TextAlign::Right;
    auto layout = TextRenderer::layout("一二三\n四", style);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->contentSize.width, 3 * kCjk);
    // The box is 78 wide and "四" takes 26, so right alignment starts it at 52.
    EXPECT_EQ(layout->lines.at(1).origin.x, 2 * kCjk);
}

// Adds up the alpha bytes over x0 to x1 and y0 to y1, both ends exclusive, in rows of four-byte
// pixels from the top. A sum of 0 means that the area is wholly blank. The rectangle must lie
// inside the image, since the index is not checked.
int alphaSum(const engine::Image& image, int x0, int y0, int x1, int y1) {
    int sum = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            sum += image.rgba[(static_cast<size_t>(y) * image.width + x) * 4 + 3];
        }
    }
    return sum;
}

TEST(TextRender, GlyphCoverageLandsWhereTheLayoutPutsIt) {
    // "一" then two ideographic spaces, wrapped after two characters: the first cell holds
    // ink, the second and the whole second line are blank.
    auto text = TextRenderer::render("一　　", styleWithWidth(2 * kCjk));
    ASSERT_TRUE(text);
    ASSERT_EQ(text->image.width, 52);
    // Line heights are rounded up one by one before adding: two lines of 30.5 take 62 rows, not
    // 61. That keeps the second line on a whole row, so half the height splits the picture
    // exactly.
    ASSERT_EQ(text->image.height, static_cast<int>(2 * std::ceil(text->contentSize.height / 2)));
    const int lh = text->image.height / 2;
    // The threshold equals ten fully opaque pixels, enough to rule out a stray faint edge.
    EXPECT_GT(alphaSum(text->image, 0, 0, 26, lh), 255 * 10);
    EXPECT_EQ(alphaSum(text->image, 26, 0, 52, lh), 0);
    EXPECT_EQ(alphaSum(text->image, 0, lh, 52, 2 * lh), 0);
    // Glyphs are white; only alpha carries the shape.
    for (size_t i = 0; i < text->image.rgba.size(); i += 4) {
        // Blank pixels must be white as well. ASSERT stops at the first wrong pixel instead of
        // reporting thousands.
        ASSERT_EQ(text->image.rgba[i], 255);
        ASSERT_EQ(text->image.rgba[i + 2], 255);
    }
}

TEST(TextRender, SystemFontRendersWhenNoFileIsGiven) {
    TextStyle style;
    style.fontSize = 26;
    auto text = TextRenderer::render("設定 OK", style);
    ASSERT_TRUE(text);
    // The system's font is not known in advance, so the test asks only for more than two
    // ideographs' width and for some ink, not for exact sizes.
    EXPECT_GT(text->contentSize.width, 2 * kCjk);
    EXPECT_GT(alphaSum(text->image, 0, 0, text->image.width, text->image.height), 0);
}

// Empty text still counts as a success: the result is present and takes its size from the style
// alone, with nothing drawn in it.
TEST(TextRender, EmptyTextIsAnEmptyPictureOfTheFixedSize) {
    TextStyle style = styleWithWidth(100);
    style.dimensions.height = 40;
    auto text = TextRenderer::render("", style);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->contentSize, engine::Size(100, 40));
    EXPECT_EQ(alphaSum(text->image, 0, 0, 100, 40), 0);
}

TEST(TextRender, MissingFontGivesNothingAndOneLogLine) {
    // The capture has to exist before the first render, or that line would be missed.
    testing_support::LogCapture log;
    TextStyle style;
    style.fontFile = "fonts/no-such-font.ttf";
    EXPECT_FALSE(TextRenderer::render("一二", style));
    EXPECT_EQ(log.count("no-such-font.ttf"), 1);

    style.fontFile = "/nonexistent/absolute.ttf";
    EXPECT_FALSE(TextRenderer::render("一二", style));
    EXPECT_EQ(log.count("absolute.ttf"), 1);
    // Two failures, one relative path and one absolute, leave two lines in total, so nothing else
    // was logged on the way.
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(TextRender, DamagedUtf8StillLaysOut) {
    // The length of 4 keeps "a", two bytes that never occur in UTF-8 and only the first byte of
    // "一"; the appended byte is another three-byte lead with nothing after it. The text is
    // therefore broken both in the middle and at its end.
    auto layout = TextRenderer::layout(std::string("a\xff\xfe一", 4) + "\xe4", styleWithWidth(40));
    ASSERT_TRUE(layout);
    EXPECT_FALSE(layout->lines.empty());
}

TEST(FontCache, OpensEachFileAndSizeOnce) {
    auto& cache = engine::FontCache::shared();
    auto* a = cache.find(kFont, 0, 26);
    ASSERT_NE(a, nullptr);
    // Comparing pointers shows that the second request reuses the same entry, while another size
    // of the same file gets its own.
    EXPECT_EQ(cache.find(kFont, 0, 26), a);
    EXPECT_NE(cache.find(kFont, 0, 32), a);
}

}  // namespace
