// The placeholder art as a player meets it: no file names in the played pack, animation
// frames that move rather than flicker, a rare visitor that faces the way it walks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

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

// The most common opaque colours of a picture, most common first.
std::vector<uint32_t> commonColours(const engine::Image& image, size_t count) {
    std::map<uint32_t, int> counts;
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        if (image.rgba[i + 3] == 255) {
            ++counts[static_cast<uint32_t>(image.rgba[i]) << 16 | image.rgba[i + 1] << 8 |
                     image.rgba[i + 2]];
        }
    }
    std::vector<std::pair<int, uint32_t>> ranked;
    for (const auto& [colour, n] : counts) {
        ranked.push_back({-n, colour});
    }
    std::sort(ranked.begin(), ranked.end());
    std::vector<uint32_t> out;
    for (size_t i = 0; i < ranked.size() && i < count; ++i) {
        out.push_back(ranked[i].second);
    }
    return out;
}

// Skin-coloured pixels (either skin tone of the pack) across the middle of a figure's head:
// her head's top at `top` (a fraction of the picture's height), `height` her height in
// hundredths of the picture's, `cx` her centre (a fraction of the width).
int skinInHead(const engine::Image& image, float cx, float top, float height) {
    const float u = static_cast<float>(image.height) * height / 10000;
    const int x0 = static_cast<int>(static_cast<float>(image.width) * cx);
    const int cy = static_cast<int>(static_cast<float>(image.height) * top + 15 * u);
    int skin = 0;
    for (int y = std::max(0, cy - static_cast<int>(4 * u));
         y < std::min(image.height, cy + static_cast<int>(4 * u)); ++y) {
        for (int x = std::max(0, x0 - static_cast<int>(7 * u));
             x < std::min(image.width, x0 + static_cast<int>(7 * u)); ++x) {
            const size_t i = (static_cast<size_t>(y) * image.width + x) * 4;
            const uint32_t c = static_cast<uint32_t>(image.rgba[i]) << 16 | image.rgba[i + 1] << 8 |
                               image.rgba[i + 2];
            skin += image.rgba[i + 3] == 255 && (c == 0xffe2cc || c == 0xd6a076);
        }
    }
    return skin;
}

TEST_F(PlaceholderArt, EachDebutShowsTheGirlWithAFaceInALookOfHerOwn) {
    // Her hair and clothes: the picture's two most common colours, different for every debut;
    // and her face where the overlay's upper panel passes.
    std::set<std::vector<uint32_t>> looks;
    for (const char* n : {"00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "99"}) {
        SCOPED_TRACE(n);
        const engine::Image girl =
            art.draw(entry(std::string("debut/debut_first_girl_") + n + ".png"));
        std::vector<uint32_t> two = commonColours(girl, 2);
        std::sort(two.begin(), two.end());
        EXPECT_TRUE(looks.insert(two).second) << "a look like an earlier debut's";
        EXPECT_GT(skinInHead(girl, 0.6f, 0.2f, 80), 1000);
    }
}

TEST_F(PlaceholderArt, TheGirlSeenFromBehindShowsHairWhereAFaceWouldBe) {
    // Many skin pixels across the head from the front, none from behind.
    EXPECT_GT(skinInHead(art.draw(entry("debut/chara_girl.png")), 0.5f, 0.03f, 95), 200);
    EXPECT_EQ(skinInHead(art.draw(entry("bg/bg_user.png")), 0.5f, 0.05f, 140), 0);
}

TEST_F(PlaceholderArt, TheMainScenesGirlKeepsHerHeadBelowTheExperienceBar) {
    // The bar covers the top 32 pixels of her frame on the main scene.
    for (int area = 0; area < 10; ++area) {
        for (int pose = 0; pose < 2; ++pose) {
            const std::string path =
                "bg_cha_0" + std::to_string(area) + "_" + std::to_string(pose) + ".png";
            SCOPED_TRACE(path);
            const engine::Image frame = art.draw(entry(path));
            int covered = 0;
            for (int y = 0; y < 36; ++y) {
                for (int x = 0; x < frame.width; ++x) {
                    covered += (rgbaAt(frame, x, y) & 0xff) > 0;
                }
            }
            EXPECT_EQ(covered, 0);
        }
    }
}

TEST_F(PlaceholderArt, ABookmarksStripIsInTheBookmarksOwnColoursTheTitleMarksClosedOnes) {
    // One picture serves an open and a closed bookmark: its strip (the 110 pixels at the side
    // that stays on screen when closed) must not look closed by itself.
    constexpr int kStrip = 110;
    const auto mostIn = [](const engine::Image& image, int x0, int x1) {
        std::map<uint32_t, int> counts;
        for (int y = 6; y < image.height - 6; ++y) {
            for (int x = x0; x < x1; ++x) {
                ++counts[rgbaAt(image, x, y)];
            }
        }
        return std::max_element(counts.begin(), counts.end(),
                                [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    };
    const std::pair<const char*, bool> marks[] = {
        {"title/title_op.png", true},    {"title/title_ed_3.png", true},
        {"title/title_ed_4.png", true},  {"title/title_ed_0.png", false},
        {"title/title_ed_1.png", false}, {"title/title_ed_2.png", false}};
    for (const auto& [path, stripOnTheRight] : marks) {
        SCOPED_TRACE(path);
        const engine::Image image = art.draw(entry(path));
        ASSERT_EQ(image.width, 300);
        const int w = image.width;
        const uint32_t strip =
            stripOnTheRight ? mostIn(image, w - kStrip + 6, w - 6) : mostIn(image, 6, kStrip - 6);
        const uint32_t rest =
            stripOnTheRight ? mostIn(image, 30, w - kStrip - 6) : mostIn(image, kStrip + 6, w - 30);
        EXPECT_EQ(strip, rest);
    }
}

TEST_F(PlaceholderArt, TheTenAreasLookUnlikeEachOther) {
    // Pixel by pixel, any two areas' backgrounds differ by a fair amount on average.
    std::vector<engine::Image> places;
    for (int area = 0; area < 10; ++area) {
        places.push_back(art.draw(entry("bg/bg_0" + std::to_string(area) + ".jpg")));
    }
    for (size_t a = 0; a < places.size(); ++a) {
        for (size_t b = a + 1; b < places.size(); ++b) {
            double sum = 0;
            for (size_t i = 0; i < places[a].rgba.size(); i += 16) {
                sum += std::abs(places[a].rgba[i] - places[b].rgba[i]);
            }
            const double mean = sum / static_cast<double>(places[a].rgba.size() / 16);
            EXPECT_GT(mean, 25) << "areas " << a << " and " << b;
        }
    }
}

}  // namespace
