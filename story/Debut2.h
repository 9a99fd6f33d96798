#pragma once

#include <memory>

#include "engine/scene/Scene.h"
#include "story/StoryScreen.h"

// The story of the area just cleared, then two seconds of white into the time leap. The skip
// control goes to area selection.
class Debut2 : public StoryScreen {
  public:
    static std::shared_ptr<engine::Scene> scene();
    static std::shared_ptr<Debut2> create();
    SceneId screenId() const override { return SceneId::Debut2; }

    // The fade from the ended script to the time leap.
    void next();

  private:
    bool init();
};
