#pragma once

#include "state/DataManager.h"

#include <memory>
#include <string>

#include "app/nav/SceneDirectory.h"
#include "menus/MenuKit.h"

class DataManager;

// The gallery of story scenes: a grid of cards (the opening, entry 99, and areas 0 to 8),
// each opening a page with the scene's picture, name and description, a replay through the
// story player and three share buttons that earn nothing.
class Collection : public ScreenLayer {
  public:
    static std::shared_ptr<Collection> create();
    static std::shared_ptr<engine::Scene> scene();

    SceneId screenId() const override { return SceneId::Collection; }
    void onExit() override;

    void showList();
    void showBg();
    void showHomeBtn();
    void showIcon();
    void showDetail(int entry);
    void showPlayBtn(engine::Node& layer, int entry);
    void showShareBtn(engine::Node& layer, int entry);
    // Full path of the entry's share picture.
    static std::string getShareFilename(int entry);
    void shareTwitter(int entry);
    void shareFacebook(int entry);
    void shareLine(int entry);

    // Tag and drawing order of the page layer (grid or card page) and of a running replay.
    static constexpr int kTagContent = 0;
    static constexpr int kTagReplay = 140;
    static constexpr int kCards = 10;

  private:
    bool init();
    // A new, empty page layer in place of the current one.
    engine::Layer& newContent();
    engine::Node& content();
    void replay(int entry);

    menu_kit::ScreenFrame frame_;
    // The runtime's state, asked for each time (never kept across runtimes).
    static DataManager* dataManager() { return &DataManager::getInstance(); }
};
