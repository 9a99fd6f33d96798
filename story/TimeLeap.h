#pragma once

#include <memory>

#include "engine/scene/Scene.h"
#include "story/StoryScreen.h"

// After the debut scenes: a text of regret, a white flash, and the calendar standing again at
// the first of August; then area selection. Only the skip control cuts it short.
class TimeLeap : public StoryScreen {
  public:
    static std::shared_ptr<engine::Scene> scene();
    static std::shared_ptr<TimeLeap> create();
    SceneId screenId() const override { return SceneId::TimeLeap; }

    // Builds the calendar page (7 s after the start, while the screen is white).
    void showCalendar();

  private:
    bool init();
};
