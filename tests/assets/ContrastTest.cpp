// Text the game writes over the pack's pictures reads: at least 4.5:1 (the WCAG contrast of
// body text) between the text's colour and the pixels where the game puts it. The places and
// colours are the game's layouts (screen positions turned into picture pixels, from the top
// left); a picture that is see-through there is judged over black and over white, whichever
// is worse.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/image/Image.h"
#include "tests/assets/AssetsFixture.h"
#include "tools/assetpack/Canvas.h"
#include "tools/assetpack/PictureArt.h"

namespace {

using assetpack::Rgba;

double channel(double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(double r, double g, double b) {
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

double contrast(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

struct Region {
    int x, y, w, h;
};

struct TextPlace {
    std::string picture;
    Region region;
    Rgba ink;
    const char* what;
    // Laid over the picture by the game: a black sheet of this opacity (the main scene's
    // header strip), or none.
    int sheetAlpha = 0;
};

const Rgba kBrown{73, 53, 40, 255};
const Rgba kWhite{255, 255, 255, 255};
const Rgba kCountInk{45, 32, 24, 255};

class TextContrast : public ::testing::Test {
  protected:
    engine::Image picture(const std::string& path) {
        const assetpack::ManifestEntry* entry = assets_test::manifest().find(path);
        EXPECT_NE(entry, nullptr) << path;
        if (!entry) {
            return {};
        }
        if (entry->kind == assetpack::AssetKind::Frame) {
            // Atlas frames are enciphered in the pack: drawn again as the generator does.
            return art.draw(*entry);
        }
        const auto bytes = assets_test::readPackFile(path);
        EXPECT_TRUE(bytes) << path;
        auto image = bytes ? engine::decodeImage(*bytes, path) : std::nullopt;
        EXPECT_TRUE(image) << path;
        return image ? std::move(*image) : engine::Image{};
    }

    // The contrast that 98 in 100 of the region's pixels reach at least, and the contrast
    // with the region's mean colour.
    static std::pair<double, double> measure(const engine::Image& image, const TextPlace& place) {
        const double ink = luminance(place.ink.r, place.ink.g, place.ink.b);
        std::vector<double> each;
        double sr = 0, sg = 0, sb = 0;
        for (int y = place.region.y; y < place.region.y + place.region.h; ++y) {
            for (int x = place.region.x; x < place.region.x + place.region.w; ++x) {
                if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
                    continue;
                }
                const size_t i = (static_cast<size_t>(y) * image.width + x) * 4;
                const double a = image.rgba[i + 3] / 255.0;
                double worst = 1e9;
                for (double under : {0.0, 255.0}) {
                    double rgb[3];
                    for (int k = 0; k < 3; ++k) {
                        rgb[k] = image.rgba[i + k] * a + under * (1 - a);
                        rgb[k] *= 1 - place.sheetAlpha / 255.0;
                    }
                    const double c = contrast(ink, luminance(rgb[0], rgb[1], rgb[2]));
                    worst = std::min(worst, c);
                }
                each.push_back(worst);
                double rgb[3];
                for (int k = 0; k < 3; ++k) {
                    rgb[k] = image.rgba[i + k] * a + (1 - a) * (ink > 0.5 ? 255.0 : 0.0);
                    rgb[k] *= 1 - place.sheetAlpha / 255.0;
                }
                sr += rgb[0];
                sg += rgb[1];
                sb += rgb[2];
            }
        }
        if (each.empty()) {
            return {0, 0};
        }
        std::sort(each.begin(), each.end());
        const double n = static_cast<double>(each.size());
        const double mean = contrast(ink, luminance(sr / n, sg / n, sb / n));
        return {each[each.size() / 50], mean};
    }

    assetpack::TextPainter text{SORVEL_FONT_SOURCE};
    assetpack::PictureArt art{text};
};

TEST_F(TextContrast, TextTheGameWritesOverThePicturesReads) {
    std::vector<TextPlace> places = {
        // The calendar's two lines, the opening's calendar page, the gallery's name and text.
        {"loading/calendar_bg.jpg", {100, 80, 568, 50}, kBrown, "calendar, first line"},
        {"loading/calendar_bg.jpg",
         {100, 630, 568, 250},
         kBrown,
         "calendar, opening and gallery texts"},
        // The area names (and ？？？ for closed ones) down both sides of the area selection.
        {"select/select_bg.jpg", {230, 150, 310, 710}, kBrown, "area names"},
        // The opening's text on its paper cover.
        {"talk/talk_cover_w.png", {150, 30, 468, 300}, kBrown, "opening's cover text"},
        // The coupon's count in the item window, right of the ticket.
        {"main/window_item.png", {255, 105, 30, 30}, kBrown, "coupon count"},
        // The experience count, over the bar's fill and over its track.
        {"common/main_bar_0.png", {285, 7, 65, 21}, kCountInk, "count over the bar"},
        {"common/main_bar_window.png", {315, 24, 65, 21}, kCountInk, "count over the track"},
        // The lap number on its badge, the speaker's name on the plate.
        {"main/main_round.png", {20, 25, 56, 16}, kWhite, "lap badge"},
        {"debut/debut_talk_girl.png", {5, 26, 150, 25}, kWhite, "speaker's name plate"},
        // Captions on the buttons and the dark talk window's story text.
        {"button_0.png", {40, 30, 150, 36}, kWhite, "button caption"},
        {"button_1.png", {40, 30, 150, 36}, kWhite, "button caption"},
        {"talk/talk_window_dark.png", {40, 40, 688, 260}, kWhite, "dark story text"},
        // The story's title, white, tilted across the middle of its card.
        {"debut/debut_title_1.png", {80, 60, 300, 80}, kWhite, "story title"},
        // Brown text inside the game's windows.
        {"window_waku.png", {60, 60, 60, 60}, kBrown, "window text"},
    };
    // The area's name in the main scene's header, on the black strip over the place.
    for (int area = 0; area < 10; ++area) {
        places.push_back({"bg/bg_0" + std::to_string(area) + ".jpg",
                          {400, 5, 358, 60},
                          kWhite,
                          "area name",
                          150});
    }
    // Each story script's text colour on its talk window.
    for (const auto& [name, script] : assets_test::contentFiles().scripts) {
        const auto talk = assets_test::textOf(script, "talkbg");
        if (!talk) {
            continue;
        }
        auto channelOf = [&script](const char* key) {
            const engine::Value* v = script.find(key);
            return static_cast<uint8_t>(v ? v->asInt64() & 0xff : 0);
        };
        places.push_back(
            {"talk/" + *talk,
             {40, 40, 688, 260},
             {channelOf("fontcolor_r"), channelOf("fontcolor_g"), channelOf("fontcolor_b"), 255},
             "story text"});
    }
    for (const TextPlace& place : places) {
        SCOPED_TRACE(place.picture + ": " + place.what);
        const engine::Image image = picture(place.picture);
        ASSERT_GT(image.width, 0);
        const auto [most, mean] = measure(image, place);
        EXPECT_GE(most, 4.5) << "98% of the pixels behind the text";
        EXPECT_GE(mean, 4.5) << "the mean colour behind the text";
    }
}

}  // namespace
