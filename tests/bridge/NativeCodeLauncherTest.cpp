/*
 * Drives the static launcher against a recording host and compares the calls that reach it by
 * name, signature and arguments. The host, the icon module and the pending share callback outlive
 * a single test inside the launcher, so the fixture installs a new host before each test and
 * clears all three afterwards. In the callback test, callbackShare() plays the part of the
 * platform reporting a finished share.
 */
#include "bridge/NativeCodeLauncher.h"

#include <gtest/gtest.h>

#include "bridge/BuildSettings.h"
#include "bridge/RecordingHost.h"
#include "engine/base/FileUtils.h"
#include "tests/support/TestSupport.h"

namespace {

using Call = RecordingHost::Call;
// Held as a std::string so that the expected texts can be joined to it with +.
const std::string kUrl(BuildSettings::kPromotionPageUrl);

class NativeCodeLauncherTest : public ::testing::Test {
  protected:
    void SetUp() override { NativeCodeLauncher::setHost(host); }
    void TearDown() override {
        NativeCodeLauncher::onShareCompleted();  // drop any stored callback
        NativeCodeLauncher::setHost(nullptr);
        NativeCodeLauncher::setIconAdModule(nullptr);
    }
    // Made together with the fixture object, so each test starts with an empty list of calls.
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
};

}  // namespace

TEST_F(NativeCodeLauncherTest, EveryOperationCallsItsHostMethodWithItsArguments) {
    // The text ends in a full-width space. Both characters take several bytes in UTF-8 and must
    // arrive unchanged.
    NativeCodeLauncher::setLocalNotification("猫　", 3600, 1);
    NativeCodeLauncher::cancelLocalNotification(2);
    NativeCodeLauncher::showReview("com.example.game");
    NativeCodeLauncher::sendView("title");
    NativeCodeLauncher::openUrl("https://example.com/");
    NativeCodeLauncher::showInterstitial();
    NativeCodeLauncher::showEndAd();
    NativeCodeLauncher::showGoodAd();
    NativeCodeLauncher::initFooterBanner();
    NativeCodeLauncher::showFooterBanner();
    NativeCodeLauncher::hideFooterBanner();
    NativeCodeLauncher::showHeaderBanner();
    NativeCodeLauncher::hideHeaderBanner();
    NativeCodeLauncher::initInterstitial();  // no host call
    NativeCodeLauncher::initHeaderBanner();  // no host call
    // The whole list is compared, so a call too many, such as one from the two silent init
    // functions, fails as surely as a missing or misplaced one. In the signatures,
    // (Ljava/lang/String;II)V means a string and two ints in, nothing out.
    const std::vector<Call> expected = {
        {"showLocalNotification", "(Ljava/lang/String;II)V", {std::string("猫　"), 3600, 1}},
        {"cancelLocalNotification", "(I)V", {2}},
        {"showReview", "(Ljava/lang/String;)V", {std::string("com.example.game")}},
        {"CCGATrackerSendView", "(Ljava/lang/String;)V", {std::string("title")}},
        {"openUrl", "(Ljava/lang/String;)V", {std::string("https://example.com/")}},
        {"showAdmobInterstitial", "()V", {}},
        {"showEndAd", "()V", {}},
        {"showGoodAd", "()V", {}},
        {"initFooterAdMob", "()V", {}},
        {"showAdmobBanner", "()V", {}},
        {"hideAdmobBanner", "()V", {}},
        {"showHeaderBanner", "()V", {}},
        {"hideHeaderBanner", "()V", {}},
    };
    EXPECT_EQ(host->calls, expected);
    EXPECT_EQ(NativeCodeLauncher::getVersionNo(), "");
}

TEST_F(NativeCodeLauncherTest, QueriesAnswerFromTheHostAndAreFalseWithoutIt) {
    host->installedPackages = {"com.example.other"};
    host->networkConnected = true;
    EXPECT_TRUE(NativeCodeLauncher::isInstalled("com.example.other"));
    EXPECT_FALSE(NativeCodeLauncher::isInstalled("com.example.none"));
    EXPECT_TRUE(NativeCodeLauncher::isNetworkConnected());

    // The host's data still says installed and connected, so the false answers below can only come
    // from the missing methods.
    host->unregisterMethod("isInstalled", "(Ljava/lang/String;)Z");
    host->unregisterMethod("isNetworkConnected", "()Z");
    EXPECT_FALSE(NativeCodeLauncher::isInstalled("com.example.other"));
    EXPECT_FALSE(NativeCodeLauncher::isNetworkConnected());

    // A method under another signature is not the method.
    host->registerMethod("isNetworkConnected", "()V", [](const auto&) { return true; });
    // The lambda would answer true, so a lookup by name alone would fail here.
    EXPECT_FALSE(NativeCodeLauncher::isNetworkConnected());

    NativeCodeLauncher::setHost(nullptr);
    testing_support::LogCapture log;
    NativeCodeLauncher::showEndAd();  // no host at all: nothing happens
    EXPECT_FALSE(NativeCodeLauncher::isInstalled("com.example.other"));
}

TEST_F(NativeCodeLauncherTest, SharesPassTheTextWithThePromotionPageAppendedDirectly) {
    testing_support::TempDir assets;
    // The picture has to exist on the search path, because the launcher is given a bare name and
    // the host is expected to receive the full path.
    testing_support::writeWholeFile(assets.file("share_01.jpg"), "x");
    engine::FileUtils::setSearchPaths({assets.path()});

    // Passing a callback selects the host method whose name ends in Callback; the arguments are
    // built the same way for both forms.
    NativeCodeLauncher::openTwitterDialog("text", "share_01.jpg");
    NativeCodeLauncher::openTwitterDialog("text2", "share_01.jpg", [] {});
    // Facebook receives the page address alone, without text or picture. Line, further down,
    // receives text and address but no picture.
    NativeCodeLauncher::openFacebookDialog("text", "share_01.jpg");
    NativeCodeLauncher::openFacebookDialog("text", "share_01.jpg", [] {});
    NativeCodeLauncher::openLineDialog("line", "share_01.jpg");
    NativeCodeLauncher::openLineDialog("line2", "share_01.jpg", [] {});
    // The search paths are shared by the process and must not keep pointing into a temporary
    // folder that is about to go.
    engine::FileUtils::setSearchPaths({});

    const std::string picture = assets.file("share_01.jpg");
    const std::string twoTexts = "(Ljava/lang/String;Ljava/lang/String;)V";
    const std::string oneText = "(Ljava/lang/String;)V";
    const std::vector<Call> expected = {
        {"openTweetDialog", twoTexts, {"text" + kUrl, picture}},
        {"openTweetDialogCallback", twoTexts, {"text2" + kUrl, picture}},
        {"openFacebookDialog", oneText, {kUrl}},
        {"openFacebookDialogCallback", oneText, {kUrl}},
        {"openLineDialog", oneText, {"line" + kUrl}},
        {"openLineDialogCallback", oneText, {"line2" + kUrl}},
    };
    EXPECT_EQ(host->calls, expected);
    EXPECT_TRUE(kUrl.ends_with("/sorvelg/"));
}

TEST_F(NativeCodeLauncherTest, ShareCallbackRunsAtMostOnceAndTheNewestWins) {
    int first = 0, second = 0;
    NativeCodeLauncher::openLineDialog("a", "", [&] { ++first; });
    NativeCodeLauncher::openLineDialog("b", "", [&] { ++second; });  // replaces the first
    // The second report finds nothing stored, so second stays at 1.
    callbackShare();
    callbackShare();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(NativeCodeLauncher::hasShareCallback());

    // Without the host method the callback is still stored and still runs.
    host->unregisterMethod("openTweetDialogCallback", "(Ljava/lang/String;Ljava/lang/String;)V");
    NativeCodeLauncher::openTwitterDialog("c", "", [&] { ++first; });
    callbackShare();
    // The first callback was replaced before it could run, so this 1 comes from the Twitter share
    // alone.
    EXPECT_EQ(first, 1);

    // A share started from inside a callback keeps its own callback.
    int chained = 0;
    NativeCodeLauncher::openLineDialog(
        "d", "", [&] { NativeCodeLauncher::openLineDialog("e", "", [&] { ++chained; }); });
    // Runs the outer callback, which stores a new one while it is still running. The launcher
    // therefore has to empty its slot before the call; emptying it afterwards would throw away the
    // inner callback, and the next report would leave chained at 0.
    callbackShare();
    EXPECT_TRUE(NativeCodeLauncher::hasShareCallback());
    callbackShare();
    EXPECT_EQ(chained, 1);
}

TEST_F(NativeCodeLauncherTest, GameIconIsCreatedHiddenAtItsPlace) {
    auto icon = std::make_shared<RecordingIconAdModule>();
    NativeCodeLauncher::setIconAdModule(icon);
    // Given before the icon is created. The expected y of 942 lies 82 short of the height of 1024.
    NativeCodeLauncher::setWindowSize({768, 1024});
    NativeCodeLauncher::initGameIcon();
    // Hiding comes last, so the icon is loaded but stays out of sight until showGameIcon().
    EXPECT_EQ(icon->steps,
              (std::vector<std::string>{"createLoader", "createView", "startLoading", "hide"}));
    EXPECT_EQ(icon->apiKey, std::string(BuildSettings::kIconApiKey));
    // Comparing with the constant would still pass if the constant itself were cut short; the
    // lengths catch that.
    EXPECT_EQ(icon->apiKey.size(), 40u);
    EXPECT_EQ(icon->spotId.size(), 6u);
    EXPECT_FLOAT_EQ(icon->x, 14);
    EXPECT_FLOAT_EQ(icon->y, 942);
    NativeCodeLauncher::showGameIcon();
    EXPECT_TRUE(icon->visible);
    NativeCodeLauncher::hideGameIcon();
    EXPECT_FALSE(icon->visible);
}
