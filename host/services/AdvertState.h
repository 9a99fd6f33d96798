#pragma once

#include <cstdint>
#include <string>

// What the adverts would show on a phone, for the renderer to draw an unobtrusive
// placeholder where a banner or the icon view is (the desktop shows no real adverts).
struct AdvertState {
    bool footerBannerReady = false;  // initFooterAdMob has been called
    bool footerBannerVisible = false;
    bool headerBannerVisible = false;

    // Full-screen adverts: how many were asked for, and when the last one was (wall-clock
    // seconds; 0 before the first).
    int interstitialCount = 0;
    int32_t lastInterstitialTime = 0;
    int exitAdCount = 0;
    int32_t lastExitAdTime = 0;
    int returnAdCount = 0;
    int32_t lastReturnAdTime = 0;

    // The icon advert view, placed by the bridge in window points (origin bottom left).
    struct Icon {
        bool created = false;
        bool loading = false;
        bool visible = false;
        float x = 0;
        float y = 0;
        std::string apiKey;
        std::string spotId;
    } icon;
};
