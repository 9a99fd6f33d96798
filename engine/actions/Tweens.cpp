/*
 * Blends node properties along a timed action's progress. begin() stores the start value or the
 * target cast to the node type needed, and apply() works from that on each step. A failed cast
 * leaves a null pointer, which turns apply() into a no-op while the time still runs.
 */
#include "engine/actions/Tweens.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/scene/ProgressBar.h"

namespace engine {

namespace {

float mix(float a, float b, float t) {
    // Returns `b` itself at the end, as the formula could miss it by a rounding error.
    return t >= 1.0f ? b : a + (b - a) * t;
}

uint8_t mixByte(uint8_t a, uint8_t b, float t) {
    // Rounds to the nearest value instead of cutting off: halfway from 0 to 255 is 127.5, which
    // gives 128.
    return static_cast<uint8_t>(std::lround(mix(static_cast<float>(a), static_cast<float>(b), t)));
}

}  // namespace

void FadeTo::apply(Node& target, float progress) {
    target.setOpacity(mixByte(from_, to_, progress));
}

void MoveTo::apply(Node& target, float progress) {
    target.setPosition({mix(from_.x, to_.x, progress), mix(from_.y, to_.y, progress)});
}

void MoveBy::apply(Node& target, float progress) {
    // Measured from the stored start, not the current position, so steps do not add up rounding
    // errors.
    Vec2 to = from_ + delta_;
    target.setPosition({mix(from_.x, to.x, progress), mix(from_.y, to.y, progress)});
}

void ScaleTo::begin(Node& target) {
    fromX_ = target.scaleX();
    fromY_ = target.scaleY();
}

void ScaleTo::apply(Node& target, float progress) {
    target.setScale(mix(fromX_, toX_, progress), mix(fromY_, toY_, progress));
}

void TintTo::apply(Node& target, float progress) {
    target.setColor({mixByte(from_.r, to_.r, progress), mixByte(from_.g, to_.g, progress),
                     mixByte(from_.b, to_.b, progress)});
}

void ProgressFromTo::begin(Node& target) {
    bar_ = dynamic_cast<ProgressBar*>(&target);
    if (bar_ == nullptr) {
        logWarning("progress action on a node that is not a progress bar");
    }
}

void ProgressFromTo::apply(Node&, float progress) {
    if (bar_ != nullptr) {
        bar_->setPercentage(mix(from_, to_, progress));
    }
}

void WaveGrid::begin(Node& target) {
    grid_ = dynamic_cast<GridNode*>(&target);
    if (grid_ != nullptr) {
        grid_->startWave(settings_, duration());
    } else {
        logWarning("wave effect on a node that is not a grid node");
    }
}

void WaveGrid::apply(Node&, float progress) {
    if (grid_ == nullptr) {
        return;
    }
    if (progress >= 1.0f) {
        grid_->stopEffect();
    } else {
        // Progress becomes seconds again: 0.25 of a 2 second wave sets 0.5.
        grid_->setEffectTime(progress * duration());
    }
}

}  // namespace engine
