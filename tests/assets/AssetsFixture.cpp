/*
 * Gives the asset tests the manifest and the files of the built pack, both found through paths
 * fixed at compile time. The manifest and the parsed scripts and catalogs are function-local
 * statics, built on first use, so later calls return the same objects. contentFiles takes its
 * paths from manifest and its contents from readPackPlist.
 */
#include "tests/assets/AssetsFixture.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Plist.h"

namespace assets_test {

const assetpack::Manifest& manifest() {
    static const assetpack::Manifest parsed = [] {
        std::string error;
        auto loaded = assetpack::loadManifest(SORVEL_ASSET_MANIFEST, error);
        // The failure is reported in whichever test asks first. Later callers get the same empty
        // manifest with no new failure.
        EXPECT_TRUE(loaded) << error;
        return loaded.value_or(assetpack::Manifest{});
    }();
    return parsed;
}

std::string packFile(const std::string& path) {
    return std::string(SORVEL_ASSET_DIR) + "/" + path;
}

std::optional<std::string> readPackFile(const std::string& path) {
    return engine::FileUtils::readFile(packFile(path), 64 * 1024 * 1024);
}

std::optional<engine::Value> readPackPlist(const std::string& path) {
    auto bytes = readPackFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    return engine::Plist::parse(*bytes, path);
}

std::optional<std::string> textOf(const engine::Value& map, const std::string& key) {
    const engine::Value* v = map.find(key);
    if (!v || v->type() != engine::Value::Type::String) {
        return std::nullopt;
    }
    // Text that is present but empty is returned as an empty string, not as nothing, so callers
    // can tell it from an absent member.
    return v->asString();
}

const ContentFiles& contentFiles() {
    static const ContentFiles files = [] {
        ContentFiles out;
        for (const auto& entry : manifest().entries) {
            if (entry.kind != assetpack::AssetKind::Script &&
                entry.kind != assetpack::AssetKind::Catalog) {
                continue;
            }
            auto root = readPackPlist(entry.path);
            EXPECT_TRUE(root) << entry.path << " does not parse";
            auto& list = entry.kind == assetpack::AssetKind::Script ? out.scripts : out.catalogs;
            // A file that fails to parse stays in the list with a default value, so tests that
            // look only at paths or counts still see it.
            list.emplace_back(entry.path, root.value_or(engine::Value()));
        }
        return out;
    }();
    return files;
}

}  // namespace assets_test
