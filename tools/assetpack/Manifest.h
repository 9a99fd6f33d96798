#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace assetpack {

// What an entry of the asset manifest is.
enum class AssetKind {
    Picture,    // a PNG or JPEG file (the extension decides)
    Frame,      // a named frame of the shared atlas, not a file of its own
    Atlas,      // the atlas frame list or its enciphered texture
    Font,       // the game's font
    Licence,    // a licence text shipped with the font
    Music,      // a looping tune (MP3)
    Effect,     // a short sound effect (MP3)
    Voice,      // a voice line (MP3)
    Particles,  // a particle-system file
    Script,     // a story script
    Catalog,    // a content catalog
};

// One line of the manifest: tab-separated path, kind, size and look.
//   path   asset path under the pack folder, or the frame name for atlas frames
//   kind   picture | frame | atlas | font | licence | music | effect | voice | particles |
//          script | catalog
//   size   WIDTHxHEIGHT in pixels for pictures and frames, a length such as 1200ms for
//          sounds, "-" for the rest
//   look   how the generator draws or synthesises it (a style name), "-" when unused
// Blank lines and lines starting with '#' are ignored.
struct ManifestEntry {
    std::string path;
    AssetKind kind = AssetKind::Picture;
    int width = 0;
    int height = 0;
    int durationMs = 0;
    std::string look;
    int line = 0;

    bool isSound() const {
        return kind == AssetKind::Music || kind == AssetKind::Effect || kind == AssetKind::Voice;
    }
    bool isFile() const { return kind != AssetKind::Frame; }
};

struct Manifest {
    std::vector<ManifestEntry> entries;

    const ManifestEntry* find(std::string_view path) const;
    std::vector<const ManifestEntry*> ofKind(AssetKind kind) const;
};

const char* kindName(AssetKind kind);

// Parses manifest text. On a malformed line, a duplicate path or an unknown kind: nothing,
// with `error` naming the line.
std::optional<Manifest> parseManifest(std::string_view text, std::string& error);
std::optional<Manifest> loadManifest(const std::string& path, std::string& error);

}  // namespace assetpack
