/*
 * Builds animations from cached sprite frames and plays them on a sprite. The sprite is looked up
 * at each start, and each step turns the elapsed time into a frame index, touching the sprite only
 * when that index changes.
 */
#include "engine/actions/Animate.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"

namespace engine {

Animation Animation::fromFrameNames(const std::vector<std::string>& names, double secondsPerFrame,
                                    uint32_t loops) {
    Animation animation;
    animation.secondsPerFrame = secondsPerFrame;
    animation.loops = loops;
    for (const auto& name : names) {
        if (auto frame = SpriteFrameCache::shared().find(name)) {
            animation.frames.push_back(std::move(frame));
        } else {
            logWarning("animation: no sprite frame named %s", name.c_str());
        }
    }
    return animation;
}

// The base class is initialised first, so the duration is read before the frames are moved out of
// the parameter.
Animate::Animate(Animation animation)
    : TimedAction(animation.duration()), animation_(std::move(animation)) {}

void Animate::begin(Node& target) {
    sprite_ = dynamic_cast<Sprite*>(&target);
    // Makes the first step after a restart set its frame even if the index equals the one shown
    // last.
    anyShown_ = false;
    if (sprite_ == nullptr) {
        logWarning("frame animation on a node that is not a sprite");
    }
}

void Animate::apply(Node&, float progress) {
    const std::size_t count = animation_.frames.size();
    if (sprite_ == nullptr || count == 0) {
        return;
    }
    // From the elapsed time rather than the progress: an animation looped billions of times
    // would lose whole frames to float rounding.
    const double total = static_cast<double>(count) * animation_.loops;
    // The epsilon lets a time just short of a frame boundary count as having reached it. With 4
    // frames of 0.1 seconds and 2 loops, 0.55 seconds gives step 5, which is index 1.
    double step = animation_.secondsPerFrame > 0
                      ? std::floor((elapsed() + kTimeEpsilon) / animation_.secondsPerFrame)
                      : total;
    // Step 8 of that example would wrap round to index 0; step 7 gives index 3, the last frame.
    if (progress >= 1.0f) {
        step = total - 1;
    }
    step = std::clamp(step, 0.0, total - 1);
    std::size_t index = static_cast<std::size_t>(std::fmod(step, static_cast<double>(count)));
    if (!anyShown_ || index != shown_) {
        sprite_->setFrame(animation_.frames[index]);
        shown_ = index;
        anyShown_ = true;
    }
}

}  // namespace engine
