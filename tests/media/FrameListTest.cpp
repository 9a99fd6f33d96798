// Frame lists as texture packers write them. The cases follow the public descriptions of the
// format (the packer's own documentation of format 3, the widely quoted field descriptions of
// formats 1 and 2 and their sample entries), not any reader's code.

#include "engine/image/FrameList.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/FileUtils.h"
#include "engine/base/Plist.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/image/TextureCache.h"
#include "tests/support/TestSupport.h"

using engine::FrameList;
using engine::Rect;
using engine::Size;
using engine::Value;
using engine::ValueArray;
using engine::ValueMap;
using engine::Vec2;

namespace {

// A list of one frame "f.png" with the entry's keys, under metadata of that format (-1: no
// metadata at all).
Value listOf(ValueMap entry, int format) {
    // The entry is moved into the frame map, and the root starts without metadata so that a format
    // of -1 leaves the reader with nothing but the keys to go by.
    ValueMap root{{"frames", Value(ValueMap{{"f.png", Value(std::move(entry))}})}};
    if (format >= 0) {
        root["metadata"] = Value(ValueMap{{"format", Value(format)},
                                          {"textureFileName", Value("sheet.png")},
                                          {"size", Value("{1024,1024}")}});
    }
    return Value(std::move(root));
}

Value text(const char* s) {
    return Value(s);
}

}  // namespace

TEST(FrameList, ReadsEachFormatOfTheTexturePackerList) {
    // Each row is one entry in the spelling of its format, with the values every format must come
    // down to: the rectangle in the texture, whether it is turned, the untrimmed size, and where
    // the trimmed part sits in it. The tests below the table are the same for all rows, so a new
    // spelling needs a new row and no new code.
    struct Case {
        const char* name;
        int format;
        ValueMap entry;
        // For a turned frame the width and height are swapped against the list. The entry
        // {{473,2},{55,31}} describes the upright picture, and the texture holds it 31 wide and 55
        // high from the same corner.
        Rect rect;  // as stored
        bool rotated;
        // Stays upright even when the frame is turned. Without a source size it is the size of the
        // frame itself, and a negative size counts by its amount, so -12 gives 12.
        Size original;
        // The top left corner of the trimmed part, measured downwards. Offsets in the lists run
        // from centre to centre with y upwards, so x is (original width - width) / 2 + offset x,
        // and y is (original height - height) / 2 - offset y. In the format 3 row that is 2.5 +
        // 0.5 = 3 and 37.5 + 37.5 = 75. Without an offset the corner of sourceColorRect serves,
        // and without either the part is centred.
        Vec2 trim;
    } cases[] = {
        {"untrimmed",
         2,
         {{"frame", text("{{2,3},{10,8}}")},
          {"offset", text("{0,0}")},
          {"rotated", Value(false)},
          {"sourceColorRect", text("{{0,0},{10,8}}")},
          {"sourceSize", text("{10,8}")}},
         {2, 3, 10, 8},
         false,
         {10, 8},
         {0, 0}},
        // The sample entry of the field descriptions: 32 x 32 trimmed to 28 x 26 at (4, 5).
        {"trimmed",
         2,
         {{"frame", text("{{2,64},{28,26}}")},
          {"offset", text("{2,-2}")},
          {"rotated", Value(false)},
          {"sourceColorRect", text("{{4,5},{28,26}}")},
          {"sourceSize", text("{32,32}")}},
         {2, 64, 28, 26},
         false,
         {32, 32},
         {4, 5}},
        // Sizes are the upright picture's; the texture holds it 31 wide and 30 high.
        {"rotated",
         2,
         {{"frame", text("{{10,0},{30,31}}")},
          {"offset", text("{0,0}")},
          {"rotated", Value(true)},
          {"sourceSize", text("{30,31}")}},
         {10, 0, 31, 30},
         true,
         {30, 31},
         {0, 0}},
        {"rotated and trimmed",
         2,
         {{"frame", text("{{473,2},{55,31}}")},
          {"offset", text("{-1,0}")},
          {"rotated", Value(true)},
          {"sourceColorRect", text("{{2,0},{55,31}}")},
          {"sourceSize", text("{61,31}")}},
         {473, 2, 31, 55},
         true,
         {61, 31},
         {2, 0}},
        // The packer documentation's example: half-point offsets, spaces after commas.
        {"format 3",
         3,
         {{"aliases", Value(ValueArray{})},
          {"spriteOffset", text("{0.5,-37.5}")},
          {"spriteSize", text("{251,181}")},
          {"spriteSourceSize", text("{256,256}")},
          {"textureRect", text("{{252, 1},{251, 181}}")},
          {"textureRotated", Value(false)}},
         {252, 1, 251, 181},
         false,
         {256, 256},
         {3, 75}},
        {"format 3 rotated and trimmed",
         3,
         {{"spriteOffset", text("{1,-1}")},
          {"spriteSize", text("{20,40}")},
          {"spriteSourceSize", text("{24,48}")},
          {"textureRect", text("{{0,0},{20,40}}")},
          {"textureRotated", Value(true)}},
         {0, 0, 40, 20},
         true,
         {24, 48},
         {3, 5}},
        {"format 1",
         1,
         {{"frame", text("{{0,0},{8,8}}")},
          {"offset", text("{1,1}")},
          {"sourceSize", text("{12,12}")}},
         {0, 0, 8, 8},
         false,
         {12, 12},
         {3, 1}},
        // Numbers instead of texts; some writers give the untrimmed size negative.
        {"format 0",
         0,
         {{"x", Value(5)},
          {"y", Value(6)},
          {"width", Value(7)},
          {"height", Value(8)},
          {"offsetX", Value(-1.0)},
          {"offsetY", Value(2.0)},
          {"originalWidth", Value(11)},
          {"originalHeight", Value(-12)}},
         {5, 6, 7, 8},
         false,
         {11, 12},
         {1, 0}},
        {"no metadata: the keys tell",
         -1,
         {{"frame", text("{{1,1},{4,4}}")}, {"rotated", Value(true)}},
         {1, 1, 4, 4},
         true,
         {4, 4},
         {0, 0}},
        {"no offset: the colour rectangle places it",
         2,
         {{"frame", text("{{0,0},{4,4}}")},
          {"sourceColorRect", text("{{5,1},{4,4}}")},
          {"sourceSize", text("{10,6}")}},
         {0, 0, 4, 4},
         false,
         {10, 6},
         {5, 1}},
        {"neither: centred",
         2,
         {{"frame", text("{{0,0},{4,4}}")}, {"sourceSize", text("{10,6}")}},
         {0, 0, 4, 4},
         false,
         {10, 6},
         {3, 1}},
        {"our own list",
         -1,
         {{"x", Value(3)}, {"y", Value(4)}, {"w", Value(5)}, {"h", Value(6)}},
         {3, 4, 5, 6},
         false,
         {5, 6},
         {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto list = engine::parseFrameList(listOf(c.entry, c.format), error);
        // Stops the test with the parser's own message, because everything after it reads through
        // list.
        ASSERT_TRUE(list) << error;
        ASSERT_EQ(list->frames.size(), 1u);
        // These are all sound entries, so one that was dropped or quietly corrected is a failure
        // even if the values below happen to agree.
        EXPECT_EQ(list->skipped + list->mended, 0);
        const auto& f = list->frames[0];
        EXPECT_EQ(f.rect, c.rect);
        EXPECT_EQ(f.rotated, c.rotated);
        EXPECT_EQ(f.originalSize, c.original);
        EXPECT_EQ(f.trimOrigin, c.trim);
        // Rows with -1 carry no metadata, so they have no stated format, texture name or texture
        // size to compare.
        if (c.format >= 0) {
            EXPECT_EQ(list->format, c.format);
            EXPECT_EQ(list->texture, "sheet.png");
            EXPECT_EQ(list->textureSize, Size(1024, 1024));
        }
    }
}

TEST(FrameList, BadEntriesAreSkippedOrMendedAndBadListsRefused) {
    // A bad entry ends in one of two ways. Without a usable rectangle of whole, non-negative and
    // reasonably sized numbers the frame is skipped. With a good rectangle but an impossible trim
    // it is kept and the trim is mended.
    struct Case {
        const char* name;
        ValueMap entry;
        bool skipped;
        Size original;  // when kept
        // Mended values are the nearest that fit. A source size of {2,6} around a 4 x 4 frame
        // grows to 4 x 6, which centres the frame at (0, 1). An offset of {100,-100} in a 10 x 6
        // picture would put the corner at (103, 101), and it is held back to (6, 2), the furthest
        // place where 4 x 4 still fits.
        Vec2 trim;
    } cases[] = {
        {"no rectangle", {{"offset", text("{0,0}")}}, true, {}, {}},
        {"half a pixel", {{"frame", text("{{1.5,0},{4,4}}")}}, true, {}, {}},
        {"empty", {{"frame", text("{{0,0},{0,4}}")}}, true, {}, {}},
        {"negative", {{"frame", text("{{-1,0},{4,4}}")}}, true, {}, {}},
        {"huge", {{"frame", text("{{0,0},{1e9,4}}")}}, true, {}, {}},
        {"not a number", {{"frame", text("{{nan,0},{4,4}}")}}, true, {}, {}},
        {"words", {{"frame", text("a frame")}}, true, {}, {}},
        {"trailing text", {{"frame", text("{{0,0},{4,4}} and more")}}, true, {}, {}},
        {"a number", {{"frame", Value(4)}}, true, {}, {}},
        {"untrimmed smaller than trimmed",
         {{"frame", text("{{0,0},{4,4}}")}, {"sourceSize", text("{2,6}")}},
         false,
         {4, 6},
         {0, 1}},
        {"offset beyond the picture",
         {{"frame", text("{{0,0},{4,4}}")},
          {"offset", text("{100,-100}")},
          {"sourceSize", text("{10,6}")}},
         false,
         {10, 6},
         {6, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto list = engine::parseFrameList(listOf(c.entry, 2), error);
        // One bad entry does not refuse the list. Even when its single frame is skipped, the list
        // comes back, with the loss shown in its count.
        ASSERT_TRUE(list) << error;
        // Exactly one of the two counters goes up for each row, so a skipped frame is not also
        // counted as mended.
        EXPECT_EQ(list->skipped, c.skipped ? 1 : 0);
        EXPECT_EQ(list->mended, c.skipped ? 0 : 1);
        if (!c.skipped) {
            ASSERT_EQ(list->frames.size(), 1u);
            EXPECT_EQ(list->frames[0].originalSize, c.original);
            EXPECT_EQ(list->frames[0].trimOrigin, c.trim);
        }
    }

    // Faults of the list as a whole, where the parser returns nothing and gives its reason in
    // error. The format 4 row also has an empty entry, yet the format is what gets named, so an
    // unknown format is refused rather than read as if it were a known one.
    struct Refused {
        const char* name;
        Value root;
        const char* reason;
    } refused[] = {
        {"format 4", listOf({}, 4), "unknown frame list format 4"},
        {"format as words",
         Value(ValueMap{{"frames", Value(ValueMap{})},
                        {"metadata", Value(ValueMap{{"format", text("two")}})}}),
         "unknown frame list format two"},
        {"no frames", Value(ValueMap{{"metadata", Value(ValueMap{})}}), "no \"frames\""},
        {"an array", Value(ValueArray{}), "not a dictionary"},
    };
    for (const auto& r : refused) {
        std::string error;
        EXPECT_FALSE(engine::parseFrameList(r.root, error)) << r.name;
        EXPECT_NE(error.find(r.reason), std::string::npos) << r.name << ": " << error;
    }
}

namespace {

// A 4 x 2 picture: the top row opaque red and green, the bottom row half-transparent blue and
// white with premultiplied colours.
engine::Image sheet() {
    // Each row is 16 bytes, so the blue pixel starts at byte 16 and the white one at byte 20. Both
    // have alpha 128 with colours already scaled down to 128. The two right-hand columns are fully
    // transparent.
    return {4, 2, {255, 0, 0,   255, 0,   255, 0,   255, 0, 0, 0, 0, 0, 0, 0, 0,
                   0,   0, 128, 128, 128, 128, 128, 128, 0, 0, 0, 0, 0, 0, 0, 0}};
}

}  // namespace

TEST(FrameList, CacheTakesAPngTextureNextToTheListAliasesAndOneLineForAllFaults) {
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir.file("ui"));
    engine::FileUtils::setSearchPaths({dir.path()});
    engine::TextureCache::shared().clear();
    ASSERT_TRUE(engine::writePng(dir.file("ui/sheet.png"), sheet()));
    // The metadata claims 8 x 8 although the picture is 4 x 2. beyond.png ends at x = 5, which
    // would fit the claim but not the picture, so the test shows that frames are measured against
    // the real texture. squeezed.png states a source size of 0 x 0 around a 1 x 1 frame and has to
    // be mended.
    ASSERT_TRUE(engine::Plist::writeDictionary(
        dir.file("ui/sheet.plist"),
        {{"frames",
          Value(ValueMap{
              {"red.png", Value(ValueMap{{"textureRect", text("{{0,0},{1,1}}")},
                                         {"aliases", Value(ValueArray{text("rouge.png"),
                                                                      text("blue.png")})}})},
              {"blue.png", Value(ValueMap{{"textureRect", text("{{0,1},{1,1}}")}})},
              {"beyond.png", Value(ValueMap{{"textureRect", text("{{3,0},{2,1}}")}})},
              {"turned-beyond.png", Value(ValueMap{{"textureRect", text("{{0,0},{2,1}}")},
                                                   {"textureRotated", Value(true)},
                                                   {"spriteSourceSize", text("{2,1}")}})},
              {"squeezed.png", Value(ValueMap{{"textureRect", text("{{1,0},{1,1}}")},
                                              {"spriteSourceSize", text("{0,0}")}})},
          })},
         {"metadata", Value(ValueMap{{"format", Value(3)},
                                     {"textureFileName", text("sheet.png")},
                                     {"premultiplyAlpha", Value(true)},
                                     {"size", text("{8,8}")}})}}));

    engine::SpriteFrameCache frames;  // no key: a PNG texture needs none
    testing_support::LogCapture log;
    // No texture name is given, so the cache takes textureFileName from the list and looks for it
    // in the list's own folder.
    ASSERT_TRUE(frames.addFramesFromAtlas("ui/sheet.plist", ""));
    // Three different faults are in the list, a frame outside the texture, a trim that does not
    // fit and a wrong texture size, and together they make one line.
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string line = log.lines()[0];
    EXPECT_NE(line.find("1 frames without a rectangle inside the texture skipped"),
              std::string::npos)
        << line;  // the rotated one is 1 wide and 2 high as stored: it fits
    EXPECT_NE(line.find("1 frames whose trim did not fit their picture mended"), std::string::npos)
        << line;
    EXPECT_NE(line.find("states a 8x8 texture"), std::string::npos) << line;

    // The texture is kept under the name with its folder, although the list says just sheet.png.
    auto texture = engine::TextureCache::shared().find("ui/sheet.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(frames.find("red.png")->texture, texture);
    // An alias leads to the same frame object, not to a copy of it.
    EXPECT_EQ(frames.find("rouge.png"), frames.find("red.png"));
    EXPECT_NE(frames.find("blue.png"), frames.find("red.png")) << "an alias may not take a name";
    EXPECT_EQ(frames.find("beyond.png"), nullptr);
    EXPECT_EQ(frames.find("turned-beyond.png")->rect, Rect(0, 0, 1, 2));
    EXPECT_EQ(frames.find("squeezed.png")->contentSize(), Size(1, 1));
    // Premultiplied colours come back straight: half-transparent blue and white.
    const auto& px = texture->pixels()->rgba;
    // Straight colour is the stored colour times 255 over alpha, so the blue 128 at alpha 128
    // becomes 255 while the alpha itself stays 128.
    EXPECT_EQ((std::vector<int>{px[16], px[17], px[18], px[19]}),
              (std::vector<int>{0, 0, 255, 128}));
    EXPECT_EQ((std::vector<int>{px[20], px[21], px[22]}), (std::vector<int>{255, 255, 255}));
    // This test has no fixture to clean up after it, so it empties the shared cache and the search
    // paths itself.
    engine::TextureCache::shared().clear();
    engine::FileUtils::setSearchPaths({});
}
