#pragma once

#include <memory>

#include "app/nav/SceneDirectory.h"
#include "engine/base/Geometry.h"

// The tear-off calendar shown after the splash: the day of the current area's progress, a
// bar that fills in five paced steps and an animated caption; then the title.
class Loading : public ScreenLayer {
  public:
    static std::shared_ptr<Loading> create();
    static std::shared_ptr<engine::Scene> scene();
    SceneId screenId() const override { return SceneId::Loading; }

    bool init();
    void update(float dt) override;
    void redraw();
    void gameStart();

    static constexpr int kBarTag = 1;
    static constexpr float kTickSeconds = 0.85f;
    static constexpr double kStepSeconds = 0.3;
    static constexpr float kStepPercent = 20;

  private:
    engine::Size visibleSize_;
    engine::Size windowSize_;
    engine::Vec2 origin_;
    float accumulator_ = 0;  // seconds since the last tick
    bool started_ = false;   // gameStart() has run
};
