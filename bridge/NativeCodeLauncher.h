#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/base/Geometry.h"

class HostActivity;
class IconAdModule;

// The game's door to the host activity: every operation calls one static host method by name
// and signature; a method the host lacks makes the operation do nothing (false for the two
// queries). All operations run on the drawing thread.
class NativeCodeLauncher {
  public:
    // Run once when a share opened through a callback variant has been completed.
    using CallBackFunc = std::function<void()>;

    // Wiring, done by the host at start-up (shared with the caller; nullptr detaches).
    static void setHost(std::shared_ptr<HostActivity> host);
    static void setIconAdModule(std::shared_ptr<IconAdModule> module);
    // The window size in points, for placing the icon view (768 x 1024 until set).
    static void setWindowSize(engine::Size size);

    static void setLocalNotification(const std::string& text, int seconds, int id);
    static void cancelLocalNotification(int id);
    static void showReview(const std::string& packageId);
    static void sendView(const std::string& name);
    static void openUrl(const std::string& url);
    static bool isInstalled(const std::string& packageId);
    static bool isNetworkConnected();
    static void showInterstitial();
    static void showEndAd();
    static void showGoodAd();
    static void initFooterBanner();
    static void showFooterBanner();
    static void hideFooterBanner();
    static void showHeaderBanner();
    static void hideHeaderBanner();
    static void initInterstitial();
    static void initHeaderBanner();

    // Shares. `picture` is an asset name; the host gets its full path. The callback variants
    // store the callback (replacing one stored earlier) before calling the host.
    static void openTwitterDialog(const std::string& text, const std::string& picture);
    static void openTwitterDialog(const std::string& text, const std::string& picture,
                                  CallBackFunc callback);
    static void openFacebookDialog(const std::string& text, const std::string& picture);
    static void openFacebookDialog(const std::string& text, const std::string& picture,
                                   CallBackFunc callback);
    static void openLineDialog(const std::string& text, const std::string& picture);
    static void openLineDialog(const std::string& text, const std::string& picture,
                               CallBackFunc callback);

    // Always the empty text.
    static std::string getVersionNo();

    static void initGameIcon();
    static void showGameIcon();
    static void hideGameIcon();

    // The host's report that a share has been completed (see callbackShare()).
    static void onShareCompleted();
    // Whether a completion callback is waiting.
    static bool hasShareCallback();
};

// Native entry point the host calls, on the drawing thread, when a share opened through a
// callback variant has been completed: runs the stored callback at most once.
void callbackShare();
