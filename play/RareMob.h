#pragma once

#include <functional>
#include <memory>

#include "engine/base/Geometry.h"
#include "engine/input/TouchListener.h"
#include "engine/scene/Sprite.h"

// The rare visitor: a cat that walks eleven steps over the main scene (tag 14) and leaves to
// the left; the scene is told of a tap (it opens its share window).
class RareMob : public engine::Sprite {
  public:
    // Run on a tap, while the parent is still kept alive.
    using TapCallback = std::function<void()>;

    // A visitor off-screen to the left, or nullptr when its frame is missing.
    static std::shared_ptr<RareMob> create();
    RareMob();
    ~RareMob() override;

    // One walk step (a wait of 1..5 s, then 1.2 s to a new point); the eleventh step ends in
    // leaving.
    void move();
    engine::Vec2 getRandomPoint() const;
    void addEvents();
    // Walks off to the left in 1 s and removes itself.
    void remove();

    int stepCount() const { return stepCount_; }
    bool facingRight() const { return facingRight_; }
    bool touchable() const { return touchable_; }
    // What the scene does on a tap (it may be empty).
    void setOnTapped(TapCallback callback) { onTapped_ = std::move(callback); }

    void onExit() override;

  private:
    void stepEnded();
    void tapped();

    bool facingRight_ = false;
    int stepCount_ = 0;
    bool touchable_ = true;
    bool leaving_ = false;
    engine::TouchListener* listener_ = nullptr;  // owned by the node
    TapCallback onTapped_;
};
