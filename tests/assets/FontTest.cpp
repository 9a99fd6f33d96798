// The game's font draws every character the game shows.

#include <gtest/gtest.h>

#include <SDL2/SDL_ttf.h>

#include <set>

#include "tests/assets/AssetsFixture.h"
#include "tests/assets/SourceScan.h"

using assets_test::contentFiles;
using assets_test::textOf;

namespace {

// Decodes UTF-8; malformed bytes come out as U+FFFD, which the check then reports.
std::vector<char32_t> codepoints(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte says how many continuation bytes follow: none below 0x80, one for
        // 110xxxxx, two for 1110xxxx, three for 11110xxx. A stray continuation byte such as 0x80
        // fits none of these and gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence cut off by the end of the string counts as malformed: "\xE7\x8C" needs two
        // more bytes but has one, and 0 + 2 >= 2 holds. Only one byte is skipped, so decoding
        // picks up again at the next one.
        if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte. For E7 8C AB that is 7, then 0x1CC,
        // then 0x732B.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// Owns the opened font for the length of a test. The pointer stays null when opening fails, so the
// test checks it before use.
struct FontFile {
    FontFile() {
        if (TTF_WasInit() == 0) {
            TTF_Init();
        }
        font = TTF_OpenFont(assets_test::packFile("fonts/boku2bold.ttf").c_str(), 26);
    }
    ~FontFile() {
        if (font) {
            TTF_CloseFont(font);
        }
    }
    TTF_Font* font = nullptr;
};

}  // namespace

TEST(GameFont, CoversEveryCharacterOfTheScriptsCatalogsAndGameTexts) {
    std::set<char32_t> used;
    auto collect = [&](const std::string& text) {
        for (char32_t cp : codepoints(text)) {
            // Control codes such as newline and tab have no glyph to look for.
            if (cp >= 0x20) {
                used.insert(cp);
            }
        }
    };
    for (const auto& [path, root] : contentFiles().scripts) {
        collect(textOf(root, "title").value_or(""));
        for (const auto& step : root.find("scenario")->asArray()) {
            collect(textOf(step, "text").value_or(""));
            collect(textOf(step, "name").value_or(""));
        }
    }
    for (const auto& [path, root] : contentFiles().catalogs) {
        for (const auto& record : root.asArray()) {
            collect(textOf(record, "name").value_or(""));
            collect(textOf(record, "detail").value_or(""));
        }
    }
    // Counted before the source literals join in, so they cannot hide stories and catalogs that
    // came out nearly empty.
    size_t fromContent = used.size();
    for (const auto& literal : assets_test::gameLiterals()) {
        collect(literal.text);
    }
    ASSERT_GT(fromContent, 200u) << "the stories hold a few hundred distinct characters";

    FontFile file;
    ASSERT_NE(file.font, nullptr) << TTF_GetError();
    std::string missing;
    for (char32_t cp : used) {
        if (!TTF_GlyphIsProvided32(file.font, static_cast<Uint32>(cp))) {
            missing += " U+" + std::to_string(static_cast<unsigned>(cp));
        }
    }
    EXPECT_TRUE(missing.empty()) << "no glyph for" << missing;
}

TEST(GameFont, ShipsWithItsLicence) {
    auto licence = assets_test::readPackFile("fonts/boku2bold-LICENSE.txt");
    ASSERT_TRUE(licence);
    EXPECT_NE(licence->find("WenQuanYi"), std::string::npos);
    EXPECT_NE(licence->find("Apache License"), std::string::npos);
    EXPECT_NE(licence->find("Version 2.0"), std::string::npos);
}
