#pragma once

#include <string>

#include "engine/image/Image.h"
#include "tools/assetpack/Canvas.h"
#include "tools/assetpack/Manifest.h"

namespace assetpack {

// Placeholder art for one picture or atlas frame: a shape and colour chosen by its look (so
// buttons look like buttons and masks like masks), varied by its name, with the name written
// small on it so that a screenshot tells which picture is where (kept off the parts where
// the game writes its own text).
class PictureArt {
  public:
    explicit PictureArt(TextPainter& text) : text_(text) {}

    // False for a look the generator does not know (the manifest is wrong).
    static bool knowsLook(const std::string& look);
    engine::Image draw(const ManifestEntry& entry);

  private:
    // The name on a white backing centred near (cx, cy), kept `margin` pixels inside the
    // picture; left off when it does not fit even at the smallest size.
    void label(Canvas& canvas, const std::string& name, int cx, int cy, int maxSize,
               int margin = 0);
    TextPainter& text_;
};

}  // namespace assetpack
