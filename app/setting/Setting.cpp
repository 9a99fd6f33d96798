/*
 * Builds three on/off switches and a close button, placed relative to the visible area. A toggle
 * takes its starting state from the store in makeSwitch(); from then on a tap runs an action that
 * flips the stored value, not the toggle's index. The header banner is shown at the end of init()
 * and hidden again in onExit(). The close button and the Back key both lead to the main scene, but
 * the key skips the sound and the interstitial.
 */
#include "app/setting/Setting.h"

#include "app/audio/AudioManager.h"
#include "bridge/NativeCodeLauncher.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/KeyValueStore.h"
#include "engine/base/StringFormat.h"
#include "engine/input/KeyListener.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Menu.h"
#include "menus/MenuKit.h"
#include "state/DataManager.h"

using namespace engine;
using namespace menu_kit;

namespace {

// Switch rows, from the top: reminders, music, effects.
constexpr float kPushRow = 250;
// Rows are heights above the screen's centre, 70 apart: 250, 180, 110.
constexpr float kSoundRow = 180;
constexpr float kSeRow = 110;

KeyValueStore& store() {
    return KeyValueStore::shared();
}

// Flips a 0/1 setting whose missing value reads as on.
void toggleSetting(const char* key) {
    // Zero becomes 1 and everything else becomes 0, so the first tap on a missing key stores 0.
    // makeSwitch() tests for zero in the same way, which keeps picture and store in step.
    store().setInteger(key, store().getInteger(key, 1) == 0 ? 1 : 0);
    store().flush();
}

}  // namespace

std::shared_ptr<Setting> Setting::create() {
    auto layer = std::make_shared<Setting>();
    if (!layer->init()) {
        return nullptr;
    }
    return layer;
}

std::shared_ptr<Scene> Setting::scene() {
    return sceneWith(create());
}

bool Setting::init() {
    KeyListener keys;
    keys.onReleased = [this](int keyCode) { onKeyReleased(keyCode); };
    addKeyListener(std::move(keys));

    NativeCodeLauncher::sendView("setting");
    auto& runner = SceneRunner::shared();
    visibleSize_ = runner.visibleSize();
    windowSize_ = runner.windowSize();
    origin_ = runner.visibleOrigin();

    // With a visible area of 768 x 1024 at origin (0, 0), the centre is (384, 512): the top switch
    // lands at y 762 and the close button at (594, 864).
    const float cx = origin_.x + visibleSize_.width * 0.5f;
    const float cy = origin_.y + visibleSize_.height * 0.5f;
    const float top = origin_.y + visibleSize_.height;

    addPicture(*this, "select/select_bg.jpg", {cx, cy}, {0.5f, 0.5f}, 0, 0);
    addPicture(*this, "setting/setting_title.png", {cx - 80, top - 160});

    // The order must match labels[] below, since captions are placed by index: labels[1], "bgm",
    // takes the row of "key_sound".
    const struct {
        const char* key;
        void (Setting::*action)();
        float row;
    } switches[] = {
        {"key_push", &Setting::switchPush, kPushRow},
        {"key_sound", &Setting::switchSound, kSoundRow},
        {"key_se", &Setting::switchSe, kSeRow},
    };
    for (const auto& s : switches) {
        auto toggle = makeSwitch(s.key, s.action);
        if (!toggle) {
            // Only this switch is left out; its caption and the other switches are still added.
            continue;
        }
        toggle->setPosition({cx, cy + s.row});
        addChild(Menu::create({toggle}));
    }
    const char* labels[] = {"push", "bgm", "se"};
    for (int i = 0; i < 3; ++i) {
        addPicture(*this, format("setting/setting_%s.png", labels[i]), {cx, cy + switches[i].row});
    }
    addPicture(*this, "setting/setting_illust.png", {cx, cy - 150});

    auto closeItem =
        MenuItem::createWithFrameNames("window_x.png", "", [this](MenuItem&) { close(); });
    if (closeItem) {
        closeItem->setPosition({cx + 210, top - 160});
        addChild(Menu::create({closeItem}));
    }

    NativeCodeLauncher::showHeaderBanner();
    return true;
}

std::shared_ptr<ToggleItem> Setting::makeSwitch(const char* key, void (Setting::*action)()) {
    auto off = MenuItem::createWithImages("setting/setting_off.png", "", nullptr);
    auto on = MenuItem::createWithImages("setting/setting_on.png", "", nullptr);
    if (!off || !on) {
        return nullptr;
    }
    // The order {off, on} gives index 0 to off and 1 to on, as the selection below expects.
    auto toggle = ToggleItem::create({off, on}, [this, action](MenuItem&) { (this->*action)(); });
    if (toggle) {
        toggle->setSelectedIndex(store().getInteger(key, 1) == 0 ? 0 : 1);
    }
    return toggle;
}

void Setting::onExit() {
    NativeCodeLauncher::hideHeaderBanner();
    ScreenLayer::onExit();
}

void Setting::switchPush() {
    // Pending reminders go either way; new ones are scheduled on leaving, if the switch is on.
    dataManager()->resetNotification();
    toggleSetting("key_push");
}

void Setting::switchSe() {
    toggleSetting("key_se");
}

void Setting::switchSound() {
    if (store().getInteger("key_sound", 1) != 0) {
        AudioPlayer::shared().stopMusic();
        store().setInteger("key_sound", 0);
        store().flush();
    } else {
        // Must be stored before restartBGM(), which reads "key_sound" itself and would stay silent
        // while it is 0.
        store().setInteger("key_sound", 1);
        store().flush();
        AudioManager::getInstance().restartBGM();
    }
}

void Setting::close() {
    // Goes through AudioManager rather than the player, so the click obeys "key_se".
    AudioManager::getInstance().playSE(kButtonSound);
    NativeCodeLauncher::showInterstitial();
    SceneDirectory::replace(SceneId::Game);
}

void Setting::onKeyReleased(int keyCode) {
    if (keyCode == KeyCode::kBack) {
        SceneDirectory::replace(SceneId::Game);
    }
}
