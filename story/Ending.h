#pragma once

#include <memory>

#include "engine/input/Touch.h"
#include "engine/scene/Scene.h"
#include "play/kit/EvoEffect.h"
#include "story/StoryScreen.h"

// One of the five endings as a chain of stages: the debut overlay, a first script, a white
// fade, the calendar that closes August, a second script, the ending picture with scrolling
// credits and a closing tap. Closing (or skipping) moves the saved state on to the next lap,
// unless the ending is a replay, saves, and returns to the title.
class Ending : public StoryScreen {
  public:
    static std::shared_ptr<engine::Scene> scene();
    static std::shared_ptr<Ending> create();
    SceneId screenId() const override { return SceneId::Ending; }
    void onExit() override;

    void scenario0();
    void scenario1();
    void scenario2();
    void scenario3();
    void scenario4();
    // The fade between the first script and the calendar.
    void whiteFade();
    // The closing fade that leaves the ending (runs once).
    void blackFade();
    // Shows the closing prompt and allows the closing tap.
    void showEnd();

    int endingNo() const { return endingNo_; }
    bool tapAllowed() const { return tapAllowed_; }

  private:
    bool init();
    bool onTouchBegan(const engine::Touch& touch);
    void onTouchEnded(const engine::Touch& touch);
    void playScript(const std::string& path, std::function<void()> then);

    int endingNo_ = 0;
    bool tapAllowed_ = false;
    bool closing_ = false;
    std::weak_ptr<EvoEffect> overlay_;
};
