/*
 * Checks the enciphered atlas container on its own, then the sprite frame cache that reads it. The
 * container tests encode a generated picture, decode it again, then damage the bytes or the key
 * and look at the refusal and its logged reason. The sprite frame tests share a fixture that
 * writes such a container and a frame list into a temporary directory and points the file search
 * there. A cache needs its key before it loads an enciphered atlas, and a successful load puts the
 * texture into TextureCache::shared(), which the fixture empties before and after each test.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/base/FileUtils.h"
#include "engine/base/Plist.h"
#include "engine/image/AtlasContainer.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/image/TextureCache.h"
#include "tests/support/TestSupport.h"

using engine::AtlasKey;
using engine::Image;
using engine::Value;
using engine::ValueMap;

namespace {

const AtlasKey kKey = {{0x1234abcdu, 0x0badf00du, 0xdeadbeefu, 0x00c0ffeeu}};

// Fills the picture row by row from one running index, so a shifted or channel-swapped copy does
// not compare equal. The casts wrap: pixel 40 is (40, 24, 215, 100), because 280 wraps to 24 and
// 40 % 3 is 1. Alpha runs through 0, 100 and 200, so the comparisons also need the colours under
// zero alpha to survive.
Image gradient(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i) {
        image.rgba.insert(image.rgba.end(),
                          {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7),
                           static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i % 3 * 100)});
    }
    return image;
}

Value rect(int x, int y, int w, int h) {
    return Value(ValueMap{{"x", Value(x)}, {"y", Value(y)}, {"w", Value(w)}, {"h", Value(h)}});
}

}  // namespace

TEST(AtlasContainer, RoundTripIsExactAndStable) {
    Image image = gradient(37, 23);
    std::string bytes = engine::encodeAtlasTexture(image, kKey);
    EXPECT_EQ(bytes.substr(0, 4), "SVAT");
    // Enciphered: the compressed pixels do not stand in the file as they are.
    uLongf size = compressBound(static_cast<uLong>(image.rgba.size()));
    std::string stream(size, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(stream.data()), &size, image.rgba.data(),
                        static_cast<uLong>(image.rgba.size()), Z_BEST_COMPRESSION),
              Z_OK);
    // compress2 has put the length it really used into size, and the rest of the compressBound
    // buffer is still zeros. They must go before the lengths are compared.
    stream.resize(size);
    // The file is the header, a four-byte check and the stream, and enciphering adds no length.
    // This also ties the encoder to the compression level used above: a different level could give
    // a stream of another size.
    EXPECT_EQ(bytes.size(), engine::kAtlasHeaderBytes + 4 + stream.size());
    EXPECT_EQ(bytes.find(stream.substr(0, 8)), std::string::npos);
    auto decoded = engine::decodeAtlasTexture(bytes, kKey);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, 37);
    EXPECT_EQ(decoded->height, 23);
    EXPECT_EQ(decoded->rgba, image.rgba);

    // The same picture gives the same file (reproducible asset builds); another nonce gives
    // another file that still reads back.
    EXPECT_EQ(engine::encodeAtlasTexture(image, kKey), bytes);
    std::string other = engine::encodeAtlasTexture(image, kKey, 42);
    EXPECT_NE(other, bytes);
    // The nonce 42 is not passed here. The reader has to take it from the file itself, where it
    // stands in the header from byte 24.
    auto decodedOther = engine::decodeAtlasTexture(other, kKey);
    ASSERT_TRUE(decodedOther.has_value());
    EXPECT_EQ(decodedOther->rgba, image.rgba);

    // From PNG bytes, as the asset generator starts.
    auto fromPng = engine::encodeAtlasTextureFromPicture(*engine::encodePng(image), kKey, "t");
    ASSERT_TRUE(fromPng.has_value());
    EXPECT_EQ(engine::decodeAtlasTexture(*fromPng, kKey)->rgba, image.rgba);
}

TEST(AtlasContainer, WrongKeyDamageAndTruncationAreRefused) {
    Image image = gradient(16, 16);
    const std::string good = engine::encodeAtlasTexture(image, kKey);

    // Copies the good file and turns over the lowest bit of one byte, so every damaged row differs
    // from a readable file by a single bit.
    auto flipped = [&](size_t at) {
        std::string b = good;
        b[at] = static_cast<char>(b[at] ^ 0x01);
        return b;
    };
    std::string hugeClaim = good;
    // Width is stored low byte first from byte 8. Setting byte 9 to 0x40 adds 0x4000, so 16
    // becomes 16400, beyond the 4096 limit.
    hugeClaim[9] = 0x40;  // width 16384 + 16
    std::string padded = good + "x";

    // The reason shows which check stopped the reader. Magic, version, size range and length each
    // have their own message, while changes that leave those plausible reach the key check:
    // flipping byte 8 makes the width 17, which is in range but no longer matches. The length must
    // fit exactly, so one byte too many is reported like one too few, and a header with nothing
    // after it does not count as a container.
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not an atlas texture"},
        {"png", *engine::encodePng(image), "not an atlas texture"},
        {"magic", flipped(0), "not an atlas texture"},
        {"version", flipped(4), "unknown container version"},
        {"claims-16400-wide", hugeClaim, "outside 1..4096"},
        {"header-only", good.substr(0, engine::kAtlasHeaderBytes), "not an atlas texture"},
        {"cut-by-one", good.substr(0, good.size() - 1), "cut short"},
        {"cut-half", good.substr(0, good.size() / 2), "cut short"},
        {"padded", padded, "cut short"},
        {"width-changed", flipped(8), "wrong key or damaged"},
        {"reserved-changed", flipped(20), "wrong key or damaged"},
        {"nonce-changed", flipped(24), "wrong key or damaged"},
        {"check-changed", flipped(engine::kAtlasHeaderBytes), "wrong key or damaged"},
        {"stream-changed", flipped(good.size() / 2 + 20), "wrong key or damaged"},
        {"last-byte-changed", flipped(good.size() - 1), "wrong key or damaged"},
    };
    for (const auto& c : cases) {
        // A new capture for each row keeps the counts apart: a refusal must log exactly one line,
        // and that line must hold the expected reason.
        testing_support::LogCapture log;
        EXPECT_FALSE(engine::decodeAtlasTexture(c.bytes, kKey, c.name).has_value()) << c.name;
        EXPECT_EQ(log.lines().size(), 1u) << c.name;
        EXPECT_EQ(log.count(c.reason), 1)
            << c.name << ": " << (log.lines().empty() ? "" : log.lines()[0]);
    }

    // Any one part of the key wrong is caught.
    for (int part = 0; part < 4; ++part) {
        AtlasKey wrong = kKey;
        // Turns over the top bit of a single part, so a key that is wrong in one bit out of 128
        // must already fail.
        wrong.parts[part] ^= 0x80000000u;
        testing_support::LogCapture log;
        EXPECT_FALSE(engine::decodeAtlasTexture(good, wrong).has_value()) << part;
        EXPECT_EQ(log.count("wrong key or damaged"), 1) << part;
    }
}

class SpriteFrames : public ::testing::Test {
  protected:
    // The list holds two good frames and four bad ones. rare_0.png ends exactly at the edges of
    // the 64 x 32 texture (20 + 44 and 4 + 28) and must be kept, while outside.png reaches 65 and
    // must not. The others have no width, no height entry, or an x given as text. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override {
        engine::FileUtils::setSearchPaths({dir.path()});
        engine::TextureCache::shared().clear();
        testing_support::writeWholeFile(dir.file("base0.pvr.ccz"),
                                        engine::encodeAtlasTexture(gradient(64, 32), kKey));
        ASSERT_TRUE(engine::Plist::writeDictionary(
            dir.file("base0.plist"),
            {{"texture", Value("base0.pvr.ccz")},
             {"frames",
              Value(ValueMap{
                  {"window_x.png", rect(0, 0, 20, 10)},
                  {"rare_0.png", rect(20, 4, 44, 28)},
                  {"outside.png", rect(60, 0, 5, 5)},
                  {"empty.png", rect(0, 0, 0, 4)},
                  {"no-height.png",
                   Value(ValueMap{{"x", Value(0)}, {"y", Value(0)}, {"w", Value(3)}})},
                  {"text.png",
                   Value(ValueMap{
                       {"x", Value("1")}, {"y", Value(0)}, {"w", Value(3)}, {"h", Value(3)}})},
              })}}));
    }
    void TearDown() override {
        engine::TextureCache::shared().clear();
        engine::FileUtils::setSearchPaths({});
    }

    testing_support::TempDir dir;
    engine::SpriteFrameCache frames;
};

TEST_F(SpriteFrames, LoadsFramesOfTheAtlasAndSkipsBadOnes) {
    frames.setAtlasKey(kKey);
    testing_support::LogCapture log;
    ASSERT_TRUE(frames.addFramesFromAtlas("base0.plist", "base0.pvr.ccz"));
    // The four bad frames share one line with a count, and they do not make the load fail.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.count("4 frames without a rectangle"), 1);

    EXPECT_EQ(frames.frameCount(), 2u);
    auto window = frames.find("window_x.png");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->rect, engine::Rect(0, 0, 20, 10));
    EXPECT_EQ(window->contentSize(), engine::Size(20, 10));
    auto rare = frames.find("rare_0.png");
    ASSERT_NE(rare, nullptr);
    EXPECT_EQ(rare->rect, engine::Rect(20, 4, 44, 28));
    EXPECT_EQ(frames.find("outside.png"), nullptr);
    EXPECT_EQ(frames.find("nothing.png"), nullptr);

    // One texture, shared with the texture cache so the renderer finds it by name.
    auto texture = engine::TextureCache::shared().find("base0.pvr.ccz");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(window->texture, texture);
    EXPECT_EQ(rare->texture, texture);
    EXPECT_EQ(texture->pixelsWide(), 64);
    ASSERT_NE(texture->pixels(), nullptr);
    EXPECT_EQ(texture->pixels()->rgba, gradient(64, 32).rgba);

    // The list's own texture entry serves when no name is given.
    engine::SpriteFrameCache again;
    again.setAtlasKey(kKey);
    EXPECT_TRUE(again.addFramesFromAtlas("base0.plist", ""));
    // The second cache has frames of its own but gets the very same texture object, so the name
    // from the list leads to the entry already in the shared cache.
    EXPECT_EQ(again.find("window_x.png")->texture, texture);

    frames.clear();
    EXPECT_EQ(frames.find("window_x.png"), nullptr);
}

TEST_F(SpriteFrames, RefusesWithoutKeyWithWrongKeyAndMissingFiles) {
    testing_support::writeWholeFile(dir.file("broken.plist"), "<plist><dict>");
    ASSERT_TRUE(engine::Plist::writeDictionary(dir.file("noframes.plist"),
                                               {{"texture", Value("base0.pvr.ccz")}}));
    ASSERT_TRUE(engine::Plist::writeDictionary(
        dir.file("lost.plist"), {{"frames", Value(ValueMap{{"a.png", rect(0, 0, 1, 1)}})}}));
    // Each row breaks one condition of a load and leaves the others in order, so the reason can
    // come from that condition alone. The key of the first row is not used, because setKey is
    // false. The last row passes the frame list itself as the texture, a file that exists but has
    // no container magic.
    struct Case {
        const char* name;
        bool setKey;
        AtlasKey key;
        const char* list;
        const char* texture;
        const char* reason;
    } cases[] = {
        {"no key", false, kKey, "base0.plist", "base0.pvr.ccz", "no atlas key"},
        {"wrong key", true, {{1, 2, 3, 4}}, "base0.plist", "base0.pvr.ccz", "wrong key"},
        {"no list", true, kKey, "none.plist", "base0.pvr.ccz", "frame list not found"},
        {"broken list", true, kKey, "broken.plist", "base0.pvr.ccz", "broken.plist"},
        {"no frames", true, kKey, "noframes.plist", "base0.pvr.ccz", "no \"frames\""},
        {"no texture", true, kKey, "base0.plist", "none.pvr.ccz", "none.pvr.ccz not found"},
        {"unnamed texture", true, kKey, "lost.plist", "", "no texture named"},
        {"texture not a container", true, kKey, "base0.plist", "base0.plist",
         "not an atlas texture"},
    };
    for (const auto& c : cases) {
        engine::SpriteFrameCache cache;
        if (c.setKey) {
            cache.setAtlasKey(c.key);
        }
        EXPECT_EQ(cache.hasAtlasKey(), c.setKey);
        testing_support::LogCapture log;
        EXPECT_FALSE(cache.addFramesFromAtlas(c.list, c.texture)) << c.name;
        // A refused load must leave no frames behind, even where the list itself was readable.
        EXPECT_EQ(cache.frameCount(), 0u) << c.name;
        EXPECT_EQ(log.lines().size(), 1u) << c.name;
        EXPECT_EQ(log.count(c.reason), 1)
            << c.name << ": " << (log.lines().empty() ? "" : log.lines()[0]);
    }
    // Five of the rows name the real texture and still fail. None of them may leave it in the
    // shared cache, where a later lookup by name would find it.
    EXPECT_EQ(engine::TextureCache::shared().find("base0.pvr.ccz"), nullptr);
}
