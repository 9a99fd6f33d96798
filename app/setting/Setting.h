#pragma once

#include "state/DataManager.h"

#include <memory>

#include "app/nav/SceneDirectory.h"
#include "engine/base/Geometry.h"
#include "engine/ui/MenuItem.h"

class DataManager;

// The settings screen opened from the main scene's menu: switches for reminders, music and
// sound effects, kept in the key-value store ("key_push", "key_sound", "key_se", each 0 or 1,
// default 1), and a close button back to the main scene.
class Setting : public ScreenLayer {
  public:
    static std::shared_ptr<Setting> create();
    static std::shared_ptr<engine::Scene> scene();

    SceneId screenId() const override { return SceneId::Setting; }
    void onExit() override;

    // Switch actions; each writes the store at once.
    void switchPush();
    void switchSound();
    void switchSe();
    // Back to the main scene with an interstitial advert first.
    void close();

  private:
    bool init();
    void onKeyReleased(int keyCode);
    std::shared_ptr<engine::ToggleItem> makeSwitch(const char* key, void (Setting::*action)());

    engine::Size visibleSize_;
    engine::Size windowSize_;
    engine::Vec2 origin_;
    // The runtime's state, asked for each time (never kept across runtimes).
    static DataManager* dataManager() { return &DataManager::getInstance(); }
};
