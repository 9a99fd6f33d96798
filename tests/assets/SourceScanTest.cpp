// Every asset the game's code asks for by name is in the manifest, so a fresh build has it.

#include <gtest/gtest.h>

#include <set>

#include "tests/assets/AssetsFixture.h"
#include "tests/assets/SourceScan.h"

using assets_test::looksLikeAssetPath;
using assets_test::matchesAssetPattern;
using assets_test::stringLiterals;

namespace {

// Literals with an asset's extension that are not asset paths: files the game writes into its
// writable folder, and a script value the story player compares against (the picture itself
// is "debut/ed_bg.jpg").
const std::set<std::string> kNotAssets = {"data.plist", "ed_bg.jpg"};

}  // namespace

TEST(SourceScan, ReadsLiteralsPastCommentsCharactersAndRawStrings) {
    auto found = stringLiterals(
        "// \"commented.png\"\n"
        "auto a = \"bg/bg_%02d.jpg\"; char q = '\"'; char e = '\\'';\n"
        "/* \"block.png\" */ f(\"say \\\"hi\\\"\", R\"x(raw \"quoted\")x\");\n");
    std::vector<std::string> expected = {"bg/bg_%02d.jpg", "say \\\"hi\\\"", "raw \"quoted\""};
    EXPECT_EQ(found, expected);
}

TEST(SourceScan, AssetPathsAndPatterns) {
    EXPECT_TRUE(looksLikeAssetPath("esa/area_%02d_%d.png"));
    EXPECT_TRUE(looksLikeAssetPath("base0.pvr.ccz"));
    EXPECT_FALSE(looksLikeAssetPath(".png"));
    EXPECT_FALSE(looksLikeAssetPath("file %s.png"));
    EXPECT_FALSE(looksLikeAssetPath("bgm_se/"));

    EXPECT_TRUE(matchesAssetPattern("esa/area_%02d_%d.png", "esa/area_07_3.png"));
    EXPECT_TRUE(matchesAssetPattern("share/%02d.jpg", "share/99.jpg"));
    EXPECT_TRUE(matchesAssetPattern("setting/setting_%s.png", "setting/setting_bgm.png"));
    EXPECT_TRUE(matchesAssetPattern("window_x.png", "window_x.png"));
    EXPECT_FALSE(matchesAssetPattern("bg/bg_%02d.jpg", "bg/bg_7.jpg"));
    EXPECT_FALSE(matchesAssetPattern("bg/bg_%02d.jpg", "bg/bg_07.png"));
    EXPECT_FALSE(matchesAssetPattern("window_x.png", "window_xpng"));
    EXPECT_FALSE(matchesAssetPattern("setting/setting_%s.png", "setting/a/setting_b.png"));
}

TEST(SourceScan, EveryAssetTheGameNamesIsInTheManifest) {
    int checked = 0;
    for (const auto& literal : assets_test::gameLiterals()) {
        if (!looksLikeAssetPath(literal.text) || kNotAssets.count(literal.text)) {
            continue;
        }
        ++checked;
        bool covered = false;
        for (const auto& entry : assets_test::manifest().entries) {
            if (matchesAssetPattern(literal.text, entry.path)) {
                covered = true;
                break;
            }
        }
        EXPECT_TRUE(covered) << literal.file << " asks for \"" << literal.text
                             << "\", which tools/manifest.tsv does not list";
    }
    // The catalogs are read by name as soon as the game state exists.
    EXPECT_GT(checked, 0);
}
