#pragma once

#include <memory>

#include "engine/scene/Scene.h"
#include "story/StoryScreen.h"

// The last day of August: a calendar turning its pages, then a fall to black into the debut
// scenes. Any touch goes to the debut scene at once.
class Calendar : public StoryScreen {
  public:
    static constexpr int kTapTag = 37;

    static std::shared_ptr<engine::Scene> scene();
    static std::shared_ptr<Calendar> create();
    SceneId screenId() const override { return SceneId::Calendar; }

  private:
    bool init();
};
