// sorvel_assetgen: builds the placeholder asset pack. Run by the build; see tools/CMakeLists.txt.
//
//   sorvel_assetgen --manifest tools/manifest.tsv --content tools/content/scripts.txt
//                   --content tools/content/catalogs.txt --out build/assets
//                   --contact-sheet build/asset-contact-sheet.png --icon build/sorvel.png
//                   --font /usr/share/fonts/truetype/wqy/wqy-microhei.ttc
//                   --font-licence /usr/share/doc/fonts-wqy-microhei/copyright ...

#include <cstdio>
#include <cstring>
#include <string>

#include "bridge/BuildSettings.h"
#include "tools/assetpack/PackBuilder.h"

// Arguments are read as flag and value pairs. The exit code is 0 when the pack is built, 1 when
// building fails and 2 when the command line is wrong.
int main(int argc, char** argv) {
    assetpack::PackOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        // Checked before the flag is recognised, so even an unknown last word is reported as
        // lacking a value.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "sorvel_assetgen: %s needs a value\n", flag.c_str());
            return 2;
        }
        // The next word is taken as it stands, even if it begins with dashes: "--manifest --out"
        // sets the manifest path to "--out". Repeated --content and --font-licence values add up
        // in order; for the other options the last one wins.
        std::string value = argv[++i];
        if (flag == "--manifest") {
            options.manifestPath = value;
        } else if (flag == "--content") {
            options.contentPaths.push_back(value);
        } else if (flag == "--out") {
            options.outDir = value;
        } else if (flag == "--contact-sheet") {
            options.contactSheetPath = value;
        } else if (flag == "--icon") {
            options.iconPath = value;
        } else if (flag == "--font") {
            options.fontPath = value;
        } else if (flag == "--font-licence") {
            options.fontLicencePaths.push_back(value);
        } else {
            std::fprintf(stderr, "sorvel_assetgen: unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    // Only these three are required here; the other options may stay empty.
    if (options.manifestPath.empty() || options.outDir.empty() || options.fontPath.empty()) {
        std::fprintf(stderr,
                     "usage: sorvel_assetgen --manifest FILE --out DIR --font FILE "
                     "[--content FILE]... [--font-licence FILE]... [--contact-sheet FILE] "
                     "[--icon FILE]\n");
        return 2;
    }
    // The tests hand these same constants to the sprite frame cache as its atlas key, so the pack
    // and its reader must keep using one source.
    for (int i = 0; i < 4; ++i) {
        options.atlasKey.parts[i] = BuildSettings::kAtlasKeyParts[i];
    }
    assetpack::PackReport report;
    if (!assetpack::buildPack(options, report)) {
        std::fprintf(stderr, "sorvel_assetgen: the asset pack was not built\n");
        return 1;
    }
    // Bytes are shown in units of 1024 * 1024, so 5242880 prints as 5.0 MB.
    std::printf("asset pack: %d files, %.1f MB, %d atlas frames in %d x %d, in %s\n", report.files,
                static_cast<double>(report.bytes) / (1024.0 * 1024.0), report.frames,
                report.atlasWidth, report.atlasHeight, options.outDir.c_str());
    return 0;
}
