#pragma once

#include <string>
#include <string_view>

#include "engine/image/Image.h"
#include "tools/assetpack/Canvas.h"
#include "tools/assetpack/Manifest.h"

namespace assetpack {

// Placeholder art for one picture or atlas frame: a shape and colour chosen by its look (so
// buttons look like buttons and masks like masks), varied by its name, with what its role
// needs a player to read: captions or glyphs on buttons, the networks' initials on their share
// buttons, the game's name and what to tap on the title, dates on calendar pages, lines on the
// scrolling strips, a lock on a closed area. The frames of one animation keep one colour and
// change pose.
class PictureArt {
  public:
    // The name under which draw() makes the program's desktop icon (no file of the pack).
    static constexpr const char* kIconName = "sorvel-icon.png";

    struct Options {
        // Writes the file name small on the picture (kept off the parts where the game writes
        // its own text), so that a contact sheet tells which picture is where. The pack the
        // game plays goes without.
        bool nameTags = false;
    };

    explicit PictureArt(TextPainter& text) : text_(text) {}

    // False for a look the generator does not know (the manifest is wrong).
    static bool knowsLook(const std::string& look);
    engine::Image draw(const ManifestEntry& entry, const Options& options);
    engine::Image draw(const ManifestEntry& entry) { return draw(entry, Options{}); }

  private:
    // The name on a white backing centred near (cx, cy), kept `margin` pixels inside the
    // picture; left off when it does not fit even at the smallest size.
    void label(Canvas& canvas, const std::string& name, int cx, int cy, int maxSize,
               int margin = 0);
    void signs(Canvas& canvas, const ManifestEntry& entry, Rgba main, Rgba light, Rgba dark);
    // Text centred on (cx, cy) in `ink` with an `outline`, at the largest size up to maxSize
    // (pixels) that fits maxWidth.
    void write(Canvas& canvas, std::string_view utf8, float cx, float cy, int maxSize, int maxWidth,
               Rgba ink, Rgba outline);
    TextPainter& text_;
};

}  // namespace assetpack
