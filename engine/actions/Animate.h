#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/actions/TimedAction.h"
#include "engine/image/SpriteFrameCache.h"

namespace engine {

class Sprite;

// Frames shown one after another, each for the same time, a number of times over.
struct Animation {
    std::vector<std::shared_ptr<SpriteFrame>> frames;
    double secondsPerFrame = 0.1;
    uint32_t loops = 1;

    // Frames by name from the sprite-frame cache; names it lacks are logged and left out.
    static Animation fromFrameNames(const std::vector<std::string>& names, double secondsPerFrame,
                                    uint32_t loops = 1);
    double duration() const { return static_cast<double>(frames.size()) * secondsPerFrame * loops; }
};

// Plays an animation on a sprite: frame i shows from i x secondsPerFrame on; the last frame
// stays when it ends. On any other node it logs once and waits.
class Animate : public TimedAction {
  public:
    explicit Animate(Animation animation);

  protected:
    void begin(Node& target) override;
    void apply(Node& target, float progress) override;

  private:
    Animation animation_;
    Sprite* sprite_ = nullptr;  // the target, when it is one
    std::size_t shown_ = 0;
    bool anyShown_ = false;
};

}  // namespace engine
