#pragma once

#include <memory>

#include "engine/scene/Node.h"

namespace engine {

// Settings of the wave effect: the node's drawing is cut into a grid whose vertices swing on
// sine waves.
struct WaveSettings {
    int gridColumns = 10;
    int gridRows = 10;
    int waves = 5;         // full swings over the effect's duration
    float amplitude = 50;  // points
    bool horizontal = false;
    bool vertical = true;
};

// A node whose drawing (its children's) can be distorted by a grid effect. The effect is
// driven by an action (see WaveGrid); the renderer draws the children into the grid and
// offsets each vertex by waveOffset.
class GridNode : public Node {
  public:
    static std::shared_ptr<GridNode> create() { return std::make_shared<GridNode>(); }
    NodeKind kind() const override { return NodeKind::Grid; }

    void startWave(const WaveSettings& settings, double durationSeconds);
    void setEffectTime(double seconds) { effectTime_ = seconds; }
    void stopEffect() { active_ = false; }

    bool effectActive() const { return active_; }
    const WaveSettings& wave() const { return wave_; }
    double effectTime() const { return effectTime_; }
    double effectDuration() const { return duration_; }
    // Offset of a grid vertex at `p` (node points) at the current effect time; zero when off.
    Vec2 waveOffset(Vec2 p) const;

  private:
    WaveSettings wave_;
    double duration_ = 0;
    double effectTime_ = 0;
    bool active_ = false;
};

}  // namespace engine
