#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "engine/base/FileUtils.h"
#include "engine/image/Image.h"
#include "engine/image/TextureCache.h"
#include "tests/support/TestSupport.h"

using engine::Image;

namespace {

// A small picture whose pixels all differ, with partial and zero alpha over real colours:
// a decoder that premultiplies or drops colour under transparency is caught.
Image patterned(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.rgba.push_back(static_cast<uint8_t>(x * 37 + 11));
            image.rgba.push_back(static_cast<uint8_t>(y * 53 + 7));
            image.rgba.push_back(static_cast<uint8_t>((x + y) * 19));
            image.rgba.push_back(static_cast<uint8_t>((x * 3 + y) % 4 * 85));  // 0, 85, 170, 255
        }
    }
    return image;
}

Image solid(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    Image image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i) {
        image.rgba.insert(image.rgba.end(), {r, g, b, 255});
    }
    return image;
}

// JPEG bytes through SDL_image's writer, so the decoder is checked against another encoder.
std::string jpegBytes(const Image& image, const std::string& path) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(image.rgba.data()), image.width, image.height, 32, image.width * 4,
        SDL_PIXELFORMAT_RGBA32);
    EXPECT_NE(surface, nullptr);
    EXPECT_EQ(IMG_SaveJPG(surface, path.c_str(), 95), 0) << IMG_GetError();
    SDL_FreeSurface(surface);
    return testing_support::readWholeFile(path);
}

void putBigEndian(std::string& bytes, size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * (width - 1 - i))) & 0xff);
    }
}

// Offset of the height field of the first baseline frame header.
size_t jpegFrameSizeOffset(const std::string& bytes) {
    for (size_t i = 2; i + 1 < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) == 0xff &&
            static_cast<unsigned char>(bytes[i + 1]) == 0xc0) {
            return i + 5;
        }
    }
    return 0;
}

}  // namespace

TEST(Image, PngRoundTripKeepsStraightAlphaExactly) {
    testing_support::TempDir dir;
    Image original = patterned(7, 5);
    auto png = engine::encodePng(original);
    ASSERT_TRUE(png.has_value());
    auto decoded = engine::decodeImage(*png, "memory");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, 7);
    EXPECT_EQ(decoded->height, 5);
    EXPECT_EQ(decoded->rgba, original.rgba);
    EXPECT_FALSE(decoded->opaque);

    // Through a file and an asset name.
    engine::FileUtils::setSearchPaths({dir.path()});
    ASSERT_TRUE(engine::writePng(dir.file("shot.png"), original));
    auto loaded = engine::loadImageFile("shot.png");
    engine::FileUtils::setSearchPaths({});
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->rgba, original.rgba);
}

TEST(Image, JpegDecodesToOpaqueRgba) {
    testing_support::TempDir dir;
    Image original = solid(16, 8, 200, 40, 90);
    std::string bytes = jpegBytes(original, dir.file("a.jpg"));
    auto header = engine::peekImageHeader(bytes);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->kind, engine::ImageHeader::Kind::Jpeg);
    EXPECT_EQ(header->width, 16);
    EXPECT_EQ(header->height, 8);

    auto decoded = engine::decodeImage(bytes, "a.jpg");
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->width, 16);
    ASSERT_EQ(decoded->height, 8);
    ASSERT_EQ(decoded->rgba.size(), 16u * 8 * 4);
    EXPECT_TRUE(decoded->opaque);
    const uint8_t want[4] = {200, 40, 90, 255};
    for (size_t i = 0; i < decoded->rgba.size(); ++i) {
        EXPECT_NEAR(decoded->rgba[i], want[i % 4], 4) << "byte " << i;
    }
}

// Opaque pictures are drawn without blending, so a picture known as opaque must be one.
TEST(Image, KnowsWhenAPngIsOpaque) {
    testing_support::TempDir dir;
    Image full = solid(5, 3, 10, 20, 30);
    Image almost = full;
    almost.rgba[4 * 7 + 3] = 254;
    // Without an alpha channel at all, as SDL_image writes a 24-bit surface.
    SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, 5, 3, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(rgb, nullptr);
    SDL_FillRect(rgb, nullptr, SDL_MapRGB(rgb->format, 1, 2, 3));
    ASSERT_EQ(IMG_SavePNG(rgb, dir.file("rgb.png").c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(rgb);
    const struct {
        const char* name;
        std::string bytes;
        bool opaque;
    } cases[] = {
        {"alpha all 255", *engine::encodePng(full), true},
        {"one alpha 254", *engine::encodePng(almost), false},
        {"no alpha channel", testing_support::readWholeFile(dir.file("rgb.png")), true},
    };
    for (const auto& c : cases) {
        auto decoded = engine::decodeImage(c.bytes, c.name);
        ASSERT_TRUE(decoded.has_value()) << c.name;
        EXPECT_EQ(decoded->opaque, c.opaque) << c.name;
    }
}

TEST(Image, RefusesBadOrOversizedPicturesWithOneLine) {
    testing_support::TempDir dir;
    std::string png = *engine::encodePng(patterned(4, 4));
    std::string jpeg = jpegBytes(solid(8, 8, 1, 2, 3), dir.file("b.jpg"));
    size_t sof = jpegFrameSizeOffset(jpeg);
    ASSERT_GT(sof, 0u);

    std::string pngHuge = png;
    putBigEndian(pngHuge, 16, 5000, 4);
    std::string pngNegative = png;
    putBigEndian(pngNegative, 20, 0x80000000u, 4);
    std::string pngZero = png;
    putBigEndian(pngZero, 16, 0, 4);
    std::string jpegHuge = jpeg;
    putBigEndian(jpegHuge, sof + 2, 4097, 2);  // width
    std::string pngCut = png.substr(0, png.size() / 2);
    std::string pngBroken = png;
    for (size_t i = 40; i < pngBroken.size() - 12; ++i) {
        pngBroken[i] = static_cast<char>(pngBroken[i] ^ 0x5a);
    }
    Image wide;
    wide.width = engine::kMaxImageSide + 1;
    wide.height = 1;
    wide.rgba.assign(static_cast<size_t>(wide.width) * 4, 255);
    std::string pngReallyWide = *engine::encodePng(wide);

    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not a PNG or JPEG"},
        {"text", "<html>not found</html>", "not a PNG or JPEG"},
        {"gif", "GIF89a\x01\x00\x01\x00\x00\x00\x00", "not a PNG or JPEG"},
        {"png-claims-5000", pngHuge, "outside 1..4096"},
        {"png-claims-negative", pngNegative, "outside 1..4096"},
        {"png-claims-zero", pngZero, "outside 1..4096"},
        {"jpeg-claims-4097", jpegHuge, "outside 1..4096"},
        {"png-4097-wide", pngReallyWide, "outside 1..4096"},
        {"png-cut", pngCut, "cannot be decoded"},
        {"png-scrambled", pngBroken, "cannot be decoded"},
        {"jpeg-header-only", jpeg.substr(0, 4), "not a PNG or JPEG"},
    };
    for (const auto& c : cases) {
        testing_support::LogCapture log;
        EXPECT_FALSE(engine::decodeImage(c.bytes, c.name).has_value()) << c.name;
        EXPECT_EQ(log.lines().size(), 1u) << c.name;
        EXPECT_EQ(log.count(c.name), 1) << c.name;
        EXPECT_EQ(log.count(c.reason), 1)
            << c.name << ": " << (log.lines().empty() ? "" : log.lines()[0]);
    }
}

TEST(TextureCache, LoadsOnceAndMissingFilesGiveNothing) {
    testing_support::TempDir dir;
    engine::FileUtils::setSearchPaths({dir.path()});
    auto& cache = engine::TextureCache::shared();
    cache.clear();
    ASSERT_TRUE(engine::writePng(dir.file("bg.png"), patterned(3, 2)));
    testing_support::writeWholeFile(dir.file("junk.png"), "not a picture");

    auto first = cache.load("bg.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pixelsWide(), 3);
    EXPECT_EQ(first->pixelsHigh(), 2);
    EXPECT_EQ(first->contentSize(), engine::Size(3, 2));
    ASSERT_NE(first->pixels(), nullptr);
    // Later loads come from memory, even once the file is gone.
    std::remove(dir.file("bg.png").c_str());
    EXPECT_EQ(cache.load("bg.png"), first);
    EXPECT_EQ(cache.find("bg.png"), first);

    testing_support::LogCapture log;
    EXPECT_EQ(cache.load("missing.png"), nullptr);
    EXPECT_EQ(cache.load("junk.png"), nullptr);
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.count("missing.png"), 1);
    EXPECT_EQ(log.count("junk.png"), 1);
    EXPECT_EQ(cache.find("missing.png"), nullptr);

    // A picture that appears later (a finished download) loads then.
    ASSERT_TRUE(engine::writePng(dir.file("missing.png"), patterned(1, 1)));
    EXPECT_NE(cache.load("missing.png"), nullptr);

    cache.remove("bg.png");
    EXPECT_EQ(cache.find("bg.png"), nullptr);
    cache.clear();
    engine::FileUtils::setSearchPaths({});
}

// The shared texture cache emptied, its budget put back after the test whatever happens.
class TextureCacheBudget : public ::testing::Test {
  protected:
    void SetUp() override { cache.clear(); }
    void TearDown() override {
        cache.setUnusedBudget(saved_);
        cache.clear();
    }

    engine::TextureCache& cache = engine::TextureCache::shared();

  private:
    const size_t saved_ = engine::TextureCache::shared().unusedBudget();
};

// Pictures nobody holds stay within the byte budget, the least recently asked for going
// first; a held picture never goes, whatever the budget.
TEST_F(TextureCacheBudget, KeepsUnusedPicturesWithinItsBudgetLeastRecentlyUsedOut) {
    // 10 x 10 opaque: 300 bytes each; translucent: 400.
    Image opaque = solid(10, 10, 1, 2, 3);
    opaque.opaque = true;
    for (const char* name : {"a", "b", "c"}) {
        cache.add(name, opaque);
    }
    Image translucent = patterned(10, 10);
    auto held = cache.add("held", translucent);
    EXPECT_EQ(engine::TextureCache::bytesOf(*held), 400u);
    EXPECT_EQ(cache.unusedBytes(), 900u);  // the held one is in use
    cache.find("a");                       // now the most recently asked for

    cache.setUnusedBudget(600);
    EXPECT_EQ(cache.removeUnused(), 1u);
    EXPECT_EQ(cache.find("b"), nullptr);
    EXPECT_NE(cache.find("c"), nullptr);
    EXPECT_NE(cache.find("a"), nullptr);  // asked for last: "c" is the oldest now

    cache.setUnusedBudget(0);
    EXPECT_EQ(cache.removeUnused(), 2u);
    EXPECT_EQ(cache.find("held"), held);
}

// A kept picture on one of the renderer's shared pages costs only the CPU copy it still has:
// the page is there anyway. Costing nothing, it is not let go for the budget.
TEST_F(TextureCacheBudget, PicturesOnASharedPageCostOnlyTheirCpuCopy) {
    auto onPage = cache.add("on_page", patterned(10, 10));
    onPage->onSharedPage = true;
    EXPECT_EQ(engine::TextureCache::keepingCost(*onPage), 400u);  // its CPU copy
    onPage->releasePixels();
    EXPECT_EQ(engine::TextureCache::keepingCost(*onPage), 0u);
    onPage.reset();
    cache.add("alone", patterned(10, 10));
    EXPECT_EQ(cache.unusedBytes(), 400u);
    cache.setUnusedBudget(0);
    EXPECT_EQ(cache.removeUnused(), 1u);
    EXPECT_EQ(cache.find("alone"), nullptr);
    EXPECT_NE(cache.find("on_page"), nullptr);
}

// Among pictures that came back, those that came back more often stay longer: a menu opened
// again and again outlives a screen seen twice, however recently that was. Coming back means
// after a scene change left the picture to the cache: one a screen asks for again and again
// while it is up (an opening's cuts) has not come back at all.
TEST_F(TextureCacheBudget, PicturesThatComeBackMoreOftenOutliveTheOthers) {
    const Image picture = patterned(10, 10);  // 400 bytes each
    cache.add("menu", picture);
    cache.add("screen", picture);
    for (int i = 0; i < 3; ++i) {
        cache.removeUnused();  // a scene change, within the budget
        cache.find("menu");
    }
    cache.removeUnused();
    cache.find("screen");
    cache.add("cut", picture);
    for (int i = 0; i < 5; ++i) {
        cache.find("cut");  // asked for last, again and again, by the same screen
    }
    EXPECT_EQ(cache.returns("menu"), 3u);
    EXPECT_EQ(cache.returns("screen"), 1u);
    EXPECT_EQ(cache.returns("cut"), 0u);
    cache.removeUnused();  // all three kept over a scene change
    cache.setUnusedBudget(400);
    EXPECT_EQ(cache.removeUnused(), 2u);
    EXPECT_EQ(cache.unusedInLettingGoOrder(), std::vector<std::string>{"menu"});
}

// The screen just left is the likeliest to come back next (a setting closed, back to the main
// screen): its pictures go after those kept over earlier scene changes, even ones that came
// back. Among the others, the one shown longest ago goes first: a picture shown until the
// last scene change is more recent than one asked for after it but left at an earlier one.
TEST_F(TextureCacheBudget, TheScreenJustLeftGoesLastTheOthersByWhenLastShown) {
    const Image picture = patterned(10, 10);  // 400 bytes each
    auto shownLong = cache.add("long", picture);
    cache.add("brief", picture);
    cache.removeUnused();  // "brief" was left here
    shownLong.reset();
    cache.removeUnused();  // and "long" here
    EXPECT_EQ(cache.unusedInLettingGoOrder(), (std::vector<std::string>{"brief", "long"}));

    for (int i = 0; i < 2; ++i) {
        cache.find("long");  // comes back twice
        cache.removeUnused();
    }
    auto setting = cache.add("setting", picture);
    setting.reset();  // its screen is left
    cache.setUnusedBudget(400);
    EXPECT_EQ(cache.removeUnused(), 2u);
    EXPECT_EQ(cache.returns("long"), 0u);  // gone, though it came back
    EXPECT_NE(cache.find("setting"), nullptr);
}

// The stills of a screen seen once go as soon as nobody holds them, whatever the budget and
// before the others; one still shown stays, and goes once let go in its turn.
TEST_F(TextureCacheBudget, StillsOfAScreenSeenOnceGoFirstWhateverTheBudget) {
    const Image picture = patterned(10, 10);
    cache.add("opening/page", picture);
    auto shown = cache.add("opening/strip", picture);
    cache.add("openings/other", picture);  // another folder that only starts alike
    cache.add("menu", picture);
    cache.letGoWhenUnused("opening/");
    cache.add("opening/later", picture);  // read after the screen went: not its still
    EXPECT_EQ(cache.unusedInLettingGoOrder().front(), "opening/page");
    EXPECT_EQ(cache.removeUnused(), 1u);
    EXPECT_EQ(cache.find("opening/page"), nullptr);
    for (const char* kept : {"opening/strip", "openings/other", "menu", "opening/later"}) {
        EXPECT_NE(cache.find(kept), nullptr) << kept;
    }
    shown.reset();
    EXPECT_EQ(cache.removeUnused(), 1u);
    EXPECT_EQ(cache.find("opening/strip"), nullptr);
}

// A picture taken back from the kept ones (a screen the player returns to) outlives pictures
// shown once, however recently those were asked for; so does one read again after a drop.
TEST_F(TextureCacheBudget, PicturesThatComeBackOutliveThoseShownOnce) {
    testing_support::TempDir dir;
    ASSERT_TRUE(engine::writePng(dir.file("menu.png"), patterned(10, 10)));
    engine::FileUtils::setSearchPaths({dir.path()});
    const Image picture = patterned(10, 10);  // 400 bytes each
    cache.setUnusedBudget(0);
    ASSERT_NE(cache.load("menu.png"), nullptr);
    cache.add("text", picture);  // a text's picture
    cache.removeUnused();
    ASSERT_NE(cache.load("menu.png"), nullptr);  // read again after its drop
    cache.add("text", picture);                  // made again after its drop

    cache.setUnusedBudget(size_t{1} << 20);
    cache.add("returns", picture);              // a screen shows it and goes
    cache.removeUnused();                       // to the next scene
    EXPECT_NE(cache.find("returns"), nullptr);  // the screen comes back
    cache.add("once", picture);                 // shown once, after both
    cache.removeUnused();                       // all kept over a scene change
    cache.setUnusedBudget(1200);
    EXPECT_EQ(cache.removeUnused(), 1u);
    EXPECT_EQ(cache.find("once"), nullptr);
    EXPECT_NE(cache.find("returns"), nullptr);
    EXPECT_NE(cache.find("menu.png"), nullptr);
    EXPECT_NE(cache.find("text"), nullptr);
    engine::FileUtils::setSearchPaths({});
}
