#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Value.h"
#include "tools/assetpack/Manifest.h"

namespace assets_test {

// The manifest of the build, parsed once.
const assetpack::Manifest& manifest();
// Full path of a file of the built pack.
std::string packFile(const std::string& path);
std::optional<std::string> readPackFile(const std::string& path);
// A plist of the built pack, parsed by the runtime's reader.
std::optional<engine::Value> readPackPlist(const std::string& path);

// Text of a dictionary member, or nothing when absent or not text.
std::optional<std::string> textOf(const engine::Value& map, const std::string& key);

// Every story script and catalog of the manifest, with its parsed content.
struct ContentFiles {
    std::vector<std::pair<std::string, engine::Value>> scripts;
    std::vector<std::pair<std::string, engine::Value>> catalogs;
};
const ContentFiles& contentFiles();

}  // namespace assets_test
