#include "app/shell/GameApp.h"

#include "app/nav/SceneDirectory.h"
#include "app/shell/ShellScenes.h"
#include "app/shell/Splash.h"
#include "bridge/BuildSettings.h"
#include "bridge/NativeCodeLauncher.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/scene/SceneRunner.h"
#include "menus/MenuScenes.h"
#include "play/PlayScenes.h"
#include "promo/QumoAdManager.h"
#include "state/DataManager.h"
#include "story/StoryScenes.h"

namespace {

constexpr double kFrameInterval = 1.0 / 60;
constexpr engine::Size kDesignSize{768, 1024};

}  // namespace

GameApp& GameApp::instance() {
    static GameApp app;  // holds nothing: every fact belongs to the runtime's services
    return app;
}

GameApp& GameApp::nativeInit() {
    engine::logDebug("main: native init");
    GameApp& app = instance();
    // The phone's advert plug-ins need the host's virtual machine before first use; the
    // desktop host serves adverts itself, so there is nothing to hand over here.
    // Registering again only replaces each creator with itself.
    registerShellScenes();
    registerPlayScenes();
    registerStoryScenes();
    registerMenuScenes();
    return app;
}

void GameApp::launch() {
    // The drawing surface is the desktop host's: it is made before launch, so the first
    // step (making a view when there is none) has nothing to do here.
    DataManager::getInstance().load();

    engine::SceneRunner& runner = engine::SceneRunner::shared();
    runner.setFrameInterval(kFrameInterval);
    runner.setDesignResolution(kDesignSize);

    engine::AtlasKey key;
    for (int i = 0; i < 4; ++i) {
        key.parts[i] = BuildSettings::kAtlasKeyParts[i];
    }
    engine::SpriteFrameCache& frames = engine::SpriteFrameCache::shared();
    frames.setAtlasKey(key);
    if (!frames.addFramesFromAtlas("base0.plist", "base0.pvr.ccz")) {
        // Said once here; the screens then only name the frames they miss.
        engine::logError(
            "the asset pack's atlas (base0.plist with base0.pvr.ccz) did not load: window "
            "frames and atlas pictures are left out and buttons are drawn as plain stand-ins");
    }

    engine::AudioPlayer::shared().preloadEffect("bgm_se/btn.mp3");

    QumoAdManager::getInstance().requestInfo();

    NativeCodeLauncher::initFooterBanner();
    NativeCodeLauncher::initInterstitial();
    NativeCodeLauncher::initGameIcon();

    runner.runFirstScene(Splash::scene());
}

void GameApp::enterBackground() {
    engine::SceneRunner::shared().stopLoop();
    DataManager& data = DataManager::getInstance();
    data.setGoodAdTime();
    data.save();
    // The process may be ended at any moment once it is in the background. A failed save is
    // remembered by the state itself (getSaveFailedFlg) and settled on the way back.
    data.waitForSaves();
    data.setNotification();
}

void GameApp::enterForeground() {
    engine::logDebug("forground =!!!!!!!!!!!!!!!!!!!!!!!!!!!");
    engine::SceneRunner::shared().startLoop();
    DataManager& data = DataManager::getInstance();
    if (data.getTutorialEndFlg()) {
        data.setForgroundFlg(true);
        // The reload brings memory back to what was saved on leaving. When that save failed,
        // the file is older than memory and reading it would undo the player's progress:
        // memory stays, and the save is tried again.
        if (data.getSaveFailedFlg()) {
            engine::logWarning(
                "the game could not be saved on leaving; keeping it in memory and saving it again");
            data.save();
        } else {
            data.reload();
        }
    }
    if (data.checkViewGoodAd()) {
        NativeCodeLauncher::showGoodAd();
    }
}
