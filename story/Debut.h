#pragma once

#include <memory>

#include "engine/scene/Scene.h"
#include "story/StoryScreen.h"

// The girl's new look for the area just cleared, as the screen clears from black; then a
// cross-fade into the area's story (Debut2). The skip control goes to area selection.
class Debut : public StoryScreen {
  public:
    static std::shared_ptr<engine::Scene> scene();
    static std::shared_ptr<Debut> create();
    SceneId screenId() const override { return SceneId::Debut; }

  private:
    bool init();
};
