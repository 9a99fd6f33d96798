#pragma once

#include <functional>
#include <string_view>

#include "tools/assetpack/Canvas.h"
#include "tools/assetpack/Manifest.h"

namespace assetpack {

// The small world the placeholder pack shows: one girl drawn from parts (hair, face, clothes,
// pose) in a look of her own for each debut, the people of the story, the ten areas with a
// landmark and a palette each (by day, at evening, at night), the gallery's cards and stills,
// the endings' pictures and the item window's coupon.
namespace world {

// Writes one line of text centred on (cx, cy), at the largest size up to maxSize that fits
// maxWidth, in `ink` with an `outline`.
using Writer = std::function<void(Canvas&, std::string_view utf8, float cx, float cy, int maxSize,
                                  int maxWidth, Rgba ink, Rgba outline)>;

// Paints the picture when the world draws it (true), else leaves the canvas untouched.
bool paint(Canvas& canvas, const ManifestEntry& entry, const Writer& write);

// The looks: 0 to 8 the areas' debuts, 9 and 10 the endings', 99 the girl as the story
// starts. Any other number is drawn as 99.
enum class View { Front, Back };
// The girl in look `look`, her head's top at `top`, `height` pixels from there to her feet.
// Pose 1 waves.
void drawGirl(Canvas& canvas, int look, float cx, float top, float height, View view = View::Front,
              int pose = 0);

// The places: 0 to 9 the areas of the area catalog, in its order.
enum class Time { Day, Evening, Night };
void drawPlace(Canvas& canvas, int area, Time time);

}  // namespace world
}  // namespace assetpack
