#include "engine/scene/GridNode.h"

#include <cmath>
#include <numbers>

namespace engine {

void GridNode::startWave(const WaveSettings& settings, double durationSeconds) {
    wave_ = settings;
    duration_ = durationSeconds;
    effectTime_ = 0;
    active_ = true;
}

Vec2 GridNode::waveOffset(Vec2 p) const {
    if (!active_) {
        return {};
    }
    double progress = duration_ > 0 ? effectTime_ / duration_ : 1.0;
    double phase = 2.0 * std::numbers::pi * wave_.waves * progress;
    // The position term makes neighbouring vertices swing out of step, so the picture ripples.
    Vec2 offset;
    if (wave_.vertical) {
        offset.y = static_cast<float>(std::sin(phase + p.x * 0.01) * wave_.amplitude);
    }
    if (wave_.horizontal) {
        offset.x = static_cast<float>(std::sin(phase + p.y * 0.01) * wave_.amplitude);
    }
    return offset;
}

}  // namespace engine
