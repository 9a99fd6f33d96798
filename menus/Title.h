#pragma once

#include "state/DataManager.h"

#include <memory>

#include "app/nav/SceneDirectory.h"
#include "menus/MenuKit.h"

class DataManager;

// The title screen: the title picture, bookmarks replaying the opening and every ending seen,
// the companion edition's special-ending bookmark, a promotion button and the start area,
// which sends the player on by the saved progress.
class Title : public ScreenLayer {
  public:
    static std::shared_ptr<Title> create();
    static std::shared_ptr<engine::Scene> scene();

    SceneId screenId() const override { return SceneId::Title; }
    void onExit() override;

    void showBg();
    void showBookMarkTop();
    void showBookMarkBottom();
    void showSpEnding();
    void showSpEndingWindow();
    void showQumoAd();
    // The start area's tap: opening, main scene, area selection, ending or calendar.
    void gameStart();
    void onKeyReleased(int keyCode);

    // Width of the strip a closed bookmark leaves on screen.
    static constexpr float kClosedStrip = 110;
    // A closed bookmark is greyed and carries a lock this far into its strip from the
    // screen's edge; an open one shows in its own colours.
    static constexpr engine::Color3B kClosedTint{150, 150, 150};
    static constexpr const char* kLockPicture = "title/title_lock.png";
    static constexpr float kLockInset = 22;
    // Drawing order and tag of bookmark, start and check menus.
    static constexpr int kMenuTag = 15;

  private:
    bool init();
    // Bookmarks hang from the top-left group (anchor (1, 1)) or the bottom-right group
    // (anchor (0, 0)).
    enum class Edge { Left, Bottom };
    // An open bookmark (a button) or a closed one (a picture pushed off screen but for its
    // strip).
    void addBookMark(const char* file, bool open, Edge edge, float y,
                     engine::MenuItem::Callback onTap);
    static void replayEnding(int endingNo);
    void closeWindow();

    menu_kit::ScreenFrame frame_;
    // The runtime's state, asked for each time (never kept across runtimes).
    static DataManager* dataManager() { return &DataManager::getInstance(); }
};
