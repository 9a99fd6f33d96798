#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/image/AtlasContainer.h"

namespace assetpack {

struct PackOptions {
    std::string manifestPath;
    std::vector<std::string> contentPaths;      // story scripts and catalogs as text
    std::string outDir;                         // the pack folder; emptied and filled anew
    std::string contactSheetPath;               // empty: no contact sheet
    std::string iconPath;                       // the program's desktop icon; empty: none
    std::string fontPath;                       // the font file copied in as the game's font
    std::vector<std::string> fontLicencePaths;  // joined into the licence shipped with it
    engine::AtlasKey atlasKey;
};

struct PackReport {
    int files = 0;
    int frames = 0;
    uint64_t bytes = 0;
    int atlasWidth = 0, atlasHeight = 0;
};

// Builds the whole placeholder asset pack from the manifest and the content files. Stops at
// the first problem with one log line naming it (an unknown look, a script naming a file the
// manifest lacks, an unwritable folder) and returns false.
bool buildPack(const PackOptions& options, PackReport& report);

}  // namespace assetpack
