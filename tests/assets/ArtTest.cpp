// The placeholder art as a player meets it: no file names in the played pack, animation
// frames that move rather than flicker, a rare visitor that faces the way it walks.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/image/Image.h"
#include "tests/assets/AssetsFixture.h"
#include "tools/assetpack/Canvas.h"
#include "tools/assetpack/PictureArt.h"

namespace {

using assetpack::ManifestEntry;
using assetpack::PictureArt;
using assets_test::manifest;

// Draws pictures afresh from their manifest entries, so the tests judge generated pixels. text
// must stay declared before art: members are initialised in declaration order, and art is
// constructed from text.
class PlaceholderArt : public ::testing::Test {
  protected:
    // A missing path records a failure and yields an empty entry, so no null pointer is followed.
    // EXPECT is used because ASSERT can only return from void functions.
    const ManifestEntry& entry(const std::string& path) {
        const ManifestEntry* found = manifest().find(path);
        EXPECT_NE(found, nullptr) << path;
        return found ? *found : fallback_;
    }
    static uint32_t rgbaAt(const engine::Image& image, int x, int y) {
        // Four bytes per pixel, row after row without padding: in a picture 10 wide, pixel (3, 2)
        // starts at (2 * 10 + 3) * 4 = 92.
        const size_t i = (static_cast<size_t>(y) * image.width + x) * 4;
        // Red ends up in the top byte and alpha in the lowest, which is why callers mask with
        // 0xff. The cast on red matters: shifted by 24 as an int, a value above 127 would reach
        // the sign bit.
        return static_cast<uint32_t>(image.rgba[i]) << 24 | image.rgba[i + 1] << 16 |
               image.rgba[i + 2] << 8 | image.rgba[i + 3];
    }
    // The colour most pixels of the picture have, transparent ones aside.
    static uint32_t mainColour(const engine::Image& image) {
        std::map<uint32_t, int> counts;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const uint32_t c = rgbaAt(image, x, y);
                // Only fully opaque pixels vote, so half-transparent edges do not add blended
                // colours to the count.
                if ((c & 0xff) == 0xff) {
                    ++counts[c];
                }
            }
        }
        uint32_t best = 0;
        int most = 0;
        for (const auto& [colour, n] : counts) {
            // On a tie the smaller colour value wins, since the map is ordered and only a larger
            // count replaces the best. Without opaque pixels the result is 0.
            if (n > most) {
                best = colour;
                most = n;
            }
        }
        return best;
    }

    assetpack::TextPainter text{SORVEL_FONT_SOURCE};
    PictureArt art{text};
    ManifestEntry fallback_;
};

TEST_F(PlaceholderArt, ThePlayedPackCarriesNoFileNamesTheContactSheetsPicturesDo) {
    ASSERT_TRUE(text.ok());
    for (const char* path : {"common/main_system_home.png", "title/title_tap.png", "ed/ed_t_0.png",
                             "common/button_sns_l.png"}) {
        SCOPED_TRACE(path);
        const ManifestEntry& e = entry(path);
        const auto built = assets_test::readPackFile(path);
        ASSERT_TRUE(built);
        const auto played = engine::decodeImage(*built, path);
        ASSERT_TRUE(played);
        const engine::Image plain = art.draw(e);
        // Decoded pixels are compared, not file bytes, so PNG compression settings do not matter.
        EXPECT_EQ(played->rgba, plain.rgba) << "the pack holds the picture without its name";
        // Shows that the option really changes these pictures; otherwise the equality above would
        // prove nothing about names.
        EXPECT_NE(art.draw(e, {.nameTags = true}).rgba, plain.rgba);
    }
}

TEST_F(PlaceholderArt, AnAnimationsFramesKeepOneColourAndChangePose) {
    const std::pair<const char*, const char*> animations[] = {
        {"bg_cha_04_0.png", "bg_cha_04_1.png"},
        {"rare_0.png", "rare_1.png"},
        {"loading_txt_0.png", "loading_txt_3.png"},
    };
    for (const auto& [first, second] : animations) {
        SCOPED_TRACE(first);
        const engine::Image a = art.draw(entry(first));
        const engine::Image b = art.draw(entry(second));
        EXPECT_EQ(mainColour(a), mainColour(b));
        // Keeps two identical pictures from passing, which the colour check alone would allow.
        EXPECT_NE(a.rgba, b.rgba);
    }
    // Pictures that are not frames of one animation still get colours of their own.
    EXPECT_NE(mainColour(art.draw(entry("bg_cha_04_0.png"))),
              mainColour(art.draw(entry("bg_cha_05_0.png"))));
}

TEST_F(PlaceholderArt, TheRareVisitorFacesLeftWhereItsPictureIsNotFlipped) {
    const engine::Image cat = art.draw(entry("rare_0.png"));
    // Its head and ears make up the top of the picture.
    int left = 0, right = 0;
    // Looks at the top two fifths, rows 0 to 39 of a picture 100 high.
    for (int y = 0; y < cat.height * 2 / 5; ++y) {
        for (int x = 0; x < cat.width; ++x) {
            // Pixels more than half opaque count for the side they lie on. With an odd width the
            // middle column goes to the right: at width 101, x = 50 is not below 50.
            if ((rgbaAt(cat, x, y) & 0xff) > 128) {
                (x < cat.width / 2 ? left : right) += 1;
            }
        }
    }
    // Asking for more than double keeps a nearly symmetrical picture from passing: 300 left
    // against 150 right fails.
    EXPECT_GT(left, 2 * right);
}

}  // namespace
