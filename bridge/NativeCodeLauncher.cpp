/*
 * Passes the game's static calls on to the platform host: a method name and a type signature
 * select the host's method, which callHost looks up and runs. Icon adverts bypass the host and go
 * to their own module. The host, the module, the window size and the one waiting share callback
 * sit in a Bridge owned by the current runtime, so they have to be set again once a new runtime
 * starts. A share dialog opened with a callback stores it first; the completion comes back through
 * callbackShare.
 */
#include "bridge/NativeCodeLauncher.h"

#include <utility>
#include <vector>

#include "bridge/BuildSettings.h"
#include "bridge/HostActivity.h"
#include "bridge/IconAdModule.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/runtime/Runtime.h"

namespace {

struct Bridge {
    std::shared_ptr<HostActivity> host;
    std::shared_ptr<IconAdModule> iconModule;
    engine::Size windowSize{768, 1024};
    NativeCodeLauncher::CallBackFunc shareCallback;
};

// The bridge's state belongs to the current runtime: a new runtime starts with no host.
Bridge& bridge() {
    return engine::Runtime::current().owned<Bridge>([] { return new Bridge(); });
}

// False means that no host is set, that it has no such method, or that the method itself returned
// false; callers cannot tell these apart. The signature has to match the registered text character
// for character.
bool callHost(const char* name, const char* signature, std::vector<HostArg> args = {}) {
    const auto& host = bridge().host;
    const HostActivity::Method* method = host ? host->findStaticMethod(name, signature) : nullptr;
    if (!method) {
        engine::logDebug("host method %s%s not found", name, signature);
        return false;
    }
    return (*method)(args);
}

// No separator is put in between, so the text has to end with its own space or line break.
std::string withPromotionPage(const std::string& text) {
    return text + std::string(BuildSettings::kPromotionPageUrl);
}

// When the lookup comes back empty, the picture's name goes on as given instead of an empty path.
std::string fullPicturePath(const std::string& picture) {
    std::string full = engine::FileUtils::fullPathForFilename(picture);
    return full.empty() ? picture : full;
}

// There is a single slot: a later share with a callback replaces one still waiting, while a share
// without a callback leaves the slot as it is.
void storeShareCallback(NativeCodeLauncher::CallBackFunc callback) {
    bridge().shareCallback = std::move(callback);
}

}  // namespace

// A null host detaches the current one; calls after that are logged and return false.
void NativeCodeLauncher::setHost(std::shared_ptr<HostActivity> host) {
    bridge().host = std::move(host);
}

void NativeCodeLauncher::setIconAdModule(std::shared_ptr<IconAdModule> module) {
    bridge().iconModule = std::move(module);
}

// Only initGameIcon reads the size, so set it before that call; a later change does not move an
// icon view already created.
void NativeCodeLauncher::setWindowSize(engine::Size size) {
    bridge().windowSize = size;
}

void NativeCodeLauncher::setLocalNotification(const std::string& text, int seconds, int id) {
    // The arguments follow the signature's order. Both numbers are ints, so swapping seconds and
    // id would still compile.
    callHost("showLocalNotification", "(Ljava/lang/String;II)V", {text, seconds, id});
}

void NativeCodeLauncher::cancelLocalNotification(int id) {
    callHost("cancelLocalNotification", "(I)V", {id});
}

void NativeCodeLauncher::showReview(const std::string& packageId) {
    callHost("showReview", "(Ljava/lang/String;)V", {packageId});
}

void NativeCodeLauncher::sendView(const std::string& name) {
    callHost("CCGATrackerSendView", "(Ljava/lang/String;)V", {name});
}

void NativeCodeLauncher::openUrl(const std::string& url) {
    callHost("openUrl", "(Ljava/lang/String;)V", {url});
}

bool NativeCodeLauncher::isInstalled(const std::string& packageId) {
    // Also false without a host, so false alone does not prove that the package is absent.
    return callHost("isInstalled", "(Ljava/lang/String;)Z", {packageId});
}

bool NativeCodeLauncher::isNetworkConnected() {
    return callHost("isNetworkConnected", "()Z");
}

void NativeCodeLauncher::showInterstitial() {
    callHost("showAdmobInterstitial", "()V");
}
void NativeCodeLauncher::showEndAd() {
    callHost("showEndAd", "()V");
}
void NativeCodeLauncher::showGoodAd() {
    callHost("showGoodAd", "()V");
}
void NativeCodeLauncher::initFooterBanner() {
    callHost("initFooterAdMob", "()V");
}
void NativeCodeLauncher::showFooterBanner() {
    callHost("showAdmobBanner", "()V");
}
void NativeCodeLauncher::hideFooterBanner() {
    callHost("hideAdmobBanner", "()V");
}
void NativeCodeLauncher::showHeaderBanner() {
    callHost("showHeaderBanner", "()V");
}
void NativeCodeLauncher::hideHeaderBanner() {
    callHost("hideHeaderBanner", "()V");
}

// The interstitial and the header banner need no preparation on the host.
void NativeCodeLauncher::initInterstitial() {}
void NativeCodeLauncher::initHeaderBanner() {}

void NativeCodeLauncher::openTwitterDialog(const std::string& text, const std::string& picture) {
    callHost("openTweetDialog", "(Ljava/lang/String;Ljava/lang/String;)V",
             {withPromotionPage(text), fullPicturePath(picture)});
}

void NativeCodeLauncher::openTwitterDialog(const std::string& text, const std::string& picture,
                                           CallBackFunc callback) {
    // Stored before the host is called, so that a completion reported from inside that call
    // already finds it.
    storeShareCallback(std::move(callback));
    callHost("openTweetDialogCallback", "(Ljava/lang/String;Ljava/lang/String;)V",
             {withPromotionPage(text), fullPicturePath(picture)});
}

// The Facebook dialog takes the promotion page alone: text and picture are not passed.
void NativeCodeLauncher::openFacebookDialog(const std::string&, const std::string&) {
    callHost("openFacebookDialog", "(Ljava/lang/String;)V",
             {std::string(BuildSettings::kPromotionPageUrl)});
}

void NativeCodeLauncher::openFacebookDialog(const std::string&, const std::string&,
                                            CallBackFunc callback) {
    storeShareCallback(std::move(callback));
    callHost("openFacebookDialogCallback", "(Ljava/lang/String;)V",
             {std::string(BuildSettings::kPromotionPageUrl)});
}

// LINE takes the text with the promotion page; the picture is not passed.
void NativeCodeLauncher::openLineDialog(const std::string& text, const std::string&) {
    callHost("openLineDialog", "(Ljava/lang/String;)V", {withPromotionPage(text)});
}

void NativeCodeLauncher::openLineDialog(const std::string& text, const std::string&,
                                        CallBackFunc callback) {
    storeShareCallback(std::move(callback));
    callHost("openLineDialogCallback", "(Ljava/lang/String;)V", {withPromotionPage(text)});
}

std::string NativeCodeLauncher::getVersionNo() {
    return {};
}

void NativeCodeLauncher::initGameIcon() {
    const auto& module = bridge().iconModule;
    if (!module) {
        engine::logDebug("icon advert module not available");
        return;
    }
    engine::Size size = bridge().windowSize;
    module->createLoader(std::string(BuildSettings::kIconApiKey),
                         std::string(BuildSettings::kIconSpotId));
    // The offsets count from the window's centre: at the default 768 x 1024 the point is 384 - 370
    // = 14 from the left and 512 + 430 = 942 from the bottom.
    module->createView(size.width * 0.5f - 370, size.height * 0.5f + 430);
    module->startLoading();
    // The icon loads while hidden and appears once showGameIcon is called.
    module->setVisible(false);
}

void NativeCodeLauncher::showGameIcon() {
    if (bridge().iconModule) {
        bridge().iconModule->setVisible(true);
    }
}

void NativeCodeLauncher::hideGameIcon() {
    if (bridge().iconModule) {
        bridge().iconModule->setVisible(false);
    }
}

void NativeCodeLauncher::onShareCompleted() {
    engine::logDebug("share completed");
    // Take the callback out before running it: it runs at most once, and a share it starts
    // itself keeps its own new callback.
    CallBackFunc callback = std::exchange(bridge().shareCallback, nullptr);
    // Empty when no callback was stored or an earlier completion has already taken it.
    if (callback) {
        engine::logDebug("share callback");
        callback();
    }
}

// Already false while the callback itself runs, unless that callback has opened a share with a new
// one.
bool NativeCodeLauncher::hasShareCallback() {
    return static_cast<bool>(bridge().shareCallback);
}

// The callback runs inside this call, on the caller's thread.
void callbackShare() {
    NativeCodeLauncher::onShareCompleted();
}
