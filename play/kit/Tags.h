#pragma once

// Tags (and drawing orders) of the parts every screen agrees on, and of the main scene's
// pieces, which the play bot and the tests find by tag too. One list, so that a renumbered
// part cannot leave a reader looking in the wrong place.
namespace tags {

// Any screen.
inline constexpr int kWindow = 140;  // an open window, a fade sheet or a veil over the screen
inline constexpr int kSkip = 141;    // a story's skip control
inline constexpr int kBurst = 142;   // a tap burst or a fever's particles

// The main scene.
inline constexpr int kBackground = 0;  // the area's picture (or the fever's grid in its place)
inline constexpr int kChara = 3;       // the girl
inline constexpr int kFirstSlot = 4;   // temptations sit in slots kFirstSlot..kFirstSlot + 9
inline constexpr int kSlotCount = 10;
inline constexpr int kRareVisitor = 14;
inline constexpr int kHomeMenu = 15;
inline constexpr int kSettingsMenu = 16;
inline constexpr int kItemsMenu = 17;
inline constexpr int kRecommendMenu = 18;
inline constexpr int kPromoMenu = 19;
inline constexpr int kBarFrame = 20;
inline constexpr int kExpBar = 21;
inline constexpr int kBarCover = 22;
inline constexpr int kExpCount = 23;
inline constexpr int kLapBadge = 29;
inline constexpr int kCouponBadge = 31;
inline constexpr int kCouponCount = 32;
inline constexpr int kHeaderStrip = 33;
inline constexpr int kAreaName = 34;
inline constexpr int kReviewMenu = 35;
inline constexpr int kUser = 36;
inline constexpr int kFeverFlash = 38;
inline constexpr int kObstacle = 39;
inline constexpr int kGalleryMenu = 41;

}  // namespace tags
