#pragma once

#include <memory>

#include "app/nav/SceneDirectory.h"

// The first scene: the maker's picture for 1.5 s, then the loading scene through a fade.
class Splash : public ScreenLayer {
  public:
    static std::shared_ptr<Splash> create();
    static std::shared_ptr<engine::Scene> scene();
    SceneId screenId() const override { return SceneId::Splash; }

    bool init();
    void gameStart();

    static constexpr double kShowSeconds = 1.5;
    static constexpr double kFadeSeconds = 0.5;
};
