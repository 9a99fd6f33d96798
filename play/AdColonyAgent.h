#pragma once

// The rewarded-video advert client a build may attach to the main scene.
class AdColonyAgent {
  public:
    virtual ~AdColonyAgent() = default;
    // Shows the reward video of the zone.
    virtual void showV4VC(const char* zoneId, bool withPrePopup, bool withPostPopup) = 0;
};
