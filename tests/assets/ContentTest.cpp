// Story scripts, catalogs and particle files of the pack, read as the game reads them.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/base/FileUtils.h"
#include "engine/particles/EmbeddedPicture.h"
#include "engine/particles/ParticleEmitter.h"
#include "tests/assets/AssetsFixture.h"
#include "tests/support/TestSupport.h"

using assetpack::AssetKind;
using assets_test::contentFiles;
using assets_test::manifest;
using assets_test::textOf;
using engine::Value;

namespace {

// Serves two tests: a step with a key outside this set fails, and each key in it must have a value
// in some script. A new step key therefore has to be added here and used at least once.
const std::set<std::string> kStepKeys = {"voice",   "text",   "r_chara",  "name",
                                         "l_chara", "l_look", "l_emotion"};

// Being listed is not enough: the entry must count as a file and its bytes must be readable from
// the built pack.
bool inPack(const std::string& path) {
    const auto* entry = manifest().find(path);
    return entry && entry->isFile() && assets_test::readPackFile(path).has_value();
}

}  // namespace

TEST(StoryScripts, EveryScriptTheGamePlaysIsThere) {
    std::set<std::string> scripts;
    for (const auto& [path, root] : contentFiles().scripts) {
        scripts.insert(path);
    }
    std::vector<std::string> played = {"event/_event_99.plist", "event/_event_10.plist"};
    // Gives _event_00 to _event_08. Number 09 follows in four variants and the endings in five, so
    // with the two above 20 scripts are expected. Further scripts in the pack do not fail the
    // test.
    for (int i = 0; i <= 8; ++i) {
        played.push_back("event/_event_0" + std::to_string(i) + ".plist");
    }
    for (int i = 0; i <= 3; ++i) {
        played.push_back("event/_event_09_" + std::to_string(i) + ".plist");
    }
    for (int i = 0; i <= 4; ++i) {
        played.push_back("event/_ed_00_" + std::to_string(i) + ".plist");
    }
    for (const auto& path : played) {
        EXPECT_TRUE(scripts.count(path)) << path;
    }
}

TEST(StoryScripts, EachHasTheStageKeysAndWellFormedSteps) {
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(contentFiles().scripts.empty());
    for (const auto& [path, root] : contentFiles().scripts) {
        SCOPED_TRACE(path);
        ASSERT_EQ(root.type(), Value::Type::Map);
        auto bg = textOf(root, "bg");
        // ASSERT, because the next line dereferences bg.
        ASSERT_TRUE(bg && !bg->empty());
        EXPECT_TRUE(inPack("debut/" + *bg)) << *bg;
        // The talk background is optional: absent or empty is accepted, but a name that is given
        // must lead to a file.
        if (auto talk = textOf(root, "talkbg"); talk && !talk->empty()) {
            EXPECT_TRUE(inPack("talk/" + *talk)) << *talk;
        }
        for (const char* key : {"fontcolor_r", "fontcolor_g", "fontcolor_b"}) {
            const Value* colour = root.find(key);
            // The type is checked as well as the range, so a colour written as the text "120"
            // fails.
            ASSERT_TRUE(colour && colour->type() == Value::Type::Integer) << key;
            EXPECT_GE(colour->asInt(), 0);
            EXPECT_LE(colour->asInt(), 255);
        }
        const Value* steps = root.find("scenario");
        ASSERT_TRUE(steps && steps->type() == Value::Type::Array);
        ASSERT_FALSE(steps->asArray().empty());
        for (const auto& step : steps->asArray()) {
            ASSERT_EQ(step.type(), Value::Type::Map);
            for (const auto& [key, value] : step.asMap()) {
                EXPECT_TRUE(kStepKeys.count(key)) << "unknown step key " << key;
                // Stops the test before asString is called on a value of another type.
                ASSERT_EQ(value.type(), Value::Type::String) << key;
                const std::string& v = value.asString();
                // The key decides the folder: voices in voice/, characters and looks in debut/,
                // emotions in talk/. Only voice must not be empty; text and name are not looked up
                // in the pack at all.
                if (key == "voice") {
                    EXPECT_FALSE(v.empty()) << "an empty voice plays nothing";
                    EXPECT_TRUE(inPack("voice/" + v)) << v;
                } else if (!v.empty() &&
                           (key == "r_chara" || key == "l_chara" || key == "l_look")) {
                    EXPECT_TRUE(inPack("debut/" + v)) << v;
                } else if (!v.empty() && key == "l_emotion") {
                    EXPECT_TRUE(inPack("talk/" + v)) << v;
                }
            }
        }
    }
}

TEST(StoryScripts, TogetherTheyUseEveryFeatureOfThePlayer) {
    // Counts by key how often a value is given and how often the key is there but empty. A key
    // that a step leaves out raises neither count.
    std::map<std::string, int> withValue, presentEmpty;
    int nameplates = 0, lineBreaks = 0, titled = 0, untitled = 0, bareSteps = 0;
    for (const auto& [path, root] : contentFiles().scripts) {
        auto title = textOf(root, "title");
        (title && !title->empty() ? titled : untitled)++;
        for (const auto& step : root.find("scenario")->asArray()) {
            // A bare step is one with no keys at all.
            bareSteps += step.asMap().empty();
            for (const auto& [key, value] : step.asMap()) {
                (value.asString().empty() ? presentEmpty : withValue)[key]++;
            }
            auto right = textOf(step, "r_chara");
            auto name = textOf(step, "name");
            // Counts a step whose r_chara is present but empty while name has text. A step that
            // leaves r_chara out does not count, even if it has a name.
            nameplates += right && right->empty() && name && !name->empty();
            auto text = textOf(step, "text");
            // Searches for the two characters backslash and n, which is how the scripts write a
            // line break, not for a real line feed.
            lineBreaks += text && text->find("\\n") != std::string::npos;
        }
    }
    for (const auto& key : kStepKeys) {
        // Indexing a key that was never counted creates it with 0, so an unused key fails here by
        // name.
        EXPECT_GT(withValue[key], 0) << key << " never given a value";
    }
    // voice is not in this list because the test of the steps refuses an empty one.
    for (const char* key : {"text", "r_chara", "l_chara", "l_look", "l_emotion"}) {
        EXPECT_GT(presentEmpty[key], 0) << key << " never present but empty";
    }
    EXPECT_GT(nameplates, 0);
    EXPECT_GT(lineBreaks, 0);
    EXPECT_GT(titled, 0);
    EXPECT_GT(untitled, 0);
    EXPECT_GT(bareSteps, 0);
}

TEST(StoryScripts, EndingScriptsStandOnTheEndingBackground) {
    int endings = 0;
    for (const auto& [path, root] : contentFiles().scripts) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (path.rfind("event/_ed_", 0) == 0) {
            ++endings;
            // A script without bg compares as an empty string and fails, rather than dereferencing
            // nothing.
            EXPECT_EQ(textOf(root, "bg").value_or(""), "ed_bg.jpg") << path;
        }
    }
    // Also catches a changed naming scheme, under which the loop would match no script and check
    // nothing.
    EXPECT_EQ(endings, 5);
}

TEST(Catalogs, TenRecordsWithNamesAndMultiLineDetails) {
    // Fixes the number of catalogs before the loop, which would pass silently on an empty list.
    ASSERT_EQ(contentFiles().catalogs.size(), 2u);
    for (const auto& [path, root] : contentFiles().catalogs) {
        SCOPED_TRACE(path);
        ASSERT_EQ(root.type(), Value::Type::Array);
        ASSERT_EQ(root.asArray().size(), 10u);
        std::set<std::string> names;
        for (const auto& record : root.asArray()) {
            auto name = textOf(record, "name");
            auto detail = textOf(record, "detail");
            ASSERT_TRUE(name && detail);
            EXPECT_FALSE(name->empty());
            // The two checks look for different things: the detail must contain the written mark
            // of backslash and n, and must not contain an actual line feed character.
            EXPECT_NE(detail->find("\\n"), std::string::npos) << *detail;
            EXPECT_EQ(detail->find('\n'), std::string::npos) << "real line break in " << *name;
            names.insert(*name);
        }
        // The set drops duplicates, so ten records sharing one name would leave 9 or fewer here.
        EXPECT_EQ(names.size(), 10u) << "names repeat";
    }
}

TEST(ParticleFiles, AreInTheParticleEditorFormAndEachHasItsPicture) {
    auto files = manifest().ofKind(AssetKind::Particles);
    ASSERT_EQ(files.size(), 3u);
    int embedded = 0;
    // ParticleConfig::load below is given the path inside the pack, which is resolved through the
    // search paths. readPackPlist builds a full path and does not depend on them.
    engine::FileUtils::setSearchPaths({SORVEL_ASSET_DIR});
    for (const auto* entry : files) {
        SCOPED_TRACE(entry->path);
        auto root = assets_test::readPackPlist(entry->path);
        ASSERT_TRUE(root && root->type() == Value::Type::Map);
        for (const char* key :
             {"maxParticles", "duration", "emitterType", "particleLifespan", "startParticleSize",
              "startColorRed", "blendFuncSource", "blendFuncDestination", "textureFileName"}) {
            EXPECT_TRUE(root->find(key)) << key;
        }
        EXPECT_EQ(root->find("capacity"), nullptr) << "our older key";
        EXPECT_GT(root->find("maxParticles")->asInt(), 0);
        EXPECT_GT(root->find("duration")->asDouble(), 0)
            << "a burst must end so the node removes itself";
        // Installed just before the load, so the silence demanded below concerns this one file.
        testing_support::LogCapture log;
        auto config = engine::ParticleConfig::load(entry->path);
        ASSERT_TRUE(config);
        EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
        // The picture is in the pack, or travels inside the file in place of one that is not.
        if (!config->textureData.empty()) {
            // The two cases exclude each other: a file with picture data must name a picture the
            // pack lacks, and its data must decode. A file without data must name one the pack
            // has.
            ++embedded;
            EXPECT_FALSE(inPack(config->texture)) << "an embedded picture stands in for none";
            EXPECT_TRUE(engine::decodeEmbeddedPicture(config->textureData, entry->path));
        } else {
            EXPECT_TRUE(inPack(config->texture)) << config->texture;
        }
    }
    engine::FileUtils::setSearchPaths({});
    // With three files this means one embedded picture and two taken from the pack, so both
    // branches above have run.
    EXPECT_EQ(embedded, 1);
}
