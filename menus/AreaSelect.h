#pragma once

#include "state/DataManager.h"

#include <memory>
#include <string>

#include "app/nav/SceneDirectory.h"
#include "menus/MenuKit.h"

class DataManager;

// The area selection: every area of the catalog in a zig-zag column (closed ones as secrets,
// newly opened ones revealed, cleared ones stamped), a window per area whose go button starts
// the main scene there, the tutorial hint on the first visit and, after a clear, a sheet
// inviting the player to share the news for three coupons.
class AreaSelect : public ScreenLayer {
  public:
    static std::shared_ptr<AreaSelect> create();
    static std::shared_ptr<engine::Scene> scene();

    SceneId screenId() const override { return SceneId::AreaSelect; }

    void showBg();
    void showSelect();
    // Opens the area's window; closed areas are ignored.
    void pushBtn(int area);
    void showTutorialWindow();
    void showShareWindow();
    void showShareBtn(engine::Node& layer);
    // Full path of the share picture of the area to share.
    std::string getShareFilename() const;
    void shareTwitter();
    void shareFacebook();
    void shareLine();

    static constexpr int kTagBg = 0;
    static constexpr int kTagHeading = 2;
    static constexpr int kTagArrow = 37;
    // Vertical distance between two rows.
    static constexpr float kRowStep = 75;

  private:
    bool init();
    void addTutorialArrow();
    void go(int area);
    void closeWindow();
    void closeSheet();

    menu_kit::ScreenFrame frame_;
    // The runtime's state, asked for each time (never kept across runtimes).
    static DataManager* dataManager() { return &DataManager::getInstance(); }
    // Set by the first press of a go button: the scene is on its way out.
    bool goPressed_ = false;
};
