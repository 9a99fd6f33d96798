#pragma once

#include <memory>

#include "engine/input/Touch.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "story/StoryScreen.h"

// The prologue: nineteen pages turned by tapping, with the opening script on page 14. It
// leads to area selection the first time (recording that it was seen) and to the title on
// any later viewing.
class Opening : public StoryScreen {
  public:
    static constexpr int kPageTag = 1;
    static constexpr int kTapPromptTag = 7;
    // Tag of the strip picture of pages 4 to 9 inside the page.
    static constexpr int kStripTag = 5;

    static std::shared_ptr<engine::Scene> scene();
    static std::shared_ptr<Opening> create();
    SceneId screenId() const override { return SceneId::Opening; }
    void onExit() override;

    // Shows the next page.
    void load();
    // Makes the page ready for the next tap, 0.5 s from now.
    void showTap();
    // Scrolls the strip picture up by dy points over 0.5 s, then showTap.
    void moveLine(float dy);
    // A fade through black during which the next page is built.
    void fade();
    // Leaves the opening.
    void startGame();

    int pageCount() const { return page_; }
    bool tapAllowed() const { return tapAllowed_; }

  private:
    bool init();
    bool onTouchBegan(const engine::Touch& touch);
    void onTouchEnded(const engine::Touch& touch);
    // Removes the page (tag 1) and puts a new plain layer in its place.
    engine::Layer& newStage();
    engine::Node* stage() const { return childByTag(kPageTag); }
    void restartBlink();

    int page_ = 0;
    bool tapAllowed_ = true;
    engine::Sprite* prompt_ = nullptr;  // a child of this layer
};
